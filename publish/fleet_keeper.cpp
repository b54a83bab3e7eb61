#include "publish/fleet_keeper.h"

#include <dirent.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "process/log.h"
#include "files/output_file.h"
#include "publish/address_names.h"
#include "publish/destination.h"
#include "publish/fleet_listing.h"
#include "publish/upload_check.h"
#include "publish/upload_plan.h"
#include "publish/upload_result.h"
#include "text/path_parts.h"
#include "webpage/fleet_page.h"

namespace publish {

namespace {

// "s3://b/screens/%h/" is "s3://b/screens/".
std::string WithoutLastFolder(std::string address) {
    while (!address.empty() && address.back() == '/') address.pop_back();
    return address.substr(0, address.rfind('/') + 1);
}

class LocalFolder : public FleetFolder {
public:
    LocalFolder(std::string folder, std::mutex* writing, const std::atomic<bool>* stop)
        : folder_(std::move(folder)), writing_(writing), stop_(stop) {}

    bool List(std::vector<std::string>* names, std::string* error) override {
        names->clear();
        DIR* dir = opendir(folder_.c_str());
        if (!dir) {
            *error = folder_ + " cannot be listed";
            return false;
        }
        while (dirent* e = readdir(dir)) {
            std::string name = e->d_name;
            if (!webpage::IsPcFolderName(name)) continue;
            struct stat st {};
            if (stat((folder_ + "/" + name + "/" + webpage::kStatusFileName).c_str(), &st) == 0 && S_ISREG(st.st_mode))
                names->push_back(name);
        }
        closedir(dir);
        return true;
    }

    std::string ReadPage() override {
        std::ifstream in(Page(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return in ? text.str() : "";
    }

    bool WritePage(const std::string& bytes, std::string* error) override {
        std::unique_lock<std::mutex> lock;
        if (writing_) lock = std::unique_lock<std::mutex>(*writing_);
        if (stop_ && *stop_) {
            *error = "the place of the page of all PCs changed";
            return false;
        }
        try {
            platform::OutputFile file;
            if (!file.Open(Page())) throw platform::FileException(errno, Page());
            file.Write(bytes.data(), bytes.size());
            file.Close();
            return true;
        } catch (const platform::FileException& e) {
            *error = e.what();
            return false;
        }
    }

private:
    std::string Page() const { return folder_ + "/" + webpage::kFleetPageName; }
    std::string folder_;
    std::mutex* writing_;
    const std::atomic<bool>* stop_;
};

class RemoteFolder : public FleetFolder {
public:
    RemoteFolder(platform::Transfer& transfer, const FleetTarget& target, const UserEnvironment& env,
                 platform::SecretStore* keyring, const std::atomic<bool>& abandon)
        : transfer_(transfer), settings_(target.settings), abandon_(abandon), writer_(env.names.host) {
        // The same checks as every upload: the address, the S3 values, the
        // endpoint with its scheme.
        UploadSettings ownSettings = settings_;
        ownSettings.url = target.ownUrl;
        CheckedUpload own = CheckUpload(ownSettings, AddressNames{});
        ParsedDestination parent = ParseDestination(target.parentUrl);
        if (!target.error.empty()) {
            error_ = target.error;
            return;
        }
        if (!own.ok || !parent.ok) {
            error_ = own.ok ? parent.error : own.error;
            return;
        }
        parent_ = parent.destination;
        endpoint_ = own.endpoint;
        // This PC's own address is the one its password is kept for.
        credentials_ = ResolveCredentials(own.destination, settings_, env, keyring);
        if (!credentials_.ok) error_ = credentials_.error;
    }

    bool List(std::vector<std::string>* names, std::string* error) override {
        if (!error_.empty()) {
            *error = error_;
            return false;
        }
        return ListFolders(transfer_, parent_, endpoint_, credentials_, abandon_, names, error);
    }

    std::string ReadPage() override {
        platform::TransferRequest get;
        get.url = FileUrl(parent_, endpoint_, credentials_.region, webpage::kFleetPageName);
        get.security = credentials_.security;
        get.wholeAnswer = true;
        if (parent_.scheme == Scheme::S3)
            get.headers = {std::string("x-amz-content-sha256: ") + kEmptyBodySha256};
        if (!credentials_.sessionToken.empty()) get.headers.push_back("x-amz-security-token: " + credentials_.sessionToken);
        platform::TransferResult done = transfer_.Perform(get, abandon_);
        return done.ok ? done.response : "";
    }

    bool WritePage(const std::string& bytes, std::string* error) override {
        RemoteFile file{webpage::kFleetPageName, "text/html", bytes, writer_};
        for (const platform::TransferRequest& r : PlanUpload(parent_, endpoint_, credentials_, file)) {
            platform::TransferResult done = transfer_.Perform(r, abandon_);
            if (!done.ok) {
                *error = FailureText(parent_, done);
                return false;
            }
        }
        return true;
    }

private:
    platform::Transfer& transfer_;
    UploadSettings settings_;
    const std::atomic<bool>& abandon_;
    std::string writer_;
    Destination parent_;
    std::string endpoint_;
    Credentials credentials_;
    std::string error_;
};

}  // namespace

FleetTarget FleetTargetFor(const UploadSettings& s, const std::string& pagePath, const AddressNames& names,
                           const std::string& home) {
    FleetTarget t;
    if (!s.fleet) return t;
    if (s.on && EndsInHostFolder(s.url)) {
        t.kind = FleetTarget::Kind::Remote;
        t.settings = s;
        t.ownUrl = ExpandAddress(s.url, names);
        t.parentUrl = ExpandAddress(WithoutLastFolder(s.url), names);
        t.error = NameProblem(s.url, names);
        return t;
    }
    // A local page in a folder of its own under a shared web root.
    if (pagePath.empty() || pagePath[0] != '/') return t;
    const std::string pageFolder = platform::FolderOf(pagePath);
    const std::string above = platform::FolderOf(pageFolder);
    if (pageFolder == "/" || above == "/") return t;
    std::string homeFolder = home;
    while (homeFolder.size() > 1 && homeFolder.back() == '/') homeFolder.pop_back();
    if (!homeFolder.empty() && (homeFolder + "/").compare(0, above.size() + 1, above + "/") == 0) return t;
    t.kind = FleetTarget::Kind::Local;
    t.folder = above;
    return t;
}

std::unique_ptr<FleetFolder> LocalFleetFolder(const std::string& folder, std::mutex* writing,
                                              const std::atomic<bool>* stop) {
    return std::make_unique<LocalFolder>(folder, writing, stop);
}

std::unique_ptr<FleetFolder> RemoteFleetFolder(platform::Transfer& transfer, const FleetTarget& target,
                                               const UserEnvironment& env, platform::SecretStore* keyring,
                                               const std::atomic<bool>& abandon) {
    return std::make_unique<RemoteFolder>(transfer, target, env, keyring, abandon);
}

FleetRound KeepFleetPage(FleetFolder& folder, std::string* written, const std::atomic<bool>& stop) {
    FleetRound round;
    std::vector<std::string> names;
    if (!folder.List(&names, &round.error) || stop) return round;
    round.listed = true;
    round.pcs = webpage::PcFolders(names).size();
    const std::string page = webpage::ComposeFleetPage(names);
    if (page == *written) return round;
    // Another PC may have written this set already: with many PCs one write
    // a change, not one per PC.
    *written = folder.ReadPage();
    if (page == *written || stop) return round;
    if (!folder.WritePage(page, &round.error)) {
        written->clear();
        return round;
    }
    *written = page;
    round.wrote = true;
    return round;
}

FleetKeeper::FleetKeeper(TransferMaker makeTransfer, UserEnvironment env, platform::SecretStore* keyring,
                         std::chrono::milliseconds period)
    : makeTransfer_(std::move(makeTransfer)), env_(std::move(env)), keyring_(keyring), period_(period),
      random_(std::random_device{}()) {
    thread_ = std::thread([this] { Run(); });
}

FleetKeeper::~FleetKeeper() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
        stopRound_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void FleetKeeper::Track(const UploadSettings& settings, const std::string& pagePath) {
    FleetTarget target = FleetTargetFor(settings, pagePath, env_.names, env_.home);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (target == target_) return;
        target_ = target;
        ++generation_;
        stopRound_ = true;
    }
    // A local page being written now is done before this returns.
    { std::lock_guard<std::mutex> wait(writing_); }
    changed_.notify_all();
}

FleetKeeper::Counts FleetKeeper::counts() {
    std::lock_guard<std::mutex> lock(mutex_);
    return counts_;
}

void FleetKeeper::Run() {
    using Clock = std::chrono::steady_clock;
    std::unique_lock<std::mutex> lock(mutex_);
    std::unique_ptr<platform::Transfer> transfer;
    unsigned generation = generation_;
    std::string written;
    std::string lastError;
    Clock::time_point periodStart = Clock::now();
    while (!closing_) {
        if (target_.kind == FleetTarget::Kind::Off) {
            changed_.wait(lock, [&] { return closing_ || generation_ != generation; });
            generation = generation_;
            written.clear();
            periodStart = Clock::now();
            continue;
        }
        // A random moment in this period, so many PCs spread their listings.
        std::uniform_int_distribution<long long> within(0, period_.count());
        const Clock::time_point due = periodStart + std::chrono::milliseconds(within(random_));
        if (changed_.wait_until(lock, due, [&] { return closing_ || generation_ != generation; })) {
            generation = generation_;
            written.clear();
            periodStart = Clock::now();
            continue;
        }
        const FleetTarget target = target_;
        stopRound_ = false;
        lock.unlock();

        if (!transfer && target.kind == FleetTarget::Kind::Remote) transfer = makeTransfer_();
        std::unique_ptr<FleetFolder> folder =
            target.kind == FleetTarget::Kind::Local ? LocalFleetFolder(target.folder, &writing_, &stopRound_)
                                                    : RemoteFleetFolder(*transfer, target, env_, keyring_, stopRound_);
        FleetRound round = KeepFleetPage(*folder, &written, stopRound_);
        // A round stopped for a new place failed at nothing.
        if (stopRound_) round.error.clear();
        // A failure is logged when it starts or changes, not every minute.
        if (!round.error.empty() && round.error != lastError)
            platform::LogLine("The page of all PCs cannot be kept: " + round.error);
        lastError = round.error;

        lock.lock();
        if (round.listed) ++counts_.listings;
        if (round.wrote) ++counts_.writes;
        counts_.pcs = round.pcs;
        counts_.lastError = round.error;
        // The next period starts where this one ends, never in the past.
        periodStart += period_;
        if (periodStart < Clock::now()) periodStart = Clock::now();
    }
}

}  // namespace publish
