#pragma once
// The archive: a copy of published pictures by local day and time, its
// small indexes, its page, and its retention. Plain values in; the caller
// tells the user what failed.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace archive {

constexpr int64_t kRetentionSeconds = 3600;

struct ArchiveConfig {
    std::string folder;     // ending in "/"; empty: no archive
    int32_t minutes = 1;    // at most one picture per that many minutes; 0: every image
    int32_t keepDays = 30;  // the last that many days, today included; 0: for ever
    int32_t keepMB = 0;     // 0: no size cap
};

struct AddOutcome {
    bool archived = false;
    std::string name;     // "2026-12-25/08-00-00.jpg"
    bool linked = false;  // a hard link, not a copy
    std::string failure;  // empty when nothing failed
};

struct RetentionOutcome {
    int64_t removedPictures = 0;
    int removedDays = 0;
    std::vector<std::string> changedDays;  // days whose index was rewritten or that went
    std::string failure;
};

class Archive {
public:
    // Starts afresh with these values (at each Start): what is known of
    // the folder is read again when it is needed.
    void Configure(const ArchiveConfig& config);
    bool On() const { return !config_.folder.empty(); }
    const ArchiveConfig& config() const { return config_; }

    // Whether an image published at `now` is to be archived.
    bool Due(int64_t now) const;
    // Archives the image just written at `imagePath`, as taken at `now`.
    // `mayLink` false: copy it (its file may be rewritten in place).
    AddOutcome Add(int64_t now, const std::string& imagePath, bool mayLink);

    // Writes the archive's page, `<folder>/index.html`, and the list of days.
    bool WritePage(std::string* failure);

    bool RetentionDue(int64_t now) const { return retainedAt_ == 0 || now - retainedAt_ >= kRetentionSeconds; }
    // Removes the days past `keepDays`, then the oldest pictures while the
    // pictures together are over `keepMB`.
    RetentionOutcome Retain(int64_t now);

private:
    void LoadDays();
    void EnterDay(const std::string& day);
    void ForgetDay();
    uint64_t DayBytes(const std::string& day);

    ArchiveConfig config_;
    int64_t lastAdded_ = 0;
    bool added_ = false;
    int64_t retainedAt_ = 0;
    bool daysKnown_ = false;
    std::vector<std::string> days_;  // oldest first
    std::string day_;                // the day the pictures below are of
    std::vector<std::string> dayPictures_;
    // The bytes of each day's pictures, for the size cap: each day read
    // once per run, today's counted as pictures come.
    std::map<std::string, uint64_t> dayBytes_;
};

}  // namespace archive
