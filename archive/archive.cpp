#include "archive/archive.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "archive/archive_names.h"
#include "archive/archive_page.h"
#include "archive/day_index.h"
#include "archive/retention.h"
#include "archive/store_picture.h"

namespace archive {

namespace {

std::string Extension(const std::string& path) {
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = path.substr(dot);
    for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return ext;
}

// The folder, made with its parents when missing.
bool MakeFolder(const std::string& path, std::string* failure) {
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
        const std::string part = path.substr(0, at);
        if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
            *failure = "cannot make the folder " + part + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

}  // namespace

void Archive::Configure(const ArchiveConfig& config) {
    config_ = config;
    if (!config_.folder.empty() && config_.folder.back() != '/') config_.folder += '/';
    added_ = false;
    lastAdded_ = 0;
    retainedAt_ = 0;
    daysKnown_ = false;
    days_.clear();
    day_.clear();
    dayPictures_.clear();
    dayBytes_.clear();
}

bool Archive::Due(int64_t now) const {
    if (!On()) return false;
    return !added_ || config_.minutes <= 0 || now - lastAdded_ >= int64_t{config_.minutes} * 60 || now < lastAdded_;
}

void Archive::LoadDays() {
    if (daysKnown_) return;
    days_ = ListDays(config_.folder);
    daysKnown_ = true;
}

void Archive::EnterDay(const std::string& day) {
    if (day == day_) return;
    day_ = day;
    dayPictures_.clear();
    // A day begun in an earlier run goes on with what it already holds.
    uint64_t total = 0;
    for (PictureFile& p : ListPictures(config_.folder + day + "/", true)) {
        total += p.bytes;
        dayPictures_.push_back(std::move(p.name));
    }
    dayBytes_[day] = total;
}

void Archive::ForgetDay() {
    day_.clear();
    dayPictures_.clear();
}

AddOutcome Archive::Add(int64_t now, const std::string& imagePath, bool mayLink) {
    AddOutcome outcome;
    if (!On()) return outcome;
    const std::string ext = Extension(imagePath);
    const std::string day = DayName(now);
    const std::string name = PictureName(now, ext == ".bmp" ? ".bmp" : ".jpg");
    const std::string dayFolder = config_.folder + day + "/";
    outcome.name = day + "/" + name;
    // Tried once per due cycle, failed or not: a full disk is not asked every image.
    added_ = true;
    lastAdded_ = now;
    // Before the day's folder is made, so a new day is seen as one.
    LoadDays();
    if (!MakeFolder(dayFolder, &outcome.failure)) return outcome;
    EnterDay(day);
    StoredBy how = StoredBy::Copy;
    std::string why;
    if (!StorePicture(imagePath, dayFolder + name, mayLink, &how, &why)) {
        outcome.failure = "cannot archive " + imagePath + " as " + dayFolder + name + ": " + why;
        return outcome;
    }
    outcome.archived = true;
    outcome.linked = how == StoredBy::Link;
    // In time order; a name seen again (the hour the clocks go back) once.
    auto at = std::lower_bound(dayPictures_.begin(), dayPictures_.end(), name);
    if (at == dayPictures_.end() || *at != name) dayPictures_.insert(at, name);
    // Counted once: a name seen again (the hour the clocks go back) may
    // overcount by one picture until the day is read again.
    struct stat st {};
    if (stat((dayFolder + name).c_str(), &st) == 0) dayBytes_[day] += static_cast<uint64_t>(st.st_size);
    if (!WriteDayIndex(dayFolder, day, dayPictures_, dayBytes_[day], &outcome.failure)) return outcome;
    if (!std::binary_search(days_.begin(), days_.end(), day)) {
        days_.insert(std::upper_bound(days_.begin(), days_.end(), day), day);
        WriteDaysIndex(config_.folder, days_, &outcome.failure);
    }
    return outcome;
}

bool Archive::WritePage(std::string* failure) {
    if (!On()) return true;
    std::string why;
    if (!MakeFolder(config_.folder, &why)) {
        if (failure) *failure = why;
        return false;
    }
    LoadDays();
    return WriteArchivePage(config_.folder, failure) && WriteDaysIndex(config_.folder, days_, failure);
}

uint64_t Archive::DayBytes(const std::string& day) {
    auto known = dayBytes_.find(day);
    if (known != dayBytes_.end()) return known->second;
    // The index says it for a day it was written with; others are read.
    uint64_t total = 0;
    if (!ReadDayBytes(config_.folder + day + "/", &total))
        for (const PictureFile& p : ListPictures(config_.folder + day + "/", true)) total += p.bytes;
    dayBytes_[day] = total;
    return total;
}

RetentionOutcome Archive::Retain(int64_t now) {
    RetentionOutcome outcome;
    if (!On()) return outcome;
    retainedAt_ = now;
    // The folder is read anew: days may have been removed or copied in by hand.
    daysKnown_ = false;
    LoadDays();
    Removal removal;
    std::vector<std::string> kept;
    const int64_t today = LocalDayNumber(now);
    bool listChanged = false;
    for (const std::string& day : days_) {
        if (config_.keepDays > 0 && today - DayNumber(day) >= config_.keepDays) {
            listChanged = true;
            outcome.changedDays.push_back(day);
            dayBytes_.erase(day);
            if (day == day_) ForgetDay();
            if (RemoveDay(config_.folder, day, removal)) {
                ++outcome.removedDays;
                continue;
            }
        }
        kept.push_back(day);
    }
    days_ = kept;
    if (config_.keepMB > 0) {
        const uint64_t cap = static_cast<uint64_t>(config_.keepMB) * 1024 * 1024;
        uint64_t total = 0;
        for (const std::string& day : days_) total += DayBytes(day);
        for (size_t d = 0; d < days_.size() && total > cap;) {
            const std::string day = days_[d];
            const std::string dayFolder = config_.folder + day + "/";
            std::vector<PictureFile> pictures = ListPictures(dayFolder, true);
            size_t removed = 0;
            for (const PictureFile& p : pictures) {
                if (total <= cap) break;
                if (!RemovePicture(dayFolder, p.name, removal)) break;
                total -= std::min(total, p.bytes);
                ++removed;
            }
            outcome.changedDays.push_back(day);
            uint64_t left = 0;
            std::vector<std::string> names;
            for (size_t i = removed; i < pictures.size(); ++i) {
                names.push_back(pictures[i].name);
                left += pictures[i].bytes;
            }
            dayBytes_[day] = left;
            if (day == day_) dayPictures_ = names;
            if (names.empty() && RemoveDay(config_.folder, day, removal)) {
                dayBytes_.erase(day);
                if (day == day_) ForgetDay();
                days_.erase(days_.begin() + static_cast<std::ptrdiff_t>(d));
                ++outcome.removedDays;
                listChanged = true;
                continue;
            }
            if (!names.empty()) WriteDayIndex(dayFolder, day, names, left, &outcome.failure);
            if (removed < pictures.size() && total > cap) break;  // a removal failed
            ++d;
        }
    }
    if (listChanged) WriteDaysIndex(config_.folder, days_, &outcome.failure);
    outcome.removedPictures = removal.pictures;
    if (!removal.failure.empty()) outcome.failure = removal.failure;
    return outcome;
}

}  // namespace archive
