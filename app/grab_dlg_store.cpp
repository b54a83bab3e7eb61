// The control panel's seams onto the settings store.
#include "app/grab_dlg.h"
#include "app/upload_dlg.h"
#include "publish/fleet_keeper.h"
#include "publish/upload_worker.h"
#include "res/control_ids.h"
#include "settings/screen_area_settings.h"
#include "settings/changes_settings.h"

namespace app {

void CGrabDlg::OpenSettingsKey() {
    settings::OpenSettingsKey(services_.registry, values_.store, values_.settings, services_.boxes);
    // The upload values are no part of the load's failure code: a missing
    // one leaves uploads off.
    if (values_.store.settingsKeyOpen)
        values_.uploadStored = publish::LoadUploadSettings(services_.registry, values_.store.key, values_.upload);
    if (services_.uploads) services_.uploads->Configure(values_.upload);
    if (values_.store.settingsKeyOpen)
        values_.privacyStored = settings::LoadPrivacySettings(services_.registry, values_.store.key, values_.privacy);
    if (values_.store.settingsKeyOpen)
        values_.changesOnlyStored = settings::LoadChangesOnly(services_.registry, values_.store.key, values_.changesOnly);
    if (values_.privacy.pauseWhenLocked && services_.locks) services_.locks->Start();
    if (values_.store.settingsKeyOpen)
        values_.screenAreaChosen = settings::LoadScreenArea(services_.registry, values_.store.key, &values_.screenArea);
    if (values_.store.settingsKeyOpen)
        values_.watchStored = settings::LoadWatchSettings(services_.registry, values_.store.key, values_.watch);
    NoteRefusedWatchValues();
    if (values_.store.settingsKeyOpen)
        values_.scheduleStored =
            settings::LoadScheduleSettings(services_.registry, values_.store.key, values_.schedule);
}

void CGrabDlg::OnUpload() {
    platform::DialogModel model;
    CUploadDlg upload(model, values_.upload, services_.keyring, services_.probe);
    upload.OnInitDialog();
    platform::DialogHandlers handlers;
    handlers.command = [&upload](int id, platform::Notification n) { return upload.OnCommand(id, n); };
    handlers.poll = [&upload] { upload.Poll(); };
    handlers.busy = [&upload] { return upload.Storing(); };
    handlers.ended = [&upload] { return upload.Ended(); };
    services_.window.RunDialog(res::IDD_UPLOAD_DIALOG, model, handlers);
    if (upload.accepted()) SetUploadSettings(upload.settings());
}

void CGrabDlg::SetUploadSettings(const publish::UploadSettings& upload) {
    // The new destination has no page yet (and a waiting one was dropped):
    // the page goes again with the next cycle's upload.
    if (upload != values_.upload) values_.cycle.pagePending = true;
    values_.upload = upload;
    if (services_.uploads) services_.uploads->Configure(upload);
    // Off at once when the box is cleared; on again with the next page written.
    if (services_.fleet && !upload.fleet) services_.fleet->Track(upload, UsedPagePath());
}

int32_t CGrabDlg::LoadSettings() {
    return settings::LoadSettings(services_.registry, values_.store.key, values_.settings, services_.boxes);
}

void CGrabDlg::SaveSettings() {
    settings::SaveSettings(services_.registry, values_.store.key, values_.settings, services_.boxes);
}

void CGrabDlg::SetFactoryDefaults() { settings::SetFactoryDefaults(values_.settings); }

}  // namespace app
