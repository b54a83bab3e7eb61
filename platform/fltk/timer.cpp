#include "platform/fltk/timer.h"

#include <FL/Fl.H>

namespace platform::fltk {

FltkTimer::~FltkTimer() {
    for (auto& entry : entries_) Fl::remove_timeout(Fire, entry.second.get());
}

void FltkTimer::Set(unsigned id, unsigned periodMs) {
    auto& entry = entries_[id];
    if (entry)
        Fl::remove_timeout(Fire, entry.get());
    else
        entry = std::make_unique<Entry>();
    *entry = Entry{this, id, periodMs / 1000.0};
    Fl::add_timeout(entry->period, Fire, entry.get());
}

void FltkTimer::Kill(unsigned id) {
    auto it = entries_.find(id);
    if (it == entries_.end()) return;
    // The entry stays allocated: Kill may come from inside its own tick.
    Fl::remove_timeout(Fire, it->second.get());
}

void FltkTimer::Fire(void* data) {
    auto* entry = static_cast<Entry*>(data);
    // Re-armed first: the period holds while the tick runs, and Kill from
    // inside the tick removes this new timeout.
    Fl::repeat_timeout(entry->period, Fire, entry);
    entry->owner->onTick_(entry->id);
}

}  // namespace platform::fltk
