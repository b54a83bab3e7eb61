// The privacy guards' seams: the dialog, pause on request, and what each
// cycle is told to leave out of the picture.
#include "app/grab_dlg.h"
#include "app/privacy_dlg.h"
#include "grab/privacy.h"
#include "process/log.h"
#include "res/control_ids.h"

namespace app {

void CGrabDlg::OnPrivacy() {
    std::vector<platform::WindowRecord> windows;
    // A listing that failed just now still means this desktop tells where windows are.
    bool listed = services_.screen.ListWindows(&windows) != platform::WindowListing::Unsupported;
    platform::DialogModel model;
    CPrivacyDlg privacy(model, values_.privacy, LockNote(LocksHeard()) + " " + HidingNote(listed));
    privacy.OnInitDialog();
    platform::DialogHandlers handlers;
    handlers.command = [&privacy](int id, platform::Notification n) { return privacy.OnCommand(id, n); };
    services_.window.RunDialog(res::IDD_PRIVACY_DIALOG, model, handlers);
    if (privacy.accepted()) SetPrivacySettings(privacy.settings());
}

void CGrabDlg::SetPrivacySettings(const settings::PrivacySettings& privacy) {
    values_.privacy = privacy;
    if (privacy.pauseWhenLocked && services_.locks) services_.locks->Start();
    status_.SetGuards(GuardNote());
}

void CGrabDlg::RequestPause(bool pause) {
    if (pause == values_.pauseRequested) return;
    values_.pauseRequested = pause;
    platform::LogLine(pause ? "pause requested: the paused frame until --resume"
                            : "resume requested: the screen again");
    status_.SetGuards(GuardNote());
    // The next tick takes the picture: a shortcut's answer is seen at once,
    // not an interval later.
    grab::GrabCycleState& c = values_.cycle;
    if (c.grabbing && c.cycleStep == grab::kStepWait) c.lastGrabTime = services_.clock.Now() - c.intervalSeconds;
}

bool CGrabDlg::LockStateUnknown() const {
    return values_.privacy.pauseWhenLocked && services_.locks && !services_.locks->Known();
}

bool CGrabDlg::LocksHeard() {
    return (services_.locks && services_.locks->Hears()) || services_.screen.TellsDisplaySaver();
}

std::string CGrabDlg::PausedWordsNow() {
    if (values_.pauseRequested) return grab::kRequestWords;
    // The lockers' state is kept from their signals; the screen saver's is
    // asked now: a lock since the last cycle is known before this frame.
    if (values_.privacy.pauseWhenLocked &&
        ((services_.locks && services_.locks->Locked()) || services_.screen.DisplaySaverOn()))
        return grab::kLockedWords;
    return HoursWordsNow();
}

void CGrabDlg::NotePaused(const std::string& words) {
    const bool hours = words.rfind(grab::kOutsideHoursWords, 0) == 0;
    values_.publish.reason = hours ? "hours" : "";
    values_.publish.back = hours ? hoursOpening_ : 0;
    if (words == values_.pausedWords) return;
    values_.pausedWords = words;
    if (words.empty()) status_.Resumed(services_.clock.Now());
    else status_.Paused(services_.clock.Now(), words);
    // Before the frame's image write, which keeps the state it finds.
    SetPublishState(words.empty() ? webpage::PublishState::Grabbing : webpage::PublishState::Paused);
}

std::string CGrabDlg::GuardNote() {
    const settings::PrivacySettings& p = values_.privacy;
    std::string note;
    auto add = [&note](const std::string& part) { note += (note.empty() ? "" : ", ") + part; };
    if (values_.pauseRequested) add("paused by request");
    if (p.pauseWhenLocked) {
        if (LocksHeard()) {
            add("pauses when locked");
        } else {
            add("cannot see locks here");
            platform::LogLine("pause while locked: no locker can be heard here (no session bus, no logind session, "
                              "no X screen saver)");
        }
    }
    grab::HideRules rules = grab::ParseHideRules(p.hiddenWindows, p.hideNotifications != 0);
    if (rules.Active()) {
        std::vector<platform::WindowRecord> windows;
        if (services_.screen.ListWindows(&windows) != platform::WindowListing::Unsupported) {
            add("hides windows");
        } else {
            add("cannot hide windows here");
            platform::LogLine("hidden windows: this desktop tells no window positions; hiding needs "
                              "\"Grab foreground window\" sharing only the window to publish");
        }
    }
    return note;
}

}  // namespace app
