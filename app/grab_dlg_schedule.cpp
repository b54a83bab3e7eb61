// Publishing hours and the archive: read at Start, consulted each cycle,
// and the schedule dialog.
#include <unistd.h>

#include "app/grab_dlg.h"
#include "app/schedule_dlg.h"
#include "archive/archive_names.h"
#include "publish/archive_remote.h"
#include "publish/upload_worker.h"
#include "process/log.h"
#include "res/control_ids.h"

namespace app {

namespace {

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

// "a/b/" from "/x/" to "/x/a/b/", "../c/" from "/x/a/" to "/x/c/".
std::string RelativeFolder(const std::string& from, const std::string& to) {
    size_t common = 0;
    for (size_t i = 0; i < from.size() && i < to.size() && from[i] == to[i]; ++i)
        if (from[i] == '/') common = i + 1;
    std::string up;
    for (size_t i = common; i < from.size(); ++i)
        if (from[i] == '/') up += "../";
    return up + to.substr(common);
}

}  // namespace

// A relative archive folder lies beside the page.
std::string ArchiveFolderPath(const std::string& typed, const std::string& pagePath) {
    if (typed.empty()) return "";
    std::string folder = typed.front() == '/' ? typed : FolderOf(pagePath) + typed;
    if (folder.back() != '/') folder += '/';
    return folder;
}

bool CGrabDlg::StartSchedule() {
    const settings::ScheduleSettings& s = values_.schedule;
    grab::HoursParse parsed = grab::ParsePublishHours(s.publishHours);
    if (!parsed.ok) {
        platform::LogLine(parsed.error);
        services_.boxes.Show(parsed.error, platform::MB_OK);
        return false;
    }
    hours_ = parsed.hours;
    hoursOpening_ = 0;
    lastPausedWords_.clear();
    archive::ArchiveConfig config;
    config.folder = ArchiveFolderPath(s.archiveFolder, values_.settings.pagePath);
    config.minutes = s.archiveMinutes;
    config.keepDays = s.keepArchiveDays;
    config.keepMB = s.keepArchiveMB;
    archive_.Configure(config);
    archivePagePending_ = archive_.On();
    if (services_.uploads) services_.uploads->SetArchive(RemoteArchiveOn(), config.keepDays);
    return true;
}

bool CGrabDlg::RemoteArchiveOn() {
    publish::Scheme scheme;
    return archive_.On() && values_.upload.on && publish::SchemeOf(values_.upload.url, &scheme) &&
           publish::KeepsRemoteArchive(scheme);
}

void CGrabDlg::HandToRemoteArchive(const std::vector<std::string>& relatives) {
    if (!services_.uploads || !RemoteArchiveOn()) return;
    for (const std::string& relative : relatives)
        services_.uploads->HandArchive(relative, archive_.config().folder + relative);
}

std::string CGrabDlg::HoursWordsNow() {
    const int64_t now = services_.clock.Now();
    if (grab::InsideHours(hours_, now)) {
        hoursOpening_ = 0;
        return "";
    }
    if (hoursOpening_ <= now) hoursOpening_ = grab::NextOpening(hours_, now);
    return grab::OutsideHoursWords(hoursOpening_);
}

bool CGrabDlg::SkipCycleOutsideHours(const std::string& pausedWords) {
    return !pausedWords.empty() && pausedWords == lastPausedWords_ &&
           pausedWords.rfind(grab::kOutsideHoursWords, 0) == 0;
}

void CGrabDlg::ArchiveImage(const std::string& imagePath, const grab::CapturedFrame& frame) {
    lastPausedWords_ = frame.pausedWords;
    // A paused frame is no picture of the screen: nothing to look back at.
    if (!frame.pausedWords.empty() || !archive_.On()) return;
    const int64_t now = services_.clock.Now();
    if (!archive_.Due(now)) return;
    // An image written in place (its folder takes no new file) would change
    // under a hard link: the archive gets a copy of it then.
    const bool mayLink = access(FolderOf(imagePath).c_str(), W_OK) == 0;
    archive::AddOutcome outcome = archive_.Add(now, imagePath, mayLink);
    if (!outcome.failure.empty()) ArchiveFailed(outcome.failure);
    else status_.ArchiveWorks();
    if (outcome.archived) {
        // The picture before the indexes that name it.
        const std::string day = outcome.name.substr(0, outcome.name.find('/') + 1);
        HandToRemoteArchive({outcome.name, day + archive::kDayScriptName, day + archive::kDayIndexName,
                             archive::kDaysScriptName, archive::kDaysIndexName});
    }
}

void CGrabDlg::RetainArchive() {
    const int64_t now = services_.clock.Now();
    if (!values_.cycle.grabbing || !archive_.On()) return;
    std::string failure;
    if (archivePagePending_) {
        archivePagePending_ = false;
        if (!archive_.WritePage(&failure)) ArchiveFailed(failure);
        else HandToRemoteArchive({archive::kPageName, archive::kDaysScriptName, archive::kDaysIndexName});
    }
    if (!archive_.RetentionDue(now)) return;
    archive::RetentionOutcome outcome = archive_.Retain(now);
    if (outcome.removedPictures > 0 || outcome.removedDays > 0)
        platform::LogLine("archive: removed " + std::to_string(outcome.removedPictures) + " pictures and " +
                          std::to_string(outcome.removedDays) + " day folders");
    if (!outcome.failure.empty()) ArchiveFailed(outcome.failure);
    if (!outcome.changedDays.empty()) HandToRemoteArchive({archive::kDaysScriptName, archive::kDaysIndexName});
}

void CGrabDlg::ArchiveFailed(const std::string& failure) { status_.ArchiveFailed(services_.clock.Now(), failure); }

std::string CGrabDlg::ArchiveLink() {
    const settings::ScheduleSettings& s = values_.schedule;
    if (s.archiveFolder.empty()) return "";
    // The uploaded page links to the archive's copy beside it; a
    // destination that keeps none has nothing to link to.
    if (values_.upload.on) {
        publish::Scheme scheme;
        const bool kept = publish::SchemeOf(values_.upload.url, &scheme) && publish::KeepsRemoteArchive(scheme);
        return kept ? std::string(publish::kRemoteArchiveFolder) + archive::kPageName : "";
    }
    const std::string folder = ArchiveFolderPath(s.archiveFolder, values_.settings.pagePath);
    return RelativeFolder(FolderOf(values_.settings.pagePath), folder) + "index.html";
}

void CGrabDlg::OnSchedule() {
    platform::DialogModel model;
    CScheduleDlg schedule(model, values_.schedule);
    schedule.OnInitDialog();
    platform::DialogHandlers handlers;
    handlers.command = [&schedule](int id, platform::Notification n) { return schedule.OnCommand(id, n); };
    handlers.poll = [&schedule] { schedule.Poll(); };
    services_.window.RunDialog(res::IDD_SCHEDULE_DIALOG, model, handlers);
    if (schedule.accepted()) SetScheduleSettings(schedule.settings());
}

void CGrabDlg::SetScheduleSettings(const settings::ScheduleSettings& schedule) {
    values_.schedule = schedule;
    // The live page's link to the archive follows at once.
    values_.cycle.pagePending = true;
}

}  // namespace app
