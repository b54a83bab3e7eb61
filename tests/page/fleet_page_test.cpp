// The page of all PCs in a real browser, over HTTP, with PC folders made
// here: the tiles show each PC's state from its status file, the filter and
// the count follow them, the grid fits a phone and a 4K screen, pictures
// out of view are not fetched, and 1,000 PCs are read a few at a time.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "chromium_session.h"
#include "child_process.h"
#include "http_server.h"
#include "tests/publish/jpeg_bytes.h"
#include "webpage/fleet_page.h"

namespace {

namespace fs = std::filesystem;

std::string IsoTime(time_t when) {
    char text[32];
    tm utc{};
    gmtime_r(&when, &utc);
    strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

void Write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

struct Pc {
    std::string name;
    std::string state;  // "" : the folder has no status file
    int secondsOld;
    int interval = 5;
    std::string screen = "";  // "": a PC that does not watch its screen
    int screenSinceSecondsOld = 0;
};

class FleetPage : public ::testing::Test {
protected:
    void Publish(const std::vector<Pc>& pcs) {
        std::vector<std::string> names;
        const std::string jpeg = publishtest::NoiseJpeg(64, 36, 7);
        for (const Pc& pc : pcs) {
            names.push_back(pc.name);
            fs::create_directories(root / pc.name);
            if (pc.state.empty()) continue;
            Write(root / pc.name / "Quorvane.jpg", jpeg);
            Write(root / pc.name / "Quorvane.html", "<!DOCTYPE html><title>" + pc.name + "</title>");
            WriteStatus(pc, jpeg.size());
        }
        Write(root / webpage::kFleetPageName, webpage::ComposeFleetPage(names));
    }
    // The status file and its script, as each PC writes them.
    void WriteStatus(const Pc& pc, size_t bytes) {
        const std::string json =
            "{\"state\": \"" + pc.state + "\", \"updated\": \"" + IsoTime(time(nullptr) - pc.secondsOld) +
            "\", \"interval\": " + std::to_string(pc.interval) + ", \"image\": \"Quorvane.jpg\", \"width\": 64, \"height\": 36, "
            "\"bytes\": " + std::to_string(bytes) + ", \"host\": \"" + pc.name + "\", \"version\": \"1\"" +
            (pc.screen.empty() ? std::string()
                               : ", \"ok\": " + std::string(pc.screen == "shown" ? "true" : "false") +
                                     ", \"screen\": \"" + pc.screen + "\", \"screen_since\": \"" +
                                     IsoTime(time(nullptr) - pc.screenSinceSecondsOld) + "\"") +
            extra[pc.name] + "}";
        Write(root / pc.name / webpage::kStatusScriptName, "quorvaneStatus(" + json + ");\n");
        Write(root / pc.name / webpage::kStatusFileName, json);
    }
    // The value of `expression` once it is not empty, or empty after `seconds`.
    std::string WaitFor(const std::string& expression, double seconds = 60) {
        double deadline = pagetest::Now() + seconds;
        std::string value;
        while ((value = browser.Evaluate(expression)).empty() && pagetest::Now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return value;
    }

    // More fields of a PC's status, ", \"name\": value", by PC.
    std::map<std::string, std::string> extra;
    fs::path root = fs::path(testing::TempDir()) / ("fleet-" + std::to_string(getpid()));
    void TearDown() override { fs::remove_all(root); }
    pagetest::ChromiumSession browser;
};

TEST(FleetPageValid, TheNuCheckerFindsNoError) {
    const std::string folder = pagetest::MakeTempFolder("quorvane-fleet-vnu-");
    const std::vector<std::vector<std::string>> sets = {{}, {"pc-1"}, {"lab-01", "lab_02", "LAB-3", "pc-10"}};
    std::string command = "java -jar '" QUORVANE_PAGE_NPM_DIR "/node_modules/vnu-jar/build/dist/vnu.jar' "
                          "--errors-only --format gnu";
    for (size_t i = 0; i < sets.size(); ++i) {
        const std::string file = folder + "/fleet" + std::to_string(i) + ".html";
        std::ofstream(file, std::ios::binary) << webpage::ComposeFleetPage(sets[i]);
        command += " '" + file + "'";
    }
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0) << out;
    EXPECT_EQ(out, "");
    fs::remove_all(folder);
}

// Tiles in view with their state and picture shown, as "name:class:loaded,...".
const char* kTiles =
    "Array.from(document.querySelectorAll('#grid li')).filter(l=>!l.hidden).map(l=>"
    "l.dataset.pc+':'+l.className+':'+(l.querySelector('img').naturalWidth>0?1:0)).join(',')";

TEST_F(FleetPage, TilesShowEachStateAndTheFilterAndCountFollow) {
    Publish({{"pc-live", "grabbing", 1},
             {"pc-old", "grabbing", 600},
             {"pc-stopped", "stopped", 30},
             {"pc-paused", "paused", 2},
             {"pc-failing", "failing", 3},
             {"pc-empty", "", 0}});
    pagetest::HttpServer server(root.string());
    ASSERT_NE(server.port(), 0);
    ASSERT_TRUE(browser.Open(server.Url("index.html"), 1280, 720));
    // Sorted by name; the folder with no status file is no PC.
    const std::string all = "pc-failing:failing:1,pc-live:live:1,pc-old:stale:1,pc-paused:paused:1,pc-stopped:stopped:1";
    EXPECT_EQ(WaitFor("(()=>{const t=" + std::string(kTiles) + ";return t==='" + all + "'?t:''})()"), all)
        << browser.Evaluate(kTiles);
    EXPECT_EQ(browser.Evaluate("document.getElementById('count').textContent"), "1 of 5 live");
    EXPECT_EQ(browser.Evaluate("document.querySelector('[data-pc=pc-old] .state').textContent"), "Not updated");
    EXPECT_EQ(browser.Evaluate("document.querySelector('[data-pc=pc-old] .age').textContent"), "10 min ago");
    // A click opens that PC's own page.
    EXPECT_EQ(browser.Evaluate("document.querySelector('[data-pc=pc-live] a').href"),
              server.Url("pc-live/Quorvane.html"));

    const struct {
        const char* filter;
        const char* shown;
    } filters[] = {{"stopped", "pc-stopped:stopped:1"}, {"stale", "pc-old:stale:1"}, {"live", "pc-live:live:1"},
                   {"all", all.c_str()}};
    for (const auto& f : filters) {
        browser.Evaluate(std::string("(()=>{const s=document.getElementById('filter');s.value='") + f.filter +
                         "';s.dispatchEvent(new Event('change'));return 'x'})()");
        EXPECT_EQ(browser.Evaluate(kTiles), f.shown) << f.filter;
    }
}

TEST_F(FleetPage, APcPublishingOneMonitorOrARegionSaysSoOnItsTile) {
    extra["pc-monitor"] = ", \"area\": {\"value\": \"monitor:DP-1\", \"monitor\": \"DP-1\", \"width\": 1920, "
                          "\"height\": 1080}";
    extra["pc-region"] = ", \"area\": {\"value\": \"region:0,0,640,480\", \"monitor\": \"\", \"width\": 640, "
                         "\"height\": 480}";
    extra["pc-gone"] = ", \"area\": {\"value\": \"monitor:DP-2\", \"monitor\": \"\", \"width\": 0, "
                       "\"height\": 0}";
    Publish({{"pc-monitor", "grabbing", 2}, {"pc-region", "grabbing", 2}, {"pc-gone", "paused", 2},
             {"pc-whole", "grabbing", 2}});
    pagetest::HttpServer server(root.string());
    ASSERT_NE(server.port(), 0);
    ASSERT_TRUE(browser.Open(server.Url("index.html"), 1280, 720));
    // The middle dot as '*': the browser's answer comes back as ASCII.
    auto area = [&](const char* pc) {
        return WaitFor(std::string("(()=>{const t=document.querySelector('[data-pc=") + pc +
                       "] .state');const e=document.querySelector('[data-pc=" + pc +
                       "] .area');return t&&t.textContent&&e?'['+e.textContent.split('\\u00b7').join('*')+']':''})()");
    };
    EXPECT_EQ(area("pc-monitor"), "[DP-1 * 1920x1080]");
    EXPECT_EQ(area("pc-region"), "[Region * 640x480]");
    EXPECT_EQ(area("pc-gone"), "[DP-2 not connected]");
    EXPECT_EQ(area("pc-whole"), "[]") << "the whole screen needs no words";
}

TEST_F(FleetPage, APcOutsideItsPublishingHoursSaysWhenItIsBack) {
    const time_t back = time(nullptr) + 3 * 86400;
    extra["pc-closed"] = ", \"reason\": \"hours\", \"back\": \"" + IsoTime(back) + "\"";
    Publish({{"pc-closed", "paused", 2}, {"pc-locked", "paused", 2}});
    pagetest::HttpServer server(root.string());
    ASSERT_NE(server.port(), 0);
    ASSERT_TRUE(browser.Open(server.Url("index.html"), 1280, 720));
    tm local{};
    localtime_r(&back, &local);
    char when[32];
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    snprintf(when, sizeof when, "%s %02d:%02d", days[local.tm_wday], local.tm_hour, local.tm_min);
    const std::string want = std::string("Outside publishing hours, back at ") + when;
    EXPECT_EQ(WaitFor("(()=>{const e=document.querySelector('[data-pc=pc-closed] .state');"
                      "return e&&e.textContent.startsWith('Outside')?e.textContent:''})()"),
              want);
    EXPECT_EQ(WaitFor("(()=>{const e=document.querySelector('[data-pc=pc-locked] .state');"
                      "return e?e.textContent:''})()"),
              "Paused");
}

TEST_F(FleetPage, TheGridFitsAPhoneAndA4kScreen) {
    std::vector<Pc> pcs;
    for (int i = 0; i < 40; ++i) pcs.push_back({"pc-" + std::to_string(100 + i), "grabbing", 1});
    Publish(pcs);
    pagetest::HttpServer server(root.string());
    ASSERT_NE(server.port(), 0);
    const struct {
        int width, height, minColumns, maxColumns;
    } sizes[] = {{390, 844, 2, 2}, {3840, 2160, 10, 16}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
        pagetest::ChromiumSession sized;
        ASSERT_TRUE(sized.Open(server.Url("index.html"), s.width, s.height));
        std::string layout;
        double deadline = pagetest::Now() + 60;
        // Columns: the tiles on the first row; no sideways scrolling.
        const char* measure =
            "(()=>{const l=[...document.querySelectorAll('#grid li')];if(l.length<40||!l[0].querySelector('img')"
            "||!l[0].querySelector('img').naturalWidth)return '';const top=l[0].getBoundingClientRect().top;"
            "return l.filter(x=>x.getBoundingClientRect().top===top).length+' '+"
            "(document.documentElement.scrollWidth-innerWidth)+' '+Math.round(l[0].getBoundingClientRect().width)})()";
        while ((layout = sized.Evaluate(measure)).empty() && pagetest::Now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        int columns = 0, overflow = -1, tileWidth = 0;
        ASSERT_EQ(std::sscanf(layout.c_str(), "%d %d %d", &columns, &overflow, &tileWidth), 3) << layout;
        EXPECT_GE(columns, s.minColumns);
        EXPECT_LE(columns, s.maxColumns);
        EXPECT_LE(overflow, 0);
        // Tiles big enough to tell what a screen shows.
        EXPECT_GE(tileWidth, 150);
    }
}

TEST_F(FleetPage, AThousandPcsAreReadAFewAtATimeAndOnlyPicturesInViewLoad) {
    std::vector<Pc> pcs;
    char name[16];
    for (int i = 0; i < 1000; ++i) {
        std::snprintf(name, sizeof name, "pc-%04d", i);
        // Live for as long as the test may take.
        pcs.push_back({name, i % 100 == 0 ? "stopped" : "grabbing", 1, 3600});
    }
    Publish(pcs);
    // Well under what a phone should load before the pictures.
    EXPECT_LT(fs::file_size(root / webpage::kFleetPageName), 100u * 1024);
    pagetest::HttpServer server(root.string());
    ASSERT_NE(server.port(), 0);
    // Counts the status reads in flight at the most.
    const char* watch =
        "window.__most=0;window.__now=0;const f=window.fetch;window.fetch=function(){__now++;"
        "__most=Math.max(__most,__now);return f.apply(this,arguments).finally(()=>__now--)};";
    ASSERT_TRUE(browser.Open(server.Url("index.html"), 1280, 720, watch));
    EXPECT_EQ(WaitFor("(()=>{const t=document.getElementById('count').textContent;"
                      "return t==='990 of 1000 live'?t:''})()",
                      120),
              "990 of 1000 live")
        << browser.Evaluate("document.getElementById('count').textContent");
    const std::string mostText = browser.Evaluate("String(window.__most)");
    ASSERT_NE(mostText, "undefined") << "the watch did not run before the page";
    const int most = std::atoi(mostText.c_str());
    EXPECT_GE(most, 2);
    EXPECT_LE(most, 8);
    // Pictures: the tiles in view (and a little beyond), not a thousand.
    const int inView = std::atoi(browser.Evaluate(
        "String([...document.querySelectorAll('#grid li')].filter(l=>{const r=l.getBoundingClientRect();"
        "return r.bottom>0&&r.top<innerHeight}).length)").c_str());
    const int fetched = std::atoi(browser.Evaluate("String(document.querySelectorAll('#grid img[src]').length)").c_str());
    EXPECT_GT(inView, 0);
    EXPECT_GE(fetched, inView);
    EXPECT_LE(fetched, 3 * inView);
    // Scrolled to the end, the last tiles' pictures come.
    browser.Evaluate("(()=>{scrollTo(0,document.body.scrollHeight);return 'x'})()");
    EXPECT_EQ(WaitFor("(()=>{const i=document.querySelector('[data-pc=pc-0999] img');"
                      "return i.naturalWidth>0?'shown':''})()"),
              "shown");
}

// Counts the status reads the page makes, by fetch and by script.
const char* kCountReads =
    "window.__reads=0;const f=window.fetch;window.fetch=function(u){if(String(u).includes('Quorvane.json'))__reads++;"
    "return f.apply(this,arguments)};new MutationObserver(m=>m.forEach(r=>r.addedNodes.forEach(n=>{"
    "if(n.tagName==='SCRIPT'&&String(n.src).includes('Quorvane.js'))__reads++})))"
    ".observe(document,{childList:true,subtree:true});";

// The reads in `seconds` from now.
int ReadsIn(pagetest::ChromiumSession& browser, double seconds) {
    const int before = std::atoi(browser.Evaluate("String(window.__reads)").c_str());
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    return std::atoi(browser.Evaluate("String(window.__reads)").c_str()) - before;
}

// Opened from disk, as on a shared network folder, the page reads each
// PC's status script; a PC whose status cannot be read is tried again at
// the next round, never faster.
TEST_F(FleetPage, FromDiskEachPcsStatusScriptIsRead) {
    Publish({{"pc-live", "grabbing", 1, 3600}, {"pc-stopped", "stopped", 30}, {"pc-empty", "", 0}});
    // A folder the page lists that holds no status at all.
    Write(root / webpage::kFleetPageName, webpage::ComposeFleetPage({"pc-live", "pc-stopped", "pc-empty", "pc-none"}));
    ASSERT_TRUE(browser.Open("file://" + (root / webpage::kFleetPageName).string(), 1280, 720, kCountReads));
    // Folders without a status script are no PC, as over HTTP.
    const std::string tiles = "pc-live:live:1,pc-stopped:stopped:1";
    EXPECT_EQ(WaitFor("(()=>{const t=" + std::string(kTiles) + ";return t==='" + tiles + "'?t:''})()"), tiles)
        << browser.Evaluate(kTiles);
    EXPECT_EQ(browser.Evaluate("document.getElementById('count').textContent"), "1 of 2 live");
    EXPECT_EQ(browser.Evaluate("document.querySelector('[data-pc=pc-live] a').href"),
              "file://" + (root / "pc-live" / "Quorvane.html").string());
    // Four tiles in view, each read every 5 s at the most: two failing ones too.
    EXPECT_LE(ReadsIn(browser, 6), 4 * 3);
}

// Over HTTP: a PC whose status file is refused (403, 404) or unreadable for
// now is read again at the next round, and shown once it is there.
TEST_F(FleetPage, AStatusRefusedNowIsReadAgainNextRound) {
    Publish({{"pc-live", "grabbing", 1, 3600}, {"pc-late", "", 0}, {"pc-broken", "", 0}});
    Write(root / "pc-broken" / webpage::kStatusFileName, "{\"state\": ");
    pagetest::HttpServer server(root.string());
    ASSERT_NE(server.port(), 0);
    ASSERT_TRUE(browser.Open(server.Url("index.html"), 1280, 720, kCountReads));
    const std::string first = "pc-broken:unknown:0,pc-live:live:1";
    EXPECT_EQ(WaitFor("(()=>{const t=" + std::string(kTiles) + ";return t==='" + first + "'?t:''})()"), first)
        << browser.Evaluate(kTiles);
    // The 404 and the broken file cost a read a round, not a read a moment.
    EXPECT_LE(ReadsIn(browser, 6), 3 * 3);
    Write(root / "pc-late" / "Quorvane.jpg", publishtest::NoiseJpeg(64, 36, 7));
    WriteStatus({"pc-late", "grabbing", 1, 3600}, 0);
    const std::string later = "pc-broken:unknown:0,pc-late:live:1,pc-live:live:1";
    EXPECT_EQ(WaitFor("(()=>{const t=" + std::string(kTiles) + ";return t==='" + later + "'?t:''})()", 30), later)
        << browser.Evaluate(kTiles);
}

}  // namespace

namespace {

TEST_F(FleetPage, BlankAndUnchangedPcsAreMarkedCountedAsNeedingALookAndFiltered) {
    Publish({{"pc-blank", "grabbing", 1, 5, "blank", 300},
             {"pc-fine", "grabbing", 1, 5, "shown", 3000},
             {"pc-frozen", "grabbing", 2, 5, "unchanged", 2400},
             {"pc-late", "grabbing", 600, 5, "blank", 900},
             {"pc-plain", "grabbing", 1},
             {"pc-stopped", "stopped", 30, 5, "shown", 30}});
    pagetest::HttpServer server(root.string());
    ASSERT_NE(server.port(), 0);
    ASSERT_TRUE(browser.Open(server.Url("index.html"), 1280, 720));
    // A late picture is late first, whatever its screen was.
    const std::string all = "pc-blank:blank:1,pc-fine:live:1,pc-frozen:unchanged:1,pc-late:stale:1,pc-plain:live:1,"
                            "pc-stopped:stopped:1";
    EXPECT_EQ(WaitFor("(()=>{const t=" + std::string(kTiles) + ";return t==='" + all + "'?t:''})()"), all)
        << browser.Evaluate(kTiles);
    EXPECT_EQ(browser.Evaluate("document.getElementById('count').textContent"), "2 of 6 live");
    EXPECT_EQ(browser.Evaluate("document.getElementById('look').textContent"), "3 of 6 need a look");
    EXPECT_EQ(browser.Evaluate("document.querySelector('[data-pc=pc-blank] .state').textContent"), "Blank");
    // In the viewer's own time, as the browser here has it.
    char since[8];
    time_t frozen = time(nullptr) - 2400;
    tm local{};
    localtime_r(&frozen, &local);
    strftime(since, sizeof since, "%H:%M", &local);
    EXPECT_EQ(browser.Evaluate("document.querySelector('[data-pc=pc-frozen] .state').textContent"),
              std::string("Unchanged since ") + since);
    // The blank PC's picture is shown: it is what its screen shows.
    EXPECT_EQ(browser.Evaluate("String(document.querySelector('[data-pc=pc-blank] img').naturalWidth>0)"), "true");

    const struct {
        const char* filter;
        const char* shown;
    } filters[] = {{"look", "pc-blank:blank:1,pc-frozen:unchanged:1,pc-late:stale:1"},
                   {"blank", "pc-blank:blank:1"},
                   {"unchanged", "pc-frozen:unchanged:1"},
                   {"live", "pc-fine:live:1,pc-plain:live:1"},
                   {"all", all.c_str()}};
    for (const auto& f : filters) {
        browser.Evaluate(std::string("(()=>{const s=document.getElementById('filter');s.value='") + f.filter +
                         "';s.dispatchEvent(new Event('change'));return 'x'})()");
        EXPECT_EQ(browser.Evaluate(kTiles), f.shown) << f.filter;
    }
}

}  // namespace
