#include "grab/change_watch.h"

#include <algorithm>

namespace grab {

namespace {

bool SameArea(const platform::ClientArea& a, const platform::ClientArea& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

bool SameAreas(const std::vector<platform::ClientArea>& a, const std::vector<platform::ClientArea>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), SameArea);
}

// The frame's rows an area in root coordinates touches, if any.
void AddRowsOf(const platform::ClientArea& changed, const platform::ClientArea& frame,
               std::vector<platform::RowSpan>* rows) {
    int64_t first = std::max<int64_t>(changed.y, frame.y);
    int64_t end = std::min<int64_t>(int64_t(changed.y) + changed.height, int64_t(frame.y) + frame.height);
    bool across = int64_t(changed.x) < int64_t(frame.x) + frame.width && int64_t(changed.x) + changed.width > frame.x;
    if (end > first && across && changed.width > 0)
        rows->push_back({static_cast<int32_t>(first - frame.y), static_cast<int32_t>(end - first)});
}

void AddSpan(const platform::RowSpan& span, std::vector<platform::RowSpan>* rows) {
    if (span.count > 0) rows->push_back(span);
}

// Sorted, overlapping and touching spans joined.
std::vector<platform::RowSpan> Merged(std::vector<platform::RowSpan> spans) {
    std::sort(spans.begin(), spans.end(),
              [](const platform::RowSpan& a, const platform::RowSpan& b) { return a.first < b.first; });
    std::vector<platform::RowSpan> merged;
    for (const platform::RowSpan& s : spans) {
        if (!merged.empty() && s.first <= merged.back().first + merged.back().count) {
            int32_t end = std::max(merged.back().first + merged.back().count, s.first + s.count);
            merged.back().count = end - merged.back().first;
        } else {
            merged.push_back(s);
        }
    }
    return merged;
}

}  // namespace

bool ChangeWatch::Whole(const ScreenFrame& frame) const {
    // A cycle that came late may have missed what the screen did meanwhile
    // only if the report did; a gap of two intervals is taken as a new start.
    int64_t gap = 2 * std::max<int64_t>(frame.intervalSeconds, 1) + 2;
    return wholeNext_ || !lastFromScreen_ || !SameArea(frame.area, lastArea_) ||
           frame.captionPlace != lastCaptionPlace_ || frame.now - lastFrameAt_ > gap ||
           frame.now < lastFrameAt_ || frame.now - lastWholeAt_ >= kWholeFrameSeconds;
}

ChangeWatch::Plan ChangeWatch::PlanScreenFrame(platform::Screen& screen, const ScreenFrame& frame) {
    Plan plan;
    std::vector<platform::ClientArea> changed;
    bool told = screen.TakeChangedAreas(&changed);
    pending_ = frame;
    pendingFromScreen_ = true;
    pendingWhole_ = Whole(frame);
    // Until this frame is published, the next one starts over.
    wholeNext_ = true;
    // Told damage: the encoder need not fingerprint a whole frame either.
    plan.damage.known = told;
    if (pendingWhole_) {
        plan.damage.whole = true;
        return plan;
    }
    if (!told) return plan;  // every row compared with the last frame's
    std::vector<platform::RowSpan>& damaged = plan.damage.damaged;
    for (const platform::ClientArea& area : changed) AddRowsOf(area, frame.area, &damaged);
    // The caption was drawn over the last copy and is drawn again.
    AddSpan(lastCaption_, &damaged);
    AddSpan(frame.caption, &damaged);
    // Covers paint the frame's memory: where they moved, both places change.
    if (!SameAreas(frame.covers, lastCovers_)) {
        for (const platform::ClientArea& cover : lastCovers_) AddRowsOf(cover, frame.area, &damaged);
        for (const platform::ClientArea& cover : frame.covers) AddRowsOf(cover, frame.area, &damaged);
    }
    damaged = Merged(damaged);
    // Two rows a frame, far apart and moving on, so that every row is
    // looked at now and then whatever the report says.
    const int32_t height = std::max(frame.area.height, 1);
    int32_t first = static_cast<int32_t>((uint64_t(samples_++) * 7919u) % uint32_t(height));
    plan.damage.sampled = {{first, 1}, {(first + height / 2) % height, 1}};
    plan.copyRows = true;
    std::vector<platform::RowSpan> rows = damaged;
    rows.insert(rows.end(), plan.damage.sampled.begin(), plan.damage.sampled.end());
    plan.rows = Merged(rows);
    return plan;
}

FrameDamage ChangeWatch::PlanOtherFrame(platform::Screen& screen, int64_t now) {
    std::vector<platform::ClientArea> ignored;
    screen.TakeChangedAreas(&ignored);
    pending_ = ScreenFrame{};
    pending_.now = now;
    pendingFromScreen_ = false;
    pendingWhole_ = false;
    wholeNext_ = true;
    return FrameDamage{};  // every row compared with the last frame's
}

void ChangeWatch::Published(bool missedChange) {
    lastFromScreen_ = pendingFromScreen_;
    lastArea_ = pending_.area;
    lastCovers_ = pending_.covers;
    lastCaption_ = pending_.caption;
    lastCaptionPlace_ = pending_.captionPlace;
    lastFrameAt_ = pending_.now;
    if (pendingWhole_) lastWholeAt_ = pending_.now;
    // A change the report did not tell of: others may be missing too.
    wholeNext_ = missedChange;
}

void ChangeWatch::Reset() {
    wholeNext_ = true;
    lastFromScreen_ = false;
    lastCovers_.clear();
    lastCaption_ = {};
}

}  // namespace grab
