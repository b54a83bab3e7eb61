// The control panel's seams onto the settings store.
#include "app/grab_dlg.h"

namespace app {

void CGrabDlg::OpenSettingsKey() {
    settings::OpenSettingsKey(services_.registry, values_.store, values_.settings, services_.boxes);
}

int32_t CGrabDlg::LoadSettings() {
    return settings::LoadSettings(services_.registry, values_.store.key, values_.settings, services_.boxes);
}

void CGrabDlg::SaveSettings() {
    settings::SaveSettings(services_.registry, values_.store.key, values_.settings, services_.boxes);
}

void CGrabDlg::SetFactoryDefaults() { settings::SetFactoryDefaults(values_.settings); }

}  // namespace app
