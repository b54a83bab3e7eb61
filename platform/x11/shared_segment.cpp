#include "platform/x11/shared_segment.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include "platform/x11/error_trap.h"

namespace platform::x11 {

bool SharedSegment::Attach(size_t bytes) {
    Release();
    if (!bytes) return false;
    int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) return false;
    void* address = shmat(id, nullptr, 0);
    bool attached = false;
    if (address != reinterpret_cast<void*>(-1)) {
        info_.shmid = id;
        info_.shmaddr = static_cast<char*>(address);
        info_.readOnly = False;
        ErrorTrap trap(display_);
        attached = XShmAttach(display_, &info_) && !trap.Failed();
    }
    // Removed at once: the segment goes with its last user, even if we
    // never get to detach it.
    shmctl(id, IPC_RMID, nullptr);
    if (!attached) {
        if (address != reinterpret_cast<void*>(-1)) shmdt(address);
        info_ = XShmSegmentInfo{};
        return false;
    }
    size_ = bytes;
    return true;
}

void SharedSegment::Release() {
    if (!size_) return;
    ErrorTrap trap(display_);
    XShmDetach(display_, &info_);
    trap.Failed();  // the server lets go before we do
    shmdt(info_.shmaddr);
    info_ = XShmSegmentInfo{};
    size_ = 0;
}

std::shared_ptr<SharedSegment> SharedSegment::Reuse(std::shared_ptr<SharedSegment>& kept, Display* display,
                                                    size_t bytes) {
    if (kept && kept->size() == bytes && kept.use_count() == 1) return kept;
    kept.reset();  // another size: given back before the new one is made
    auto segment = std::make_shared<SharedSegment>(display);
    if (!segment->Attach(bytes)) return nullptr;
    kept = segment;
    return segment;
}

}  // namespace platform::x11
