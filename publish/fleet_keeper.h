#pragma once
// Keeps the page of all PCs in the folder above this PC's. No PC talks to
// another: each lists the folder at a random moment once a period and
// writes the page only when the set of PC folders changed, and all write
// the same bytes for the same set, so any number of them agree.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/secret_store.h"
#include "platform/transfer.h"
#include "publish/credentials.h"
#include "publish/upload_settings.h"

namespace publish {

// Where a fleet page goes, if anywhere.
struct FleetTarget {
    enum class Kind { Off, Local, Remote } kind = Kind::Off;
    std::string folder;    // Local: the folder above the page's
    UploadSettings settings;
    std::string ownUrl;    // Remote: this PC's folder, as used
    std::string parentUrl; // Remote: the folder above it, as used
    std::string error;     // Remote: why this PC cannot use the address
    bool operator==(const FleetTarget& o) const {
        return kind == o.kind && folder == o.folder && settings == o.settings && ownUrl == o.ownUrl &&
               parentUrl == o.parentUrl && error == o.error;
    }
};

// With the box on: the folder above a "%h" folder when uploads are on and
// the address ends in one, else the folder above the local page's folder
// (`pagePath` as used) unless that is "/", the home folder `home` or one
// above it: a page of all PCs goes only where the user made a shared folder.
FleetTarget FleetTargetFor(const UploadSettings& s, const std::string& pagePath, const AddressNames& names,
                           const std::string& home);

// The folder that holds the PC folders and the page.
class FleetFolder {
public:
    virtual ~FleetFolder() = default;
    virtual bool List(std::vector<std::string>* names, std::string* error) = 0;
    // The page there now; empty when there is none or it cannot be read.
    virtual std::string ReadPage() = 0;
    virtual bool WritePage(const std::string& bytes, std::string* error) = 0;
};

// A folder on this machine (or a mount): only folders that hold a status file count.
// With `writing`, the page is written holding it, and not at all once `stop` is set.
std::unique_ptr<FleetFolder> LocalFleetFolder(const std::string& folder, std::mutex* writing = nullptr,
                                              const std::atomic<bool>* stop = nullptr);
// A remote folder, listed and written through `transfer`; `writer` names
// this PC's temporary files.
std::unique_ptr<FleetFolder> RemoteFleetFolder(platform::Transfer& transfer, const FleetTarget& target,
                                               const UserEnvironment& env, platform::SecretStore* keyring,
                                               const std::atomic<bool>& abandon);

// One look at the folder: list it and write the page if the set of PCs is
// not the one `written` holds nor the one the page there now shows.
// `written` is the page as last seen there (empty: not known yet).
struct FleetRound {
    bool listed = false;
    bool wrote = false;
    size_t pcs = 0;
    std::string error;
};
// Once `stop` is set nothing more is read or written.
FleetRound KeepFleetPage(FleetFolder& folder, std::string* written, const std::atomic<bool>& stop);

class FleetKeeper {
public:
    using TransferMaker = std::function<std::unique_ptr<platform::Transfer>()>;
    // `period`: the listing happens at most once in it, at a random moment.
    FleetKeeper(TransferMaker makeTransfer, UserEnvironment env, platform::SecretStore* keyring,
                std::chrono::milliseconds period = std::chrono::minutes(1));
    ~FleetKeeper();
    FleetKeeper(const FleetKeeper&) = delete;
    FleetKeeper& operator=(const FleetKeeper&) = delete;

    // Cheap when nothing changed; called with each page written. A change
    // stops the round in progress: once it returns, the old round writes
    // no page at the old place (it waits for no network).
    void Track(const UploadSettings& settings, const std::string& pagePath);

    struct Counts {
        unsigned listings = 0, writes = 0;
        size_t pcs = 0;
        std::string lastError;
    };
    Counts counts();

private:
    void Run();

    TransferMaker makeTransfer_;
    UserEnvironment env_;
    platform::SecretStore* keyring_;
    std::chrono::milliseconds period_;
    std::mt19937_64 random_;

    std::mutex mutex_;
    std::condition_variable changed_;
    FleetTarget target_;
    unsigned generation_ = 0;
    bool closing_ = false;
    Counts counts_;
    // Set when the round in progress is to end: a new target, or closing.
    std::atomic<bool> stopRound_{false};
    std::mutex writing_;  // held while a local page is written
    std::thread thread_;
};

}  // namespace publish
