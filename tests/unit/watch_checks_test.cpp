// Watching's decisions from plain values: a picture of one colour at every
// depth, the fingerprint that tells a changed picture, the caption and
// stamp left out, the run of what the screen shows on a clock the test
// sets, and the watching values of the settings file.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

#include "grab/capture.h"
#include "grab/frame_look.h"
#include "grab/screen_watch.h"
#include "publish/ping_address.h"
#include "settings/watch_settings.h"
#include "webpage/status_file.h"
#include "tests/fakes/fake_registry.h"
#include "tests/fakes/fake_screen.h"
#include "tests/fakes/fakes.h"

namespace {

using grab::FrameLook;
using grab::LookAt;
using grab::LookRequest;
using grab::ScreenShows;
using platform::BitmapDescription;
using platform::MemoryBitmap;

const LookRequest kBoth{true, true};

struct Rgb {
    int r, g, b;
};

// A frame of `bits` per pixel whose pixel (x, y) is `colour(x, y)`; rows
// padded to `stride` bytes with `fill` after the picture.
class Frame {
public:
    Frame(int bits, int width, int height, int padding = 0)
        : width_(width), height_(height), bits_(bits) {
        d_.bmWidth = width;
        d_.bmHeight = height;
        d_.bmBitsPixel = static_cast<uint16_t>(bits);
        d_.bmWidthBytes = (width * bits / 8 + 1) / 2 * 2 + padding;
        if (bits == 16) d_.redMask = 0xf800, d_.greenMask = 0x07e0, d_.blueMask = 0x001f;  // 5-6-5
        // A grey ramp palette: entry i is (i, i, i).
        for (int i = 0; i < 256; ++i) palette_[i] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
        bytes_.assign(static_cast<size_t>(d_.bmWidthBytes) * height, 0);
    }
    void Paint(const std::function<Rgb(int, int)>& colour) {
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) Put(x, y, colour(x, y));
    }
    void Put(int x, int y, Rgb c) {
        uint8_t* p = &bytes_[static_cast<size_t>(y) * d_.bmWidthBytes + static_cast<size_t>(x) * bits_ / 8];
        switch (bits_) {
            case 8: p[0] = static_cast<uint8_t>(c.g); break;  // grey palette
            case 16: {
                uint16_t w = static_cast<uint16_t>((c.r >> 3) << 11 | (c.g >> 2) << 5 | (c.b >> 3));
                p[0] = static_cast<uint8_t>(w), p[1] = static_cast<uint8_t>(w >> 8);
                break;
            }
            default: p[0] = static_cast<uint8_t>(c.b), p[1] = static_cast<uint8_t>(c.g), p[2] = static_cast<uint8_t>(c.r);
        }
    }
    void FillPadding(uint8_t value) {
        const size_t picture = static_cast<size_t>(width_) * bits_ / 8;
        for (int y = 0; y < height_; ++y)
            std::memset(&bytes_[static_cast<size_t>(y) * d_.bmWidthBytes + picture], value, d_.bmWidthBytes - picture);
    }
    FrameLook Look(const LookRequest& request = kBoth) const {
        MemoryBitmap bitmap(d_, bytes_);
        return LookAt(bitmap, palette_, request);
    }

private:
    int width_, height_, bits_;
    BitmapDescription d_;
    platform::Palette palette_;
    std::vector<uint8_t> bytes_;
};

// Grey levels so the 8-bit grey palette holds them exactly.
Rgb Grey(int level) { return {level, level, level}; }

TEST(FrameLook, OneColourWithinEightLevelsIsBlankAtEveryDepth) {
    // Whole pixel counts of a 200 x 100 frame: 0.5 % of 20,000 is 100.
    struct Case {
        const char* name;
        int offPixels;     // pixels far from the colour
        int noise;         // every other pixel this many levels off
        bool blank;
    } cases[] = {
        {"one colour", 0, 0, true},
        {"within 8 levels", 0, 8, true},
        {"99.5 % exactly", 100, 0, true},
        {"one pixel more is not", 101, 0, false},
        {"noise beyond 8 levels", 0, 24, false},
    };
    for (int bits : {8, 16, 24, 32}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(bits) + " bits: " + c.name);
            Frame f(bits, 200, 100);
            // Steps of 8 survive 5- and 6-bit channels; noise of 8 does too.
            f.Paint([&](int x, int y) { return (x + y) % 2 && c.noise ? Grey(96 + c.noise) : Grey(96); });
            for (int i = 0; i < c.offPixels; ++i) f.Put((i * 37) % 200, (i * 53) % 100, Grey(240));
            FrameLook look = f.Look();
            EXPECT_TRUE(look.blankLooked);
            EXPECT_EQ(look.blank, c.blank);
        }
    }
}

TEST(FrameLook, AScreenWithContentIsNotBlankAndOnlyWhatIsAskedIsLooked) {
    Frame f(32, 320, 200);
    std::mt19937 random(7);
    f.Paint([&](int, int) { return Rgb{int(random() % 256), int(random() % 256), int(random() % 256)}; });
    EXPECT_FALSE(f.Look().blank);
    FrameLook none = f.Look(LookRequest{});
    EXPECT_FALSE(none.blankLooked);
    EXPECT_FALSE(none.fingerprinted);
    FrameLook hashOnly = f.Look(LookRequest{false, true});
    EXPECT_FALSE(hashOnly.blankLooked);
    EXPECT_TRUE(hashOnly.fingerprinted);
}

TEST(FrameLook, TheFingerprintChangesWithAnyPixelAndNotWithRowPadding) {
    for (int bits : {8, 16, 24, 32}) {
        SCOPED_TRACE(std::to_string(bits) + " bits");
        Frame a(bits, 641, 37, 6);
        a.Paint([](int x, int y) { return Grey((x * 3 + y) % 200); });
        const uint64_t first = a.Look().fingerprint;
        EXPECT_EQ(a.Look().fingerprint, first) << "the same picture";
        a.FillPadding(0xAB);
        EXPECT_EQ(a.Look().fingerprint, first) << "the bytes after a row's picture are no picture";
        a.Put(640, 36, Grey(250));
        EXPECT_NE(a.Look().fingerprint, first) << "the last pixel of the last row";
        Frame smaller(bits, 640, 37, 6);
        smaller.Paint([](int x, int y) { return Grey((x * 3 + y) % 200); });
        EXPECT_NE(smaller.Look().fingerprint, first) << "another size";
    }
}

// A bitmap that holds no rows of its own: the look reads a copy.
class CopyOnlyBitmap : public platform::Bitmap {
public:
    explicit CopyOnlyBitmap(const MemoryBitmap& source) : source_(source) {}
    BitmapDescription Describe() const override { return source_.Describe(); }
    void GetBitmapBits(uint8_t* buffer, size_t size) const override { source_.GetBitmapBits(buffer, size); }

private:
    const MemoryBitmap& source_;
};

TEST(FrameLook, ABitmapWithoutRowsIsLookedAtThroughACopy) {
    BitmapDescription d;
    d.bmWidth = 64, d.bmHeight = 16, d.bmBitsPixel = 32, d.bmWidthBytes = 256;
    MemoryBitmap black(d);
    platform::Palette palette{};
    FrameLook direct = LookAt(black, palette, kBoth);
    FrameLook copied = LookAt(CopyOnlyBitmap(black), palette, kBoth);
    EXPECT_TRUE(copied.blank);
    EXPECT_EQ(copied.fingerprint, direct.fingerprint);
}

TEST(FrameLook, TheCaptionAndStampAreLeftOutOfBoth) {
    fakes::FakeScreen screen(160, 120);
    screen.Fill(0x000000);
    fakes::FakeClock clock;
    grab::CaptureInputs inputs;
    inputs.grabForeground = false;
    inputs.addText = true;
    inputs.captionText = "Reception desk";
    inputs.addDateStamp = true;
    inputs.look = kBoth;
    platform::Palette palette{};
    grab::CapturedFrame first, second;
    ASSERT_EQ(grab::CaptureFrame(screen, clock, inputs, first, palette), 0);
    clock.now += 61;  // another stamp
    ASSERT_EQ(grab::CaptureFrame(screen, clock, inputs, second, palette), 0);
    ASSERT_FALSE(screen.drawn.empty()) << "the caption and stamp are on the picture";
    EXPECT_TRUE(first.look.blank);
    EXPECT_EQ(first.look.fingerprint, second.look.fingerprint);
    screen.pixels[4 * (160 * 100 + 10) + 1] = 0x80;  // one pixel of the screen
    grab::CapturedFrame third;
    ASSERT_EQ(grab::CaptureFrame(screen, clock, inputs, third, palette), 0);
    EXPECT_NE(third.look.fingerprint, first.look.fingerprint);
    // Not asked: nothing looked at.
    inputs.look = LookRequest{};
    grab::CapturedFrame plain;
    ASSERT_EQ(grab::CaptureFrame(screen, clock, inputs, plain, palette), 0);
    EXPECT_FALSE(plain.look.blankLooked || plain.look.fingerprinted);
}

FrameLook Look(bool blank, uint64_t fingerprint) {
    FrameLook l;
    l.blankLooked = l.fingerprinted = true;
    l.blank = blank;
    l.fingerprint = fingerprint;
    return l;
}

TEST(ScreenWatch, RunsOfBlankUnchangedPausedAndShownOnTheTestsClock) {
    grab::WatchRules rules;
    rules.blank = true;
    rules.unchangedSeconds = 120;
    struct Step {
        int64_t at;
        bool blank;
        uint64_t fingerprint;
        bool paused;
        ScreenShows shows;
        int64_t since;
        bool changed;
        int64_t unchangedSeconds;
    } steps[] = {
        {0, false, 1, false, ScreenShows::Shown, 0, false, 0},
        {60, false, 1, false, ScreenShows::Shown, 0, false, 60},
        {119, false, 1, false, ScreenShows::Shown, 0, false, 119},
        {120, false, 1, false, ScreenShows::Unchanged, 0, true, 120},    // the same picture since 0
        {180, false, 1, false, ScreenShows::Unchanged, 0, false, 180},
        {185, false, 2, false, ScreenShows::Shown, 185, true, 0},        // it changed
        {190, true, 3, false, ScreenShows::Blank, 190, true, 0},
        {400, true, 3, false, ScreenShows::Blank, 190, false, 210},      // blank wins over unchanged
        {405, false, 4, true, ScreenShows::Paused, 405, true, 0},        // the paused frame
        {410, false, 4, false, ScreenShows::Shown, 410, true, 0},        // known afresh after a pause
        {529, false, 4, false, ScreenShows::Shown, 410, false, 119},
        {530, false, 4, false, ScreenShows::Unchanged, 410, true, 120},
    };
    grab::ScreenWatch watch;
    for (const Step& s : steps) {
        SCOPED_TRACE("at " + std::to_string(s.at));
        EXPECT_EQ(watch.Observe(Look(s.blank, s.fingerprint), s.paused, s.at, rules), s.changed);
        EXPECT_EQ(watch.shows(), s.shows);
        EXPECT_EQ(watch.since(), s.since);
        EXPECT_EQ(watch.UnchangedSeconds(s.at), s.unchangedSeconds);
        EXPECT_EQ(watch.warning(), s.shows == ScreenShows::Blank || s.shows == ScreenShows::Unchanged);
    }
    watch.Reset();
    EXPECT_EQ(watch.shows(), ScreenShows::Shown);
    EXPECT_EQ(watch.UnchangedSeconds(1000), 0);
}

TEST(ScreenWatch, WithTheWarningsOffOnlyTheFactsAreKept) {
    grab::WatchRules off;
    grab::ScreenWatch watch;
    EXPECT_FALSE(watch.Observe(Look(true, 9), false, 0, off));
    EXPECT_FALSE(watch.Observe(Look(true, 9), false, 10000, off));
    EXPECT_EQ(watch.shows(), ScreenShows::Shown);
    EXPECT_TRUE(watch.lastBlank());
    EXPECT_EQ(watch.UnchangedSeconds(10000), 10000);
    // What the frames are looked at for follows the rules and the metrics file.
    EXPECT_FALSE(off.Request(false).Any());
    EXPECT_TRUE(off.Request(true).blank && off.Request(true).fingerprint);
    grab::WatchRules blankOnly;
    blankOnly.blank = true;
    EXPECT_TRUE(blankOnly.Request(false).blank);
    EXPECT_FALSE(blankOnly.Request(false).fingerprint);
}

TEST(WatchSettings, RoundTripMissingMeansOffAndDamagedValuesAreLeftAlone) {
    fakes::FakeRegistry registry;
    platform::HKEY root = 0, key = 0;
    uint32_t disposition = 0;
    ASSERT_EQ(registry.RegOpenKeyExA(platform::HKEY_USERS, nullptr, &root), 0);
    ASSERT_EQ(registry.RegCreateKeyExA(root, "Software\\.1k4r3", &key, &disposition), 0);
    settings::WatchSettings loaded;
    EXPECT_FALSE(settings::LoadWatchSettings(registry, key, loaded));
    EXPECT_EQ(loaded, settings::WatchSettings{});
    EXPECT_FALSE(loaded.Any());
    const settings::WatchSettings set{1, 15, "https://kuma.example/api/push/Ab3?status=up&msg=OK&ping=",
                                      "/var/lib/prometheus/node-exporter/quorvane.prom"};
    ASSERT_TRUE(settings::SaveWatchSettings(registry, key, set));
    EXPECT_TRUE(settings::LoadWatchSettings(registry, key, loaded));
    EXPECT_EQ(loaded, set);
    // A value of the wrong size or out of range keeps what was there.
    const uint8_t two[2] = {1, 0};
    const uint8_t minusOne[4] = {0xff, 0xff, 0xff, 0xff};
    const uint8_t tooLong[4] = {0x00, 0x00, 0x01, 0x00};  // 65536 minutes
    const uint8_t blankTwo[4] = {2, 0, 0, 0};
    registry.RegSetValueExA(key, "Warn when blank", platform::REG_BINARY, blankTwo, 4);
    for (const uint8_t* bad : {two, minusOne, tooLong}) {
        registry.RegSetValueExA(key, "Warn when unchanged", platform::REG_BINARY, bad, bad == two ? 2 : 4);
        settings::WatchSettings again = set;
        settings::LoadWatchSettings(registry, key, again);
        EXPECT_EQ(again.unchangedMinutes, 15);
        EXPECT_EQ(again.warnWhenBlank, 1);
    }
}

}  // namespace

namespace {

TEST(PingAddress, HostileAddressesAreRefusedWithoutQuotingThem) {
    const struct {
        const char* name;
        std::string address;
        const char* says;
    } refused[] = {
        {"empty", "", "empty"},
        {"CR LF", "https://hc-ping.com/uuid\r\nX-Evil: 1", "control character"},
        {"a tab", "https://hc-ping.com/uu\tid", "control character"},
        {"a blank", "https://hc-ping.com/uu id", "blank"},
        {"encoded CR LF", "https://hc-ping.com/uuid%0D%0AX-Evil:%201", "encoded control"},
        {"encoded NUL", "https://hc-ping.com/uuid?x=%00", "encoded control"},
        {"file://", "file:///etc/passwd", "only https:// and http://"},
        {"ftp://", "ftp://cam:s3cret@example.net/", "only https:// and http://"},
        {"no scheme", "hc-ping.com/uuid", "only https:// and http://"},
        {"10 KB", "https://hc-ping.com/" + std::string(10 * 1024, 'a'), "longer than 2048"},
        {"not UTF-8", "https://hc-ping.com/\xff\xfe", "UTF-8"},
        {"no server", "https:///uuid", "server's name"},
        {"a port too big", "https://cam:s3cret@kuma.example:70000/api/push/x?status=up", "port"},
        {"a port with letters", "https://kuma.example:80a/", "port"},
        {"a server name with a quote", "https://ku\"ma.example/", "server's name"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        const publish::CheckedPing c = publish::CheckPingAddress(r.address);
        EXPECT_FALSE(c.ok);
        EXPECT_NE(c.error.find(r.says), std::string::npos) << c.error;
        EXPECT_EQ(c.error.find("s3cret"), std::string::npos);
        EXPECT_EQ(publish::ShownPingAddress(r.address).find("s3cret"), std::string::npos);
        EXPECT_LT(c.error.size(), 200u);
    }
    for (const char* fine : {"https://hc-ping.com/5a1f", "http://127.0.0.1:3001/api/push/Ab3?status=up&msg=OK&ping=",
                             "HTTPS://cam:s3cret@[::1]:8443/ping/x/", "https://hc-ping.com/5a1f#part"}) {
        SCOPED_TRACE(fine);
        EXPECT_TRUE(publish::CheckPingAddress(fine).ok) << publish::CheckPingAddress(fine).error;
    }
    EXPECT_EQ(publish::ShownPingAddress("https://cam:s3cret@kuma.example/api/push/x?status=up&pw=a:b@c"),
              "https://cam@kuma.example/api/push/x?status=up&pw=a:b@c");
    EXPECT_EQ(publish::ShownPingAddress("https://cam:s3cret@kuma.example/x\r\n"), "https://…");
}

TEST(PingAddress, TheFailureFormOfEachKind) {
    const struct {
        const char* address;
        const char* reason;
        const char* failure;
    } forms[] = {
        // Uptime Kuma: its status and msg replaced, the rest kept in its order.
        {"https://kuma.example/api/push/Ab3?status=up&msg=OK&ping=", "The screen is blank",
         "https://kuma.example/api/push/Ab3?status=down&msg=The%20screen%20is%20blank&ping="},
        {"https://kuma.example/api/push/Ab3?msg=OK&status=up", "x", "https://kuma.example/api/push/Ab3?status=down&msg=x"},
        {"https://kuma.example/api/push/Ab3?status=", "a&b=c", "https://kuma.example/api/push/Ab3?status=down&msg=a%26b%3Dc"},
        // healthchecks.io and its clones: "/fail" after the path.
        {"https://hc-ping.com/5a1f", "x", "https://hc-ping.com/5a1f/fail"},
        {"https://hc-ping.com/5a1f/", "x", "https://hc-ping.com/5a1f/fail"},
        {"https://hc.example:8000", "x", "https://hc.example:8000/fail"},
        {"https://hc.example/ping/5a1f?rid=7#top", "x", "https://hc.example/ping/5a1f/fail?rid=7"},
        {"https://hc.example/ping/5a1f?mystatus=up", "x", "https://hc.example/ping/5a1f/fail?mystatus=up"},
    };
    for (const auto& f : forms) {
        SCOPED_TRACE(f.address);
        EXPECT_EQ(publish::FailureAddress(f.address, f.reason), f.failure);
        EXPECT_TRUE(publish::CheckPingAddress(publish::FailureAddress(f.address, f.reason)).ok);
    }
    // A reason with line breaks and a long tail is one short line in the address.
    const std::string address = publish::FailureAddress("https://k.example/p?status=up",
                                                        "Cannot write\r\nthe image: " + std::string(500, 'x'));
    EXPECT_EQ(address.find_first_of("\r\n "), std::string::npos);
    EXPECT_TRUE(publish::CheckPingAddress(address).ok) << address;
    EXPECT_LT(address.size(), 700u);
}

TEST(StatusFileWatchFields, WrittenOnlyWhenWatchedAfterEveryOtherField) {
    webpage::PublishStatus p;
    p.state = webpage::PublishState::Grabbing;
    p.since = 1000000000;
    p.updated = 1000000003;
    p.intervalSeconds = 5;
    const std::string plain = webpage::ComposeStatusJson(p);
    EXPECT_EQ(plain.find("\"ok\""), std::string::npos);
    p.watched = true;
    p.ok = true;
    p.staleAfter = 1000000013;
    p.screen = "blank";
    p.screenSince = 1000000003;
    const std::string watched = webpage::ComposeStatusJson(p);
    EXPECT_EQ(watched.substr(0, plain.size() - 2), plain.substr(0, plain.size() - 2)) << "every field kept as it is";
    EXPECT_EQ(watched.substr(plain.size() - 2),
              ", \"ok\": true, \"stale_after\": \"2001-09-09T01:46:53Z\", \"screen\": \"blank\", "
              "\"screen_since\": \"2001-09-09T01:46:43Z\"}\n");
    p.staleAfter = 0;
    EXPECT_NE(webpage::ComposeStatusJson(p).find("\"stale_after\": null"), std::string::npos);
}

}  // namespace
