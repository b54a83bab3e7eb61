// The archive's page in a real browser, over a day of pictures made by the
// archive itself: it opens on the newest picture of the newest day, the
// slider and the arrow keys move through the day, another day can be
// picked, it plays the day as a time-lapse at the chosen speed and stops
// at its end, the picture opens at its own size, it fits a phone and a 4K
// screen, it works from file:// too, and the Nu checker finds no error.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "archive/archive.h"
#include "archive/archive_names.h"
#include "archive/archive_page.h"
#include "chromium_session.h"
#include "child_process.h"
#include "http_server.h"
#include "tests/publish/jpeg_bytes.h"

namespace {

namespace fs = std::filesystem;

int64_t Local(int year, int month, int day, int hour, int minute) {
    struct tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_isdst = -1;
    return static_cast<int64_t>(mktime(&t));
}

class ArchivePage : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        tzset();
        root = new std::string(pagetest::MakeTempFolder("quorvane-archive-page-"));
        archive::Archive a;
        a.Configure({*root + "/archive/", 0, 0, 0});
        const std::string image = *root + "/Quorvane.jpg";
        // Two days: three pictures, then thirty, each of its own noise.
        for (int i = 0; i < 33; ++i) {
            std::ofstream(image + ".new", std::ios::binary) << publishtest::NoiseJpeg(160, 90, static_cast<unsigned>(i));
            fs::rename(image + ".new", image);
            const int64_t when = i < 3 ? Local(2026, 12, 24, 9, i) : Local(2026, 12, 25, 8, i - 3);
            archive::AddOutcome out = a.Add(when, image, true);
            ASSERT_TRUE(out.archived && out.failure.empty()) << out.failure;
        }
        std::string failure;
        ASSERT_TRUE(a.WritePage(&failure)) << failure;
    }
    static void TearDownTestSuite() {
        fs::remove_all(*root);
        delete root;
    }
    std::string WaitFor(pagetest::ChromiumSession& b, const std::string& expression, double seconds = 60) {
        const double deadline = pagetest::Now() + seconds;
        std::string value;
        while ((value = b.Evaluate(expression)).empty() && pagetest::Now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return value;
    }
    // The picture shown once it is decoded: "src naturalWidth".
    std::string Shown(pagetest::ChromiumSession& b) {
        return WaitFor(b, "(()=>{const i=document.querySelector('#open img');"
                          "return i&&i.complete&&i.naturalWidth?i.getAttribute('src')+' '+i.naturalWidth:''})()");
    }
    std::string Ready(pagetest::ChromiumSession& b, const std::string& day) {
        return WaitFor(b, "document.body.getAttribute('data-ready')==='" + day + "'?'" + day + "':''");
    }

    static std::string* root;
    pagetest::ChromiumSession browser;
};

std::string* ArchivePage::root = nullptr;

TEST_F(ArchivePage, ScrubsWithTheSliderAndTheKeysAndPicksADay) {
    pagetest::HttpServer server(*root + "/archive");
    ASSERT_NE(server.port(), 0);
    ASSERT_TRUE(browser.Open(server.Url("index.html")));
    ASSERT_EQ(Ready(browser, "2026-12-25"), "2026-12-25");
    EXPECT_EQ(Shown(browser), "2026-12-25/08-29-00.jpg 160");
    // (The middle dot as a bar: the session hands text back escaped.)
    EXPECT_EQ(browser.Evaluate("document.getElementById('when').textContent.split('\\u00b7').join('|')"),
              "2026-12-25 08:29:00 | 30 of 30");
    EXPECT_EQ(browser.Evaluate("document.getElementById('scrub').max"), "29");
    // The arrow keys step, Home goes to the first.
    browser.Evaluate("(()=>{document.body.dispatchEvent(new KeyboardEvent('keydown',{key:'ArrowLeft',bubbles:true}));"
                     "return 'x'})()");
    EXPECT_EQ(Shown(browser), "2026-12-25/08-28-00.jpg 160");
    browser.Evaluate("(()=>{document.body.dispatchEvent(new KeyboardEvent('keydown',{key:'Home',bubbles:true}));"
                     "return 'x'})()");
    EXPECT_EQ(Shown(browser), "2026-12-25/08-00-00.jpg 160");
    browser.Evaluate("(()=>{document.body.dispatchEvent(new KeyboardEvent('keydown',{key:'ArrowLeft',bubbles:true}));"
                     "return 'x'})()");
    EXPECT_EQ(browser.Evaluate("document.getElementById('scrub').value"), "0") << "no step before the first";
    // The slider, as a user drags it.
    browser.Evaluate("(()=>{const s=document.getElementById('scrub');s.value='12';"
                     "s.dispatchEvent(new Event('input',{bubbles:true}));return 'x'})()");
    EXPECT_EQ(Shown(browser), "2026-12-25/08-12-00.jpg 160");
    // The picture opens at its own size: the link is the file itself.
    EXPECT_EQ(browser.Evaluate("document.getElementById('open').href"),
              server.Url("2026-12-25/08-12-00.jpg"));
    // Another day.
    browser.Evaluate("(()=>{const d=document.getElementById('day');d.value='2026-12-24';"
                     "d.dispatchEvent(new Event('change'));return 'x'})()");
    ASSERT_EQ(Ready(browser, "2026-12-24"), "2026-12-24");
    EXPECT_EQ(Shown(browser), "2026-12-24/09-02-00.jpg 160");
    EXPECT_EQ(browser.Evaluate("document.getElementById('scrub').max"), "2");
    EXPECT_EQ(browser.Evaluate("Array.from(document.querySelectorAll('#day option')).map(o=>o.value).join(',')"),
              "2026-12-25,2026-12-24");
}

TEST_F(ArchivePage, PlaysTheDayAsATimeLapseAndStopsAtItsEnd) {
    pagetest::HttpServer server(*root + "/archive");
    ASSERT_NE(server.port(), 0);
    ASSERT_TRUE(browser.Open(server.Url("index.html#2026-12-25")));
    ASSERT_EQ(Ready(browser, "2026-12-25"), "2026-12-25");
    // Every picture shown on the way is noted.
    browser.Evaluate("(()=>{window.__seen=new Set();new MutationObserver(()=>{window.__seen.add("
                     "document.getElementById('when').textContent)}).observe(document.getElementById('when'),"
                     "{childList:true,characterData:true,subtree:true});return 'x'})()");
    browser.Evaluate("(()=>{const s=document.getElementById('speed');s.value='25';"
                     "s.dispatchEvent(new Event('change'));document.getElementById('play').click();return 'x'})()");
    EXPECT_EQ(browser.Evaluate("document.getElementById('play').textContent"), "Pause");
    // At the end it started from the first; at 25 a second the day takes about 1.2 s.
    const double started = pagetest::Now();
    EXPECT_EQ(WaitFor(browser, "document.getElementById('play').textContent==='Play'?'done':''", 30), "done");
    const double took = pagetest::Now() - started;
    EXPECT_GT(took, 0.5) << "too fast for 25 a second";
    EXPECT_EQ(browser.Evaluate("document.getElementById('scrub').value"), "29");
    const int seen = std::atoi(browser.Evaluate("String(window.__seen.size)").c_str());
    EXPECT_GE(seen, 25) << "each picture on the way was shown";
    EXPECT_EQ(browser.Evaluate("document.getElementById('play').getAttribute('aria-pressed')"), "false");
}

TEST_F(ArchivePage, FitsAPhoneAndA4kScreen) {
    pagetest::HttpServer server(*root + "/archive");
    ASSERT_NE(server.port(), 0);
    const struct {
        int width, height;
    } sizes[] = {{390, 844}, {3840, 2160}};
    double fonts[2] = {0, 0};
    int index = 0;
    for (const auto& s : sizes) {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
        pagetest::ChromiumSession sized;
        ASSERT_TRUE(sized.Open(server.Url("index.html"), s.width, s.height));
        ASSERT_EQ(Ready(sized, "2026-12-25"), "2026-12-25");
        ASSERT_FALSE(Shown(sized).empty());
        // The picture, the slider and the controls are all in view, nothing scrolls.
        const std::string layout = sized.Evaluate(
            "(()=>{const r=e=>e.getBoundingClientRect();const i=r(document.querySelector('#open img'));"
            "const s=r(document.getElementById('scrub'));const p=r(document.getElementById('play'));"
            "const inside=b=>b.left>=0&&b.top>=0&&b.right<=innerWidth+0.5&&b.bottom<=innerHeight+0.5;"
            "return [inside(i)?1:0,inside(s)?1:0,inside(p)?1:0,document.documentElement.scrollWidth-innerWidth,"
            "document.documentElement.scrollHeight-innerHeight,Math.round(i.width),Math.round(s.width),"
            "parseFloat(getComputedStyle(document.body).fontSize)].join(' ')})()");
        int img = 0, slider = 0, play = 0, overX = 1, overY = 1, imgWidth = 0, sliderWidth = 0;
        double font = 0;
        ASSERT_EQ(std::sscanf(layout.c_str(), "%d %d %d %d %d %d %d %lf", &img, &slider, &play, &overX, &overY,
                              &imgWidth, &sliderWidth, &font),
                  8)
            << layout;
        EXPECT_EQ(img + slider + play, 3) << layout;
        EXPECT_LE(overX, 0) << layout;
        EXPECT_LE(overY, 0) << layout;
        EXPECT_GE(imgWidth, s.width * 8 / 10) << "the picture takes the width it can";
        EXPECT_GE(sliderWidth, s.width * 9 / 10);
        fonts[index++] = font;
    }
    EXPECT_GE(fonts[1], fonts[0] * 1.5) << "readable from across the room on 4K";
}

TEST_F(ArchivePage, WorksFromDisk) {
    ASSERT_TRUE(browser.Open("file://" + *root + "/archive/index.html"));
    ASSERT_EQ(Ready(browser, "2026-12-25"), "2026-12-25");
    EXPECT_EQ(Shown(browser), "2026-12-25/08-29-00.jpg 160");
    browser.Evaluate("(()=>{const d=document.getElementById('day');d.value='2026-12-24';"
                     "d.dispatchEvent(new Event('change'));return 'x'})()");
    ASSERT_EQ(Ready(browser, "2026-12-24"), "2026-12-24");
    EXPECT_EQ(Shown(browser), "2026-12-24/09-02-00.jpg 160");
}

TEST(ArchivePageValid, TheNuCheckerFindsNoError) {
    const std::string folder = pagetest::MakeTempFolder("quorvane-archive-vnu-");
    const std::string file = folder + "/index.html";
    std::ofstream(file, std::ios::binary) << archive::ComposeArchivePage();
    const std::string command = "java -jar '" QUORVANE_PAGE_NPM_DIR "/node_modules/vnu-jar/build/dist/vnu.jar' "
                                "--errors-only --format gnu '" + file + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0) << out;
    EXPECT_EQ(out, "");
    // No external resource: nothing is fetched from anywhere but beside it.
    const std::string page = archive::ComposeArchivePage();
    EXPECT_EQ(page.find("http:"), std::string::npos);
    EXPECT_EQ(page.find("https:"), std::string::npos);
    EXPECT_EQ(page.find("//"), page.find("// The archive's page")) << "no protocol-relative address";
    fs::remove_all(folder);
}

}  // namespace
