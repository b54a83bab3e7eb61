#pragma once
// Keeps readers out of a file while it is written over in place: a write
// lease, held only while nobody else has the file open, makes every open
// by another process wait until the lease is let go (a non-blocking open
// fails with EWOULDBLOCK instead). Only the file's owner gets one, and
// only where the file system grants leases, and only once the process's
// signals are prepared (process/process_signals.h); without it the file
// is written all the same.
namespace platform {

class ReaderFence {
public:
    // Waits a few milliseconds at most for readers that have the file open
    // to close it.
    explicit ReaderFence(int fd);
    ~ReaderFence();
    ReaderFence(const ReaderFence&) = delete;
    ReaderFence& operator=(const ReaderFence&) = delete;

    bool held() const { return held_; }
    // How many fences in this process were not had: each such file was
    // written over with readers free to read it half written.
    static unsigned long Missed();

private:
    int fd_;
    bool held_ = false;
};

}  // namespace platform
