#include "app/upload_dlg.h"

#include <thread>

#include "app/grab_dlg.h"
#include "publish/destination.h"
#include "publish/upload_check.h"
#include "res/control_ids.h"
#include "res/dialog_template.h"

namespace app {

using namespace res;
using platform::Notification;
using publish::Scheme;

namespace {

// Which fields a scheme uses.
struct SchemeFields {
    bool password, s3, caFile;
};

SchemeFields FieldsFor(const std::string& address) {
    // A half-typed address still shows the fields of its scheme.
    Scheme scheme;
    if (!publish::SchemeOf(address, &scheme)) return {true, true, true};
    switch (scheme) {
        case Scheme::Sftp: return {true, false, false};
        case Scheme::S3: return {false, true, true};
        case Scheme::Http: return {true, false, false};
        default: return {true, false, true};
    }
}

// Empty, or a web address a browser opens: no blanks or controls, which a
// browser would read otherwise.
bool PlainWebAddress(const std::string& address) {
    if (address.empty()) return true;
    if (address.rfind("https://", 0) != 0 && address.rfind("http://", 0) != 0) return false;
    for (unsigned char c : address)
        if (c <= ' ' || c == 0x7f) return false;
    return address.find("://") + 3 < address.size();
}

int FieldOf(publish::CheckedUpload::Value value) {
    using Value = publish::CheckedUpload::Value;
    switch (value) {
        case Value::Region: return IDC_UPLOAD_REGION;
        case Value::Profile: return IDC_UPLOAD_PROFILE;
        case Value::Endpoint: return IDC_UPLOAD_ENDPOINT;
        case Value::CaFile: return IDC_UPLOAD_CA_FILE;
        default: return IDC_UPLOAD_URL;
    }
}

bool TakesPassword(Scheme scheme) { return scheme != Scheme::S3; }

}  // namespace

void BuildUploadDialogModel(platform::DialogModel& model) { BuildDialogModel(UploadDialogTemplate(), model); }

CUploadDlg::CUploadDlg(platform::DialogModel& dialog, const publish::UploadSettings& settings,
                       platform::SecretStore* keyring, ProbeRunner probe, publish::AddressNames names)
    : dialog_(dialog), settings_(settings), keyring_(keyring), probe_(std::move(probe)), names_(std::move(names)) {
    if (!dialog_.Has(IDC_UPLOAD_URL)) BuildUploadDialogModel(dialog_);
}

CUploadDlg::~CUploadDlg() {
    abandonTest_ = true;
    if (test_.valid()) test_.wait();
}

void CUploadDlg::OnInitDialog() {
    dialog_.SetText(IDC_UPLOAD_URL, settings_.url);
    dialog_.SetText(IDC_UPLOAD_REGION, settings_.region);
    dialog_.SetText(IDC_UPLOAD_PROFILE, settings_.profile);
    dialog_.SetText(IDC_UPLOAD_ENDPOINT, settings_.endpoint);
    dialog_.SetText(IDC_UPLOAD_CA_FILE, settings_.caFile);
    dialog_.SetText(IDC_UPLOAD_PUBLIC_URL, settings_.publicUrl);
    dialog_.SetCheck(IDC_UPLOAD_ON, settings_.on != 0);
    dialog_.SetCheck(IDC_UPLOAD_FLEET, settings_.fleet != 0);
    UpdateFieldStates();
    dialog_.SetFocus(IDC_UPLOAD_URL);
}

void CUploadDlg::UpdateFieldStates() {
    const std::string typed = dialog_.Text(IDC_UPLOAD_URL);
    SchemeFields f = FieldsFor(typed);
    // Each PC fills in its own names: say what this one uses.
    const std::string used = publish::ExpandAddress(typed, names_);
    if (used != typed) dialog_.SetText(IDC_UPLOAD_RESULT, "This PC uses " + publish::ShownAddress(used));
    dialog_.Enable(IDC_UPLOAD_PASSWORD, f.password);
    dialog_.Enable(IDC_UPLOAD_REGION, f.s3);
    dialog_.Enable(IDC_UPLOAD_PROFILE, f.s3);
    dialog_.Enable(IDC_UPLOAD_ENDPOINT, f.s3);
    dialog_.Enable(IDC_UPLOAD_CA_FILE, f.caFile);
}

publish::UploadSettings CUploadDlg::ReadFields(std::string* password) const {
    publish::UploadSettings s;
    const std::string typed = dialog_.Text(IDC_UPLOAD_URL);
    s.url = publish::WithoutPassword(typed);
    s.on = dialog_.IsChecked(IDC_UPLOAD_ON) ? 1 : 0;
    s.fleet = dialog_.IsChecked(IDC_UPLOAD_FLEET) ? 1 : 0;
    s.region = dialog_.Text(IDC_UPLOAD_REGION);
    s.profile = dialog_.Text(IDC_UPLOAD_PROFILE);
    s.endpoint = dialog_.Text(IDC_UPLOAD_ENDPOINT);
    s.caFile = dialog_.Text(IDC_UPLOAD_CA_FILE);
    s.publicUrl = dialog_.Text(IDC_UPLOAD_PUBLIC_URL);
    publish::ParsedDestination parsed = publish::ParseDestination(publish::ExpandAddress(typed, names_));
    *password = dialog_.Text(IDC_UPLOAD_PASSWORD);
    if (parsed.ok && password->empty()) *password = parsed.destination.password;
    if (!parsed.ok || !TakesPassword(parsed.destination.scheme)) password->clear();
    return s;
}

bool CUploadDlg::OnCommand(int id, Notification notification) {
    if (dialog_.Has(id) && !dialog_.IsEnabled(id)) return false;
    if (id == IDC_UPLOAD_URL && notification == Notification::KillFocus) UpdateFieldStates();
    if (notification != Notification::Clicked) return false;
    switch (id) {
        case IDC_UPLOAD_TEST:
            OnTest();
            return false;
        case IDOK:
            return OnOK();
        case IDCANCEL:
            return true;
        default:
            return false;
    }
}

void CUploadDlg::OnTest() {
    if (test_.valid()) return;
    if (!probe_) {
        dialog_.SetText(IDC_UPLOAD_RESULT, "Testing is not available here.");
        return;
    }
    std::string password;
    publish::UploadSettings s = ReadFields(&password);
    dialog_.SetText(IDC_UPLOAD_RESULT, "Testing " + publish::ShownAddress(publish::ExpandAddress(s.url, names_)) + " ...");
    dialog_.Enable(IDC_UPLOAD_TEST, false);
    ProbeRunner probe = probe_;
    test_ = std::async(std::launch::async,
                       [probe, s, password, this] { return probe(s, password, abandonTest_); });
}

void CUploadDlg::Poll() {
    if (keeping_ && !Storing()) {
        std::shared_ptr<Keeping> keeping = std::move(keeping_);
        dialog_.Enable(IDOK, true);
        if (keeping->kept) {
            settings_ = keptWith_;
            accepted_ = true;
            ended_ = true;
        } else {
            PasswordNotKept(keptWith_, keeping->why);
        }
    }
    if (!test_.valid() || test_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
    publish::ProbeOutcome outcome = test_.get();
    dialog_.SetText(IDC_UPLOAD_RESULT, outcome.text);
    dialog_.Enable(IDC_UPLOAD_TEST, true);
}

void CUploadDlg::WaitForTest() {
    if (test_.valid()) test_.wait();
    Poll();
}

bool CUploadDlg::Storing() const {
    if (!keeping_) return false;
    std::lock_guard<std::mutex> lock(keeping_->mutex);
    return !keeping_->finished;
}

bool CUploadDlg::WaitForKeyring() {
    if (keeping_) {
        std::unique_lock<std::mutex> lock(keeping_->mutex);
        keeping_->done.wait(lock, [this] { return keeping_->finished; });
    }
    Poll();
    return ended_;
}

void CUploadDlg::PasswordNotKept(const publish::UploadSettings& s, const std::string& why) {
    publish::Destination d = publish::ParseDestination(publish::ExpandAddress(s.url, names_)).destination;
    // ssh reads no ~/.netrc: a key is the way there.
    const std::string instead =
        d.scheme == Scheme::Sftp
            ? ". Clear the password and sign in with an SSH key instead (ssh-keygen, then ssh-copy-id " +
                  (d.user.empty() ? "" : d.user + "@") + d.host + ")"
            : ". Clear the password and put it in ~/.netrc instead: machine " + d.host + " login " + d.user +
                  " password ...";
    dialog_.SetText(IDC_UPLOAD_RESULT, "The password cannot be kept: " + why + instead);
    // The address shown no longer holds it.
    dialog_.SetText(IDC_UPLOAD_URL, s.url);
}

bool CUploadDlg::OnOK() {
    std::string password;
    publish::UploadSettings s = ReadFields(&password);
    if (!s.url.empty()) {
        publish::CheckedUpload checked = publish::CheckUpload(s, names_);
        if (!checked.ok) {
            dialog_.SetText(IDC_UPLOAD_RESULT, checked.error);
            dialog_.SetFocus(FieldOf(checked.refused));
            return false;
        }
    }
    if (!PlainWebAddress(s.publicUrl)) {
        dialog_.SetText(IDC_UPLOAD_RESULT, "The address viewers use must be an https:// or http:// address.");
        dialog_.SetFocus(IDC_UPLOAD_PUBLIC_URL);
        return false;
    }
    if (!password.empty()) {
        if (!keyring_) {
            PasswordNotKept(s, "there is no keyring on this desktop");
            return false;
        }
        if (Storing()) return false;
        // Kept under the address as used, which is what an upload looks up.
        auto keeping = std::make_shared<Keeping>();
        keeping_ = keeping;
        keptWith_ = s;
        dialog_.SetText(IDC_UPLOAD_RESULT, "Keeping the password in the keyring...");
        dialog_.Enable(IDOK, false);
        platform::SecretStore* keyring = keyring_;
        const std::string address = publish::ExpandAddress(s.url, names_);
        std::thread([keeping, keyring, address, password] {
            std::string why = "the keyring did not say why";
            bool kept = keyring->Store(address, password, &why);
            std::lock_guard<std::mutex> lock(keeping->mutex);
            keeping->kept = kept;
            keeping->why = why;
            keeping->finished = true;
            keeping->done.notify_all();
        }).detach();
        return false;
    }
    settings_ = s;
    accepted_ = true;
    return true;
}

}  // namespace app
