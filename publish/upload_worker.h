#pragma once
// The one upload thread. The interface thread hands it files and never
// waits on the network: at most one file of each kind waits, a newer file
// replacing a waiting one of its kind, so a slow link piles up nothing.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/secret_store.h"
#include "platform/transfer.h"
#include "publish/credentials.h"
#include "publish/upload_check.h"
#include "publish/upload_result.h"
#include "publish/upload_settings.h"

namespace publish {

class UploadWorker {
public:
    // `keyring` may be null; it is used from the worker thread only.
    UploadWorker(std::unique_ptr<platform::Transfer> transfer, UserEnvironment env,
                 platform::SecretStore* keyring = nullptr);
    ~UploadWorker();  // Close() with its usual wait
    UploadWorker(const UploadWorker&) = delete;
    UploadWorker& operator=(const UploadWorker&) = delete;

    // Files handed over after this go to the new destination, with its
    // credentials looked up again; with uploads off or an unusable address
    // they are dropped.
    void Configure(const UploadSettings& settings);
    // A file just written locally; it is read when its turn comes.
    void Hand(FileKind kind, const std::string& localPath);
    // The archive's copy under "archive/" at the destination (SFTP, WebDAV,
    // S3), `keepDays` its retention (0: for ever). With it on, retention
    // runs soon and then every hour; Configure keeps this.
    void SetArchive(bool on, int keepDays);
    // A file of the local archive, named as in it ("2026-12-25/08-00-00.jpg",
    // "2026-12-25/index.json", "days.js", "index.html"). Archive files go
    // only while no live file waits; a file named again waits once, and past
    // kArchiveQueue waiting files the oldest is dropped.
    void HandArchive(const std::string& relative, const std::string& localPath);
    static constexpr size_t kArchiveQueue = 64;
    // Archive files dropped for want of room, since the start.
    uint64_t archiveDropped();

    // The results since the last call, oldest first.
    std::vector<UploadResult> TakeResults();
    // `limits.totalSeconds` is for one file's whole upload, all its requests.
    void SetLimits(const platform::TransferLimits& limits);
    // A file may take as long as the update interval when that is longer
    // than the limits' total: a slow link still gets each image through.
    void SetUpdateInterval(long seconds);

    // Waits up to `wait` for the upload in progress, then abandons it;
    // waiting files are dropped. Later calls do nothing.
    void Close(std::chrono::milliseconds wait = std::chrono::milliseconds(5000));
    // True when nothing runs or waits within `timeout` (tests, benchmarks).
    bool WaitIdle(std::chrono::milliseconds timeout);

private:
    struct Slot {
        bool waiting = false;
        std::string path;
        // An image: its number in handing order. A page: the number of the
        // last image handed before it; it goes once a later one is there.
        uint64_t image = 0;
    };
    // The settings as the worker uses them: read and checked once, when
    // they are configured, not again for every file.
    struct Prepared {
        UploadSettings settings;
        CheckedUpload checked;
        std::string shownAddress;  // with this PC's names, never a password
    };
    static std::shared_ptr<const Prepared> Prepare(const UploadSettings& settings, const AddressNames& names);

    struct ArchiveFile {
        std::string relative, path;
    };
    // The next live slot to go, or -1; with the lock held.
    int NextLive() const;
    void Run();
    UploadResult Upload(FileKind kind, const std::string& path, const Prepared& destination,
                        unsigned generation);
    UploadResult UploadArchive(const ArchiveFile& file, const Prepared& destination, unsigned generation);
    UploadResult RetainArchive(const Prepared& destination, unsigned generation);
    // The credentials for the destination, looked up once per generation.
    const Credentials& CredentialsFor(const Prepared& destination, unsigned generation);
    platform::TransferLimits LimitsNow();
    // Runs a plan within the limits; the result's ok, error, bytes and seconds.
    void RunPlan(std::vector<platform::TransferRequest>& plan, const Destination& d, UploadResult* result);
    // An archive result goes to the results only when it changes from ok
    // to failing or back: a failure is told once per run of failures, of
    // the copies and of the retention each.
    void ArchiveOutcome(const UploadResult& result, bool& failing);

    std::unique_ptr<platform::Transfer> transfer_;
    UserEnvironment env_;
    platform::SecretStore* keyring_;

    std::mutex mutex_;
    std::condition_variable changed_;
    UploadSettings settings_;
    std::shared_ptr<const Prepared> destination_;
    unsigned generation_ = 0;  // counts Configure calls
    Slot slots_[4];            // by FileKind
    uint64_t imagesHanded_ = 0;
    uint64_t imageDelivered_ = 0;  // the number of the newest image on the server
    bool busy_ = false;
    bool closing_ = false;
    std::vector<UploadResult> results_;
    bool archiveOn_ = false;
    int archiveKeepDays_ = 0;
    std::deque<ArchiveFile> archiveFiles_;
    uint64_t archiveDropped_ = 0;
    bool archiveFailing_ = false;
    bool retentionFailing_ = false;
    bool retentionStopped_ = false;  // the worker thread's: the last pass gave way to a live file
    // When the next retention pass is due; max() when none is.
    std::chrono::steady_clock::time_point retainAt_ = std::chrono::steady_clock::time_point::max();
    platform::TransferLimits limits_;
    long intervalSeconds_ = 0;
    std::atomic<bool> abandon_{false};
    // The worker thread's own: credentials found for a generation are kept,
    // so the keyring is not asked every cycle; a failure is looked into again.
    Credentials credentials_;
    unsigned credentialsGeneration_ = 0;
    std::set<std::string> madeFolders_;  // WebDAV folders made for this generation
    std::thread thread_;
};

}  // namespace publish
