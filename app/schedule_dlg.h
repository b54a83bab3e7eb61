#pragma once
// The schedule dialog: the publishing hours, checked as typed, and the
// archive's folder and limits. It works on a dialog model; the window that
// shows it is the host's.
#include <string>

#include "dialog/dialog_model.h"
#include "settings/schedule_settings.h"

namespace app {

// What the typed hours come to, or the part that cannot be read.
std::string HoursNote(const std::string& typed);

class CScheduleDlg {
public:
    CScheduleDlg(platform::DialogModel& dialog, const settings::ScheduleSettings& settings);

    void OnInitDialog();
    // True when the dialog ends; `accepted()` then says whether by OK. OK
    // with hours that cannot be read says why and keeps the dialog open.
    bool OnCommand(int id, platform::Notification notification);
    // Each change of the hours' text: the note under it follows.
    void OnHoursChanged();
    // A few times a second while the dialog runs: a new text is checked.
    void Poll();

    bool accepted() const { return accepted_; }
    const settings::ScheduleSettings& settings() const { return settings_; }

private:
    platform::DialogModel& dialog_;
    settings::ScheduleSettings settings_;
    bool accepted_ = false;
    std::string checked_;  // the hours' text the note is of
};

void BuildScheduleDialogModel(platform::DialogModel& model);

}  // namespace app
