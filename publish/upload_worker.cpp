#include "publish/upload_worker.h"

#include <ctime>
#include <fstream>
#include <sstream>

#include "archive/archive_names.h"
#include "process/log.h"
#include "publish/archive_remote.h"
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
    // A new place is kept from the start too.
    if (archiveOn_) retainAt_ = std::chrono::steady_clock::now();
}

void UploadWorker::SetArchive(bool on, int keepDays) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        archiveOn_ = on;
        archiveKeepDays_ = keepDays;
        if (!on) archiveFiles_.clear();
        retainAt_ = on ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point::max();
    }
    changed_.notify_all();
}

void UploadWorker::HandArchive(const std::string& relative, const std::string& localPath) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closing_ || !archiveOn_ || !settings_.on || settings_.url.empty()) return;
        // An index rewritten before its turn goes once, as it is then.
        for (auto at = archiveFiles_.begin(); at != archiveFiles_.end(); ++at) {
            if (at->relative == relative) {
                archiveFiles_.erase(at);
                break;
            }
        }
        archiveFiles_.push_back(ArchiveFile{relative, localPath});
        while (archiveFiles_.size() > kArchiveQueue) {
            archiveFiles_.pop_front();
            ++archiveDropped_;
        }
    }
    changed_.notify_all();
}

uint64_t UploadWorker::archiveDropped() {
    std::lock_guard<std::mutex> lock(mutex_);
    return archiveDropped_;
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
        archiveFiles_.clear();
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
        return !busy_ && NextLive() < 0 && archiveFiles_.empty() &&
               retainAt_ > std::chrono::steady_clock::now();
    });
}

int UploadWorker::NextLive() const {
    // The image goes first: a page must not name an image the server
    // does not have yet.
    if (slots_[0].waiting) return 0;
    // The small copy before the status file that tells of it.
    if (slots_[3].waiting) return 3;
    if (slots_[2].waiting) return 2;
    if (slots_[1].waiting && imageDelivered_ > slots_[1].image) return 1;
    return -1;
}

void UploadWorker::Run() {
    using Clock = std::chrono::steady_clock;
    constexpr int kArchiveFile = 4, kRetention = 5;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // The archive's work only once no live file waits.
        auto next = [this]() -> int {
            int live = NextLive();
            if (live >= 0) return live;
            if (!archiveFiles_.empty()) return kArchiveFile;
            if (retainAt_ <= Clock::now()) return kRetention;
            return -1;
        };
        changed_.wait_until(lock, retainAt_, [&] { return closing_ || next() >= 0; });
        if (closing_) return;
        int kind = next();
        if (kind < 0) continue;
        std::shared_ptr<const Prepared> destination = destination_;
        unsigned generation = generation_;
        if (kind == kArchiveFile || kind == kRetention) {
            ArchiveFile file;
            if (kind == kArchiveFile) {
                file = archiveFiles_.front();
                archiveFiles_.pop_front();
            } else {
                retainAt_ = Clock::time_point::max();
            }
            busy_ = true;
            lock.unlock();
            UploadResult result = kind == kArchiveFile ? UploadArchive(file, *destination, generation)
                                                       : RetainArchive(*destination, generation);
            lock.lock();
            busy_ = false;
            if (kind == kRetention && archiveOn_ && retainAt_ == Clock::time_point::max()) {
                // A pass stopped for a live file goes on once that is sent; a whole one in an hour.
                retainAt_ = retentionStopped_ ? Clock::now() : Clock::now() + std::chrono::seconds(3600);
            }
            if (generation == generation_ && !(kind == kRetention && retentionStopped_))
                ArchiveOutcome(result, kind == kRetention ? retentionFailing_ : archiveFailing_);
            changed_.notify_all();
            continue;
        }
        std::string path = slots_[kind].path;
        uint64_t image = slots_[kind].image;
        slots_[kind] = Slot{};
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

void UploadWorker::ArchiveOutcome(const UploadResult& result, bool& failing) {
    if (result.ok == !failing) return;
    failing = !result.ok;
    results_.push_back(result);
}

const Credentials& UploadWorker::CredentialsFor(const Prepared& destination, unsigned generation) {
    if (credentialsGeneration_ != generation) madeFolders_.clear();
    if (!credentials_.ok || credentialsGeneration_ != generation) {
        credentials_ = ResolveCredentials(destination.checked.destination, destination.settings, env_, keyring_);
        credentialsGeneration_ = generation;
    }
    return credentials_;
}

platform::TransferLimits UploadWorker::LimitsNow() {
    std::lock_guard<std::mutex> lock(mutex_);
    platform::TransferLimits limits = limits_;
    if (limits.totalSeconds > 0 && intervalSeconds_ > limits.totalSeconds) limits.totalSeconds = intervalSeconds_;
    return limits;
}

void UploadWorker::RunPlan(std::vector<platform::TransferRequest>& plan, const Destination& d, UploadResult* result) {
    const platform::TransferLimits limits = LimitsNow();
    const long total = limits.totalSeconds;
    const auto start = std::chrono::steady_clock::now();
    result->ok = !plan.empty();
    if (plan.empty()) result->error = "nothing to send";
    for (platform::TransferRequest& request : plan) {
        // A folder made once for this destination is not made again.
        if (request.method == "MKCOL" && madeFolders_.count(request.url)) continue;
        request.limits = limits;
        if (total > 0) {
            // What is left of the file's time; the next request of
            // the plan gets no more than that.
            long left = total - static_cast<long>(SecondsSince(start));
            if (left < 1) {
                result->ok = false;
                result->error = "given up after " + std::to_string(total) + " s";
                break;
            }
            request.limits.totalSeconds = left;
        }
        platform::TransferResult done = transfer_->Perform(request, abandon_);
        result->seconds += done.seconds;
        if (request.upload) result->bytes = done.bytesSent;
        if (!done.ok && HarmlessArchiveFailure(request, done)) done.ok = true;
        if (done.ok && request.method == "MKCOL") madeFolders_.insert(request.url);
        if (!done.ok) {
            // A folder may have gone meanwhile: the next file makes them again.
            madeFolders_.clear();
            result->ok = false;
            result->error = FailureText(d, done);
            if (total > 0 && SecondsSince(start) + 0.5 >= total)
                result->error = "given up after " + std::to_string(total) + " s: " + result->error;
            break;
        }
    }
}

UploadResult UploadWorker::UploadArchive(const ArchiveFile& archived, const Prepared& destination,
                                         unsigned generation) {
    UploadResult result;
    result.kind = FileKind::Archive;
    result.fileName = std::string(kRemoteArchiveFolder) + archived.relative;
    result.address = destination.shownAddress;
    const CheckedUpload& checked = destination.checked;
    RemoteFile file;
    file.contentType = ContentTypeFor(archived.relative);
    if (!checked.ok) {
        result.error = checked.error;
    } else if (!KeepsRemoteArchive(checked.destination.scheme)) {
        // Told once, like any failure of the archive there.
        result.error = std::string("the archive is not kept at ") + SchemeName(checked.destination.scheme) +
                       " destinations: they cannot be listed for its retention";
    } else if (!ReadWhole(archived.path, &file.body)) {
        // Gone already (the local retention): nothing to copy.
        result.ok = true;
    } else if (const Credentials& credentials = CredentialsFor(destination, generation); !credentials.ok) {
        result.error = credentials.error;
    } else {
        std::vector<platform::TransferRequest> plan =
            PlanArchiveUpload(checked.destination, checked.endpoint, credentials, archived.relative, file);
        RunPlan(plan, checked.destination, &result);
        if (!result.ok) result.error = "cannot copy " + result.fileName + " to the destination: " + result.error;
    }
    result.finishedAt = static_cast<int64_t>(time(nullptr));
    return result;
}

UploadResult UploadWorker::RetainArchive(const Prepared& destination, unsigned generation) {
    UploadResult result;
    result.kind = FileKind::Archive;
    result.fileName = kRemoteArchiveFolder;
    result.address = destination.shownAddress;
    const CheckedUpload& checked = destination.checked;
    retentionStopped_ = false;
    int keepDays = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        keepDays = archiveKeepDays_;
    }
    // Uploads turned off since Start: the destination is left alone.
    if (!destination.settings.on || !checked.ok || !KeepsRemoteArchive(checked.destination.scheme)) {
        result.ok = true;  // nothing there to keep; the uploads tell why
    } else if (const Credentials& credentials = CredentialsFor(destination, generation); !credentials.ok) {
        result.error = credentials.error;
    } else {
        auto liveWaiting = [this] {
            std::lock_guard<std::mutex> lock(mutex_);
            return closing_ || NextLive() >= 0;
        };
        RemoteRetention kept = RetainRemoteArchive(*transfer_, checked.destination, checked.endpoint, credentials,
                                                   keepDays, archive::LocalDayNumber(time(nullptr)), abandon_,
                                                   liveWaiting);
        result.ok = kept.failure.empty();
        result.error = kept.failure;
        if (kept.removedDays > 0 || kept.removedFiles > 0)
            platform::LogLine("archive at " + destination.shownAddress + ": removed " +
                              std::to_string(kept.removedFiles) + " files and " + std::to_string(kept.removedDays) +
                              " day folders");
        // Not done and not failed: stopped for a live file, to go on soon.
        retentionStopped_ = result.ok && !kept.done;
    }
    result.finishedAt = static_cast<int64_t>(time(nullptr));
    return result;
}

UploadResult UploadWorker::Upload(FileKind kind, const std::string& path, const Prepared& destination,
                                  unsigned generation) {
    UploadResult result;
    result.kind = kind;
    result.fileName = platform::BaseName(path);
    result.address = destination.shownAddress;
    const CheckedUpload& checked = destination.checked;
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
        const Credentials& credentials = CredentialsFor(destination, generation);
        if (!credentials.ok) {
            result.error = credentials.error;
        } else {
            std::vector<platform::TransferRequest> plan =
                PlanUpload(checked.destination, checked.endpoint, credentials, file);
            RunPlan(plan, checked.destination, &result);
        }
    }
    result.finishedAt = static_cast<int64_t>(time(nullptr));
    return result;
}

}  // namespace publish
