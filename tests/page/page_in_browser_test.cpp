// The written page in a real browser, served over HTTP: the image shows at
// the chosen display size, and the page reloads after R seconds and then
// shows the image as it is by then.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "chromium_session.h"
#include "child_process.h"
#include "http_server.h"
#include "webpage/page_writer.h"

namespace {

using pagetest::Now;

// A one-colour 24-bit BMP, written beside `path` and renamed over it as the
// program's own writers do. `age` sets its modification time back, so the
// server's If-Modified-Since check (whole seconds) tells old from new; keep
// it small, as a browser may reuse an image for a tenth of its age unasked.
void WriteBmp(const std::string& path, int width, int height, unsigned char red, int age) {
    int rowBytes = (width * 3 + 3) & ~3;
    uint32_t imageSize = static_cast<uint32_t>(rowBytes * height);
    std::vector<unsigned char> bytes(54, 0);
    auto put = [&](size_t at, uint32_t value, int size) {
        for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put(2, 54 + imageSize, 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, static_cast<uint32_t>(width), 4);
    put(22, static_cast<uint32_t>(height), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    put(34, imageSize, 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            bytes.push_back(0x40);
            bytes.push_back(0x80);
            bytes.push_back(red);
        }
        bytes.resize(bytes.size() + static_cast<size_t>(rowBytes - width * 3), 0);
    }
    std::string temp = path + ".part";
    std::ofstream(temp, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    time_t when = time(nullptr) - age;
    utimbuf times{when, when};
    utime(temp.c_str(), &times);
    std::rename(temp.c_str(), path.c_str());
}

// What the page shows, read in one go.
struct View {
    std::string document;  // performance.timeOrigin: a new value for each load
    double loadedAt = 0;   // the same, in seconds
    int naturalWidth = 0, naturalHeight = 0;
    int shownWidth = 0, shownHeight = 0;  // the image box inside its border
    std::string background;
    bool boldTitle = false;
};

const char* kViewScript =
    "(function(){var i=document.images[0];"
    "if(document.readyState!=='complete'||!i||!i.complete||!i.naturalWidth)return '';"
    "return [performance.timeOrigin,i.naturalWidth,i.naturalHeight,i.clientWidth,i.clientHeight,"
    "getComputedStyle(document.body).backgroundColor.replace(/ /g,''),"
    "document.querySelector('h1 b')?1:0].join(';');})()";

bool ReadView(pagetest::ChromiumSession& browser, View& view) {
    std::string text = browser.Evaluate(kViewScript);
    if (text.empty()) return false;
    std::vector<std::string> parts;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, ';');) parts.push_back(part);
    if (parts.size() != 7) return false;
    view.document = parts[0];
    view.loadedAt = std::stod(parts[0]) / 1000;
    view.naturalWidth = std::stoi(parts[1]);
    view.naturalHeight = std::stoi(parts[2]);
    view.shownWidth = std::stoi(parts[3]);
    view.shownHeight = std::stoi(parts[4]);
    view.background = parts[5];
    view.boldTitle = parts[6] == "1";
    return true;
}

// Polls until a loaded page other than `previous` shows, or the time is up.
bool WaitForLoad(pagetest::ChromiumSession& browser, const std::string& previous, double seconds,
                 View& view) {
    double deadline = Now() + seconds;
    while (Now() < deadline) {
        if (ReadView(browser, view) && view.document != previous) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

class PageInBrowser : public ::testing::Test {
protected:
    void SetUp() override {
        site = pagetest::MakeTempFolder("quorvane-site");
        ASSERT_FALSE(site.empty());
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(site, ignored);
    }

    // Writes the page and a first image, then opens the page in the browser.
    void Publish(int displaySize) {
        webpage::PageInputs page;
        page.intervalSeconds = kReloadSeconds;
        page.pageTitle = "Live <b>desk</b>";
        page.imageSource = "./Quorvane.bmp";
        page.displaySize = displaySize;
        page.rateCount = kReloadSeconds;
        page.unitText = "second(s)";
        ASSERT_EQ(webpage::WriteWebPage(site + "/Quorvane.html", page), 1);
        WriteBmp(site + "/Quorvane.bmp", 200, 150, 0xff, 2);

        server = std::make_unique<pagetest::HttpServer>(site);
        ASSERT_NE(server->port(), 0) << "web server did not start";
        browser = std::make_unique<pagetest::ChromiumSession>();
        ASSERT_TRUE(browser->Open(server->Url("Quorvane.html"))) << "chromium did not answer";
        ASSERT_TRUE(WaitForLoad(*browser, "", 20, first)) << "page did not load";
    }

    // Replaces the image and waits for the reload that shows it.
    void ReloadWithNewImage() {
        WriteBmp(site + "/Quorvane.bmp", 300, 200, 0x20, 0);
        ASSERT_TRUE(WaitForLoad(*browser, first.document, kReloadSeconds + 10, second))
            << "page did not reload";
    }

    static constexpr int kReloadSeconds = 5;
    std::string site;
    std::unique_ptr<pagetest::HttpServer> server;
    std::unique_ptr<pagetest::ChromiumSession> browser;
    View first, second;
};

TEST_F(PageInBrowser, ShowsImageAtDisplaySizeAndReloadsToTheNewImage) {
    Publish(1);  // Medium
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(first.naturalWidth, 200);
    EXPECT_EQ(first.shownWidth, 341);
    EXPECT_EQ(first.shownHeight, 255);
    EXPECT_EQ(first.background, "rgb(192,192,192)");  // the second body element took effect
    EXPECT_TRUE(first.boldTitle);                      // markup in the title is markup

    ReloadWithNewImage();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(second.naturalWidth, 300);
    EXPECT_EQ(second.naturalHeight, 200);
    EXPECT_EQ(second.shownWidth, 341);
    EXPECT_EQ(second.shownHeight, 255);
    double gap = second.loadedAt - first.loadedAt;
    EXPECT_GE(gap, kReloadSeconds - 0.5);
    EXPECT_LE(gap, kReloadSeconds + 5.0);
}

TEST_F(PageInBrowser, ActualShowsTheImageAtItsOwnSize) {
    Publish(4);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(first.shownWidth, 200);
    EXPECT_EQ(first.shownHeight, 150);

    ReloadWithNewImage();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(second.shownWidth, 300);
    EXPECT_EQ(second.shownHeight, 200);
}

// The page names no character set, so the browser falls back to its own guess;
// the heading must still read the title as typed, character for character.
TEST(PageTitleInBrowser, HeadingReadsTheTitleAsTyped) {
    struct Case {
        const char* name;
        std::string typed;
        std::vector<uint32_t> shown;  // code points of the heading's text
    };
    const Case cases[] = {
        {"umlaut", "B\xc3\xbcro", {'B', 0xfc, 'r', 'o'}},
        {"quote and dash", "Anna\xe2\x80\x99s desktop \xe2\x80\x94 live",
         {'A', 'n', 'n', 'a', 0x2019, 's', ' ', 'd', 'e', 's', 'k', 't', 'o', 'p', ' ', 0x2014, ' ',
          'l', 'i', 'v', 'e'}},
        {"CJK", "\xe6\x9d\xb1\xe4\xba\xac", {0x6771, 0x4eac}},
        // As a UTF-8 decoder reads it: one replacement per bad byte.
        {"not UTF-8", "B\xfcro \xff", {'B', 0xfffd, 'r', 'o', ' ', 0xfffd}},
    };
    std::string site = pagetest::MakeTempFolder("quorvane-site");
    ASSERT_FALSE(site.empty());
    pagetest::HttpServer server(site);
    ASSERT_NE(server.port(), 0) << "web server did not start";
    pagetest::ChromiumSession browser;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        webpage::PageInputs page;
        page.intervalSeconds = 30;
        page.pageTitle = c.typed;
        page.imageSource = "./Quorvane.bmp";
        page.rateCount = 30;
        page.unitText = "second(s)";
        std::string name = "title" + std::to_string(n++) + ".html";
        ASSERT_EQ(webpage::WriteWebPage(site + "/" + name, page), 1);
        ASSERT_TRUE(browser.Open(server.Url(name))) << "chromium did not answer";
        std::string expected;
        for (uint32_t code : c.shown) expected += (expected.empty() ? "" : ",") + std::to_string(code);
        std::string shown;
        for (double deadline = Now() + 20; Now() < deadline && shown.empty();) {
            shown = browser.Evaluate(
                "(function(){var h=document.querySelector('h1');"
                "if(document.readyState!=='complete'||!h)return '';"
                "return Array.from(h.textContent).map(function(c){return c.codePointAt(0);})"
                ".join(',');})()");
            if (shown.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        EXPECT_EQ(shown, expected);
    }
    std::error_code ignored;
    std::filesystem::remove_all(site, ignored);
}

}  // namespace
