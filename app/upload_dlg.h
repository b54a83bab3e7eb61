#pragma once
// The upload dialog: the destination address, the fields its scheme needs,
// on/off, and a Test that runs off the interface thread. It works on a
// dialog model; the window that shows it is the host's.
#include <atomic>
#include <functional>
#include <future>
#include <string>

#include "dialog/dialog_model.h"
#include "platform/secret_store.h"
#include "publish/address_names.h"
#include "publish/probe.h"
#include "publish/upload_settings.h"

namespace app {

// Uploads a probe with these settings (and a typed password, if any).
using ProbeRunner = std::function<publish::ProbeOutcome(const publish::UploadSettings&, const std::string& password,
                                                        const std::atomic<bool>& abandon)>;

class CUploadDlg {
public:
    // `keyring` may be null: a typed password then cannot be kept.
    // `names` fill "%h" and "%u" in the address shown as used.
    CUploadDlg(platform::DialogModel& dialog, const publish::UploadSettings& settings, platform::SecretStore* keyring,
               ProbeRunner probe, publish::AddressNames names = publish::ThisPcNames());
    ~CUploadDlg();  // abandons a Test still running
    CUploadDlg(const CUploadDlg&) = delete;
    CUploadDlg& operator=(const CUploadDlg&) = delete;

    void OnInitDialog();
    // True when the dialog ends; `accepted()` then says whether by OK.
    bool OnCommand(int id, platform::Notification notification);
    // Shows the result of a Test that has finished.
    void Poll();
    // Blocks until a running Test ends (tests).
    void WaitForTest();

    bool accepted() const { return accepted_; }
    const publish::UploadSettings& settings() const { return settings_; }

private:
    // The fields as settings; a password typed into the address is taken out.
    publish::UploadSettings ReadFields(std::string* password) const;
    void UpdateFieldStates();
    void OnTest();
    bool OnOK();

    platform::DialogModel& dialog_;
    publish::UploadSettings settings_;
    platform::SecretStore* keyring_;
    ProbeRunner probe_;
    publish::AddressNames names_;
    std::future<publish::ProbeOutcome> test_;
    std::atomic<bool> abandonTest_{false};
    bool accepted_ = false;
};

void BuildUploadDialogModel(platform::DialogModel& model);

}  // namespace app
