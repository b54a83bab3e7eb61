#pragma once
// The upload dialog: the destination address, the fields its scheme needs,
// on/off, and a Test that runs off the interface thread. It works on a
// dialog model; the window that shows it is the host's.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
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
    // OK with a password: it goes to the keyring off the interface thread
    // (an unlock prompt or a D-Bus timeout may hold it up), and the dialog
    // ends once it is kept. True while it is on its way.
    bool Storing() const;
    // True once the keyring has kept it: the dialog ends, accepted.
    bool Ended() const { return ended_; }
    // Blocks until the keyring has answered, then Ended (tests).
    bool WaitForKeyring();

    bool accepted() const { return accepted_; }
    const publish::UploadSettings& settings() const { return settings_; }

private:
    // The fields as settings; a password typed into the address is taken out.
    publish::UploadSettings ReadFields(std::string* password) const;
    void UpdateFieldStates();
    void OnTest();
    bool OnOK();
    // Says why a password cannot be kept, and what to do instead.
    void PasswordNotKept(const publish::UploadSettings& s, const std::string& why);

    platform::DialogModel& dialog_;
    publish::UploadSettings settings_;
    platform::SecretStore* keyring_;
    ProbeRunner probe_;
    publish::AddressNames names_;
    std::future<publish::ProbeOutcome> test_;
    std::atomic<bool> abandonTest_{false};
    bool accepted_ = false;
    // A password on its way to the keyring, shared with the thread that
    // stores it: a dialog cancelled meanwhile does not wait for it.
    struct Keeping {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        bool kept = false;
        std::string why;
    };
    std::shared_ptr<Keeping> keeping_;
    publish::UploadSettings keptWith_;  // the settings accepted once it is kept
    bool ended_ = false;
};

void BuildUploadDialogModel(platform::DialogModel& model);

}  // namespace app
