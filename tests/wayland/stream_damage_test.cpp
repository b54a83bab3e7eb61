// The cast's damage gathered between copies: every buffer's, dropped ones
// too, nothing from buffers that wait behind a held frame, "unknown" where a
// buffer told nothing or the visible part moved, mapped into what a copy shows.
#include <gtest/gtest.h>

#include <spa/buffer/buffer.h>
#include <spa/buffer/meta.h>

#include <string>
#include <vector>

#include "platform/wayland/stream_damage.h"

namespace {

using platform::ClientArea;
using platform::wayland::BufferDamage;
using platform::wayland::DamageOfBuffer;
using platform::wayland::FrameRegion;
using platform::wayland::StreamDamage;

std::string Text(const std::vector<ClientArea>& areas) {
    std::string text;
    for (const ClientArea& a : areas)
        text += std::to_string(a.x) + "," + std::to_string(a.y) + " " + std::to_string(a.width) + "x" +
                std::to_string(a.height) + ";";
    return text;
}

BufferDamage Told(std::vector<FrameRegion> areas) { return BufferDamage{true, std::move(areas)}; }
const BufferDamage kNothingTold{};

constexpr FrameRegion kWhole{0, 0, 1280, 720};

// What happens to the stream before the last Take, whose result is checked.
struct Step {
    enum Kind { Arrive, Wait, WaitingTaken, Take, Forget } kind;
    BufferDamage damage;
    FrameRegion visible = kWhole;
};

struct Case {
    const char* name;
    std::vector<Step> steps;
    FrameRegion visible;  // of the checked Take
    bool known;
    std::string areas;
};

const Step kTaken{Step::Take, {}};

TEST(StreamDamage, GathersEveryBufferSinceTheLastCopy) {
    const Case cases[] = {
        {"the first copy knows nothing", {Step{Step::Arrive, Told({{0, 0, 10, 10}})}}, kWhole, false, ""},
        {"nothing arrived since the last copy", {kTaken}, kWhole, true, ""},
        {"two buffers, the first dropped unseen",
         {kTaken, Step{Step::Arrive, Told({{10, 20, 30, 40}})}, Step{Step::Arrive, Told({{500, 600, 5, 5}, {0, 0, 1, 1}})}},
         kWhole, true, "10,20 30x40;500,600 5x5;0,0 1x1;"},
        {"what the last copy took is not told again",
         {kTaken, Step{Step::Arrive, Told({{10, 20, 30, 40}})}, kTaken, Step{Step::Arrive, Told({{1, 2, 3, 4}})}},
         kWhole, true, "1,2 3x4;"},
        {"a buffer without damage among them",
         {kTaken, Step{Step::Arrive, Told({{10, 20, 30, 40}})}, Step{Step::Arrive, kNothingTold},
          Step{Step::Arrive, Told({{1, 2, 3, 4}})}},
         kWhole, false, ""},
        {"known again after the copy that followed it",
         {kTaken, Step{Step::Arrive, kNothingTold}, kTaken, Step{Step::Arrive, Told({{1, 2, 3, 4}})}},
         kWhole, true, "1,2 3x4;"},
        {"buffers waiting behind the held frame belong to the next copy",
         {kTaken, Step{Step::Arrive, Told({{1, 2, 3, 4}})}, Step{Step::Wait, Told({{50, 60, 7, 8}})},
          Step{Step::Wait, kNothingTold}},
         kWhole, true, "1,2 3x4;"},
        {"and are told by it once they are held",
         {kTaken, Step{Step::Wait, Told({{50, 60, 7, 8}})}, kTaken, Step{Step::WaitingTaken, {}},
          Step{Step::Arrive, Told({{1, 2, 3, 4}})}},
         kWhole, true, "50,60 7x8;1,2 3x4;"},
        {"a waiting buffer without damage makes its copy unknown",
         {kTaken, Step{Step::Wait, kNothingTold}, kTaken, Step{Step::WaitingTaken, {}}}, kWhole, false, ""},
        {"a new format", {kTaken, Step{Step::Arrive, Told({{1, 2, 3, 4}})}, Step{Step::Forget, {}}}, kWhole, false, ""},
        {"mapped into the visible part, clipped, outside left out",
         {Step{Step::Take, {}, {100, 50, 400, 300}}, Step{Step::Arrive, Told({{90, 40, 20, 20}, {600, 60, 10, 10},
                                                                              {490, 340, 50, 50}, {200, 100, 8, 9}})}},
         {100, 50, 400, 300}, true, "0,0 10x10;390,290 10x10;100,50 8x9;"},
        {"the visible part moved: every pixel of the copy moved",
         {Step{Step::Take, {}, {100, 50, 400, 300}}, Step{Step::Arrive, Told({{200, 100, 8, 9}})}},
         {101, 50, 400, 300}, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StreamDamage damage;
        std::vector<ClientArea> ignored;
        for (const Step& step : c.steps) {
            switch (step.kind) {
                case Step::Arrive: damage.Arrived(step.damage, false); break;
                case Step::Wait: damage.Arrived(step.damage, true); break;
                case Step::WaitingTaken: damage.WaitingTaken(); break;
                case Step::Take: damage.Take(step.visible, &ignored); break;
                case Step::Forget: damage.Forget(); break;
            }
        }
        std::vector<ClientArea> areas;
        EXPECT_EQ(damage.Take(c.visible, &areas), c.known);
        EXPECT_EQ(Text(areas), c.areas);
    }
}

TEST(StreamDamage, ManyRectanglesBecomeTheOneHoldingThemAll) {
    StreamDamage damage;
    std::vector<ClientArea> areas;
    damage.Take(kWhole, &areas);
    for (int i = 0; i < 200; ++i) damage.Arrived(Told({{i * 5, 100 + i, 2, 2}}), false);
    ASSERT_TRUE(damage.Take(kWhole, &areas));
    EXPECT_LE(areas.size(), StreamDamage::kMostAreas);
    for (int i = 0; i < 200; ++i) {
        bool held = false;
        for (const ClientArea& a : areas)
            held = held || (a.x <= i * 5 && a.y <= 100 + i && a.x + a.width >= i * 5 + 2 && a.y + a.height >= 102 + i);
        EXPECT_TRUE(held) << i;
    }
}

// The meta as a buffer carries it: regions up to the first empty one.
TEST(StreamDamage, ReadsTheBuffersDamageMeta) {
    struct MetaCase {
        const char* name;
        bool withMeta;
        std::vector<spa_meta_region> regions;
        bool known;
        size_t count;
    };
    const spa_meta_region a{{{10, 20}, {30, 40}}}, b{{{-5, 0}, {1280, 16}}}, empty{{{0, 0}, {0, 0}}};
    const MetaCase cases[] = {
        {"no damage meta", false, {}, false, 0},
        {"two regions, then the end", true, {a, b, empty, a}, true, 2},
        {"the array full", true, {a, b}, true, 2},
        {"room made, none filled", true, {empty, empty}, false, 0},
    };
    for (const MetaCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<spa_meta_region> regions = c.regions;
        spa_meta meta{};
        meta.type = SPA_META_VideoDamage;
        meta.size = static_cast<uint32_t>(regions.size() * sizeof(spa_meta_region));
        meta.data = regions.data();
        spa_meta header{};
        header.type = SPA_META_Header;
        spa_meta metas[2] = {header, meta};
        spa_buffer buffer{};
        buffer.n_metas = c.withMeta ? 2 : 1;
        buffer.metas = metas;
        BufferDamage damage = DamageOfBuffer(&buffer);
        EXPECT_EQ(damage.known, c.known);
        ASSERT_EQ(damage.areas.size(), c.count);
        if (c.count == 2) {
            EXPECT_TRUE((damage.areas[0] == FrameRegion{10, 20, 30, 40}));
            EXPECT_TRUE((damage.areas[1] == FrameRegion{-5, 0, 1280, 16}));
        }
    }
}

}  // namespace
