#include "app/schedule_dlg.h"

#include <cstdlib>

#include "app/grab_dlg.h"
#include "grab/publish_hours.h"
#include "res/control_ids.h"
#include "res/dialog_template.h"

namespace app {

using namespace res;

namespace {

// A field of digits only; empty or too large keeps `fallback`.
int32_t NumberOf(const std::string& text, int32_t fallback) {
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return fallback;
    return static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10));
}

}  // namespace

std::string HoursNote(const std::string& typed) {
    grab::HoursParse parsed = grab::ParsePublishHours(typed);
    if (!parsed.ok) return parsed.error;
    if (parsed.hours.Unlimited()) return "Published at all hours";
    int minutes = 0;
    for (const grab::HoursSpan& span : parsed.hours.spans) minutes += span.length;
    const int hours = minutes / 60, rest = minutes % 60;
    return "Published " + std::to_string(hours) + (rest ? " h " + std::to_string(rest) + " min" : " h") +
           " a week, in local time";
}

void BuildScheduleDialogModel(platform::DialogModel& model) { BuildDialogModel(ScheduleDialogTemplate(), model); }

CScheduleDlg::CScheduleDlg(platform::DialogModel& dialog, const settings::ScheduleSettings& settings)
    : dialog_(dialog), settings_(settings) {
    if (!dialog_.Has(IDC_SCHEDULE_HOURS)) BuildScheduleDialogModel(dialog_);
}

void CScheduleDlg::OnInitDialog() {
    dialog_.SetText(IDC_SCHEDULE_HOURS, settings_.publishHours);
    dialog_.SetText(IDC_SCHEDULE_FOLDER, settings_.archiveFolder);
    dialog_.SetText(IDC_SCHEDULE_MINUTES, std::to_string(settings_.archiveMinutes));
    dialog_.SetText(IDC_SCHEDULE_DAYS, std::to_string(settings_.keepArchiveDays));
    dialog_.SetText(IDC_SCHEDULE_MB, std::to_string(settings_.keepArchiveMB));
    OnHoursChanged();
    dialog_.SetFocus(IDC_SCHEDULE_HOURS);
}

void CScheduleDlg::Poll() {
    if (dialog_.Text(IDC_SCHEDULE_HOURS) != checked_) OnHoursChanged();
}

void CScheduleDlg::OnHoursChanged() {
    checked_ = dialog_.Text(IDC_SCHEDULE_HOURS);
    dialog_.SetText(IDC_SCHEDULE_HOURS_NOTE, HoursNote(dialog_.Text(IDC_SCHEDULE_HOURS)));
}

bool CScheduleDlg::OnCommand(int id, platform::Notification notification) {
    if (id == IDC_SCHEDULE_HOURS) {
        OnHoursChanged();
        return false;
    }
    if (notification != platform::Notification::Clicked) return false;
    if (id == IDCANCEL) return true;
    if (id != IDOK) return false;
    const std::string hours = dialog_.Text(IDC_SCHEDULE_HOURS);
    if (!grab::ParsePublishHours(hours).ok) {
        OnHoursChanged();
        dialog_.SetFocus(IDC_SCHEDULE_HOURS);
        return false;
    }
    settings_.publishHours = hours;
    settings_.archiveFolder = dialog_.Text(IDC_SCHEDULE_FOLDER);
    settings_.archiveMinutes = NumberOf(dialog_.Text(IDC_SCHEDULE_MINUTES), settings_.archiveMinutes);
    settings_.keepArchiveDays = NumberOf(dialog_.Text(IDC_SCHEDULE_DAYS), settings_.keepArchiveDays);
    settings_.keepArchiveMB = NumberOf(dialog_.Text(IDC_SCHEDULE_MB), settings_.keepArchiveMB);
    accepted_ = true;
    return true;
}

}  // namespace app
