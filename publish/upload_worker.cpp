#include "publish/upload_worker.h"

#include <ctime>
#include <fstream>
#include <sstream>

#include "publish/upload_check.h"
#include "publish/upload_plan.h"
#include "text/path_parts.h"

namespace publish {

namespace {

bool ReadWhole(const std::string& path, std::string* body) {
    // The local writers replace files by rename, so this reads one version.
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    *body = text.str();
    return !in.bad();
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

UploadWorker::UploadWorker(std::unique_ptr<platform::Transfer> transfer, UserEnvironment env,
                           platform::SecretStore* keyring)
    : transfer_(std::move(transfer)), env_(std::move(env)), keyring_(keyring) {
    destination_ = Prepare(settings_, env_.names);
    thread_ = std::thread([this] { Run(); });
}

std::shared_ptr<const UploadWorker::Prepared> UploadWorker::Prepare(const UploadSettings& settings,
                                                                       const AddressNames& names) {
    auto d = std::make_shared<Prepared>();
    d->settings = settings;
    d->checked = CheckUpload(settings, names);
    // Shown and logged: never with a password, even one typed into the file.
    d->shownAddress = ShownAddress(ExpandAddress(settings.url, names));
    return d;
}

UploadWorker::~UploadWorker() { Close(); }

void UploadWorker::Configure(const UploadSettings& settings) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Even the same settings start afresh: the keyring's password may be new.
    settings_ = settings;
    destination_ = Prepare(settings, env_.names);
    ++generation_;
    imageDelivered_ = imagesHanded_;
    for (Slot& slot : slots_) slot = Slot{};
}

void UploadWorker::Hand(FileKind kind, const std::string& localPath) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closing_ || !settings_.on || settings_.url.empty()) return;
        if (kind == FileKind::Image) ++imagesHanded_;
        // A page waits for the image written after it: the image it names
        // may be new (another format, another name).
        slots_[static_cast<int>(kind)] = Slot{true, localPath, imagesHanded_};
    }
    changed_.notify_all();
}

std::vector<UploadResult> UploadWorker::TakeResults() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<UploadResult> taken;
    taken.swap(results_);
    return taken;
}

void UploadWorker::SetLimits(const platform::TransferLimits& limits) {
    std::lock_guard<std::mutex> lock(mutex_);
    limits_ = limits;
}

void UploadWorker::SetUpdateInterval(long seconds) {
    std::lock_guard<std::mutex> lock(mutex_);
    intervalSeconds_ = seconds;
}

void UploadWorker::Close(std::chrono::milliseconds wait) {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!thread_.joinable()) return;
        closing_ = true;
        for (Slot& slot : slots_) slot = Slot{};
        changed_.notify_all();
        changed_.wait_for(lock, wait, [this] { return !busy_; });
        // What is still running now is given up; the server keeps the old file.
        abandon_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

bool UploadWorker::WaitIdle(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The page may wait for an image that never comes; that counts as idle.
    return changed_.wait_for(lock, timeout, [this] {
        return !busy_ && !slots_[0].waiting && !slots_[2].waiting && !slots_[3].waiting &&
               (!slots_[1].waiting || imageDelivered_ <= slots_[1].image);
    });
}

void UploadWorker::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // The image goes first: a page must not name an image the server
        // does not have yet.
        auto next = [this]() -> int {
            if (slots_[0].waiting) return 0;
            // The small copy before the status file that tells of it.
            if (slots_[3].waiting) return 3;
            if (slots_[2].waiting) return 2;
            if (slots_[1].waiting && imageDelivered_ > slots_[1].image) return 1;
            return -1;
        };
        changed_.wait(lock, [&] { return closing_ || next() >= 0; });
        if (closing_) return;
        int kind = next();
        std::string path = slots_[kind].path;
        uint64_t image = slots_[kind].image;
        slots_[kind] = Slot{};
        std::shared_ptr<const Prepared> destination = destination_;
        unsigned generation = generation_;
        busy_ = true;
        lock.unlock();

        // The status board logs what the results come to.
        UploadResult result = Upload(static_cast<FileKind>(kind), path, *destination, generation);

        lock.lock();
        busy_ = false;
        if (generation == generation_) {
            if (result.ok && kind == 0) imageDelivered_ = image;
            // A page is written only when it changes: one that failed waits
            // again and goes after the next image, until it arrives or a
            // newer page takes its place.
            if (!result.ok && kind == 1 && !slots_[1].waiting && !closing_)
                slots_[1] = Slot{true, path, imagesHanded_};
            results_.push_back(result);
        }
        changed_.notify_all();
    }
}

UploadResult UploadWorker::Upload(FileKind kind, const std::string& path, const Prepared& destination,
                                  unsigned generation) {
    UploadResult result;
    result.kind = kind;
    result.fileName = platform::BaseName(path);
    result.address = destination.shownAddress;
    const CheckedUpload& checked = destination.checked;
    const UploadSettings& settings = destination.settings;
    RemoteFile file;
    file.name = result.fileName;
    file.contentType = ContentTypeFor(file.name);
    if (!checked.ok) {
        result.error = checked.error;
    } else if (std::string problem = FileNameProblem(file.name); !problem.empty()) {
        result.error = problem;
    } else if (!ReadWhole(path, &file.body)) {
        result.error = "the local file cannot be read";
    } else {
        if (!credentials_.ok || credentialsGeneration_ != generation) {
            credentials_ = ResolveCredentials(checked.destination, settings, env_, keyring_);
            credentialsGeneration_ = generation;
        }
        const Credentials& credentials = credentials_;
        if (!credentials.ok) {
            result.error = credentials.error;
        } else {
            platform::TransferLimits limits;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                limits = limits_;
                if (limits.totalSeconds > 0 && intervalSeconds_ > limits.totalSeconds)
                    limits.totalSeconds = intervalSeconds_;
            }
            const long total = limits.totalSeconds;
            const auto start = std::chrono::steady_clock::now();
            std::vector<platform::TransferRequest> plan =
                PlanUpload(checked.destination, checked.endpoint, credentials, file);
            result.ok = !plan.empty();
            if (plan.empty()) result.error = "nothing to send";
            for (platform::TransferRequest& request : plan) {
                request.limits = limits;
                if (total > 0) {
                    // What is left of the file's time; the next request of
                    // the plan gets no more than that.
                    long left = total - static_cast<long>(SecondsSince(start));
                    if (left < 1) {
                        result.ok = false;
                        result.error = "given up after " + std::to_string(total) + " s";
                        break;
                    }
                    request.limits.totalSeconds = left;
                }
                platform::TransferResult done = transfer_->Perform(request, abandon_);
                result.seconds += done.seconds;
                if (request.upload) result.bytes = done.bytesSent;
                if (!done.ok) {
                    result.ok = false;
                    result.error = FailureText(checked.destination, done);
                    if (total > 0 && SecondsSince(start) + 0.5 >= total)
                        result.error = "given up after " + std::to_string(total) + " s: " + result.error;
                    break;
                }
            }
        }
    }
    result.finishedAt = static_cast<int64_t>(time(nullptr));
    return result;
}

}  // namespace publish
