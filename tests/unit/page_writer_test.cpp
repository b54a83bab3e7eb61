// The page bytes, and how the page file is written and left alone.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "webpage/page_writer.h"

namespace {

webpage::PageInputs Inputs(int displaySize = 1, int32_t interval = 20) {
    webpage::PageInputs in;
    in.intervalSeconds = interval;
    in.pageTitle = "Quorvane - Page Title";
    in.imageSource = "./Quorvane.jpg";
    in.displaySize = displaySize;
    in.rateCount = 20;
    in.unitText = "second(s)";
    return in;
}

// The whole page for Inputs() with the image link `link` and reload time R.
std::string Page(const std::string& reload, const std::string& link,
                 const std::string& title = "Quorvane - Page Title",
                 const std::string& rate = "20 second(s)") {
    return "<html>\n<meta http-equiv=\"Refresh\"content=\"" + reload +
           "\"><head>\n"
           "<title>Quorvane</title>\n</head>\n<body>\n<h1 align=\"center\">" +
           title +
           "</h1>"
           "<p align=\"center\">"
           "<a href=\"https://quorvane.example/\"><img src=\"" +
           link +
           "></a></p>\n<p align=\"center\">&nbsp;</p>"
           "<p align=\"center\">Page is refreshed every " +
           rate +
           ".</p>"
           "<p align=\"center\"><font size=\"1\">This page created by Quorvane - get your copy "
           "from </font><a href=\"https://quorvane.example/\"><font size=\"1\">quorvane.example/"
           "</font></a></p>"
           "<body bgcolor=\"#C0C0C0\">"
           "</body>\n</html>";
}

TEST(ComposeWebPage, SizedPageWholeBytes) {
    // Both missing blanks (before content and before width) are on purpose.
    const char* expected =
        "<html>\n<meta http-equiv=\"Refresh\"content=\"20\"><head>\n"
        "<title>Quorvane</title>\n</head>\n<body>\n<h1 align=\"center\">Quorvane - Page Title</h1>"
        "<p align=\"center\">"
        "<a href=\"https://quorvane.example/\"><img src=\"./Quorvane.jpg\"\n"
        "border=\"2\"width=\"341\" height=\"255\"></a></p>\n<p align=\"center\">&nbsp;</p>"
        "<p align=\"center\">Page is refreshed every 20 second(s).</p>"
        "<p align=\"center\"><font size=\"1\">This page created by Quorvane - get your copy from "
        "</font><a href=\"https://quorvane.example/\"><font size=\"1\">quorvane.example/</font></a></p>"
        "<body bgcolor=\"#C0C0C0\"></body>\n</html>";
    EXPECT_EQ(webpage::ComposeWebPage(Inputs(1)), expected);
}

TEST(ComposeWebPage, ActualPageWholeBytes) {
    webpage::PageInputs in = Inputs(4);
    in.imageSource = "./Quorvane.bmp";
    EXPECT_EQ(webpage::ComposeWebPage(in), Page("20", "./Quorvane.bmp\"\nborder=\"2\""));
}

TEST(ComposeWebPage, DisplaySizes) {
    struct Case {
        int selection;
        const char* sizeAttributes;
    };
    const Case cases[] = {
        {0, "width=\"256\" height=\"192\""},  {1, "width=\"341\" height=\"255\""},
        {2, "width=\"768\" height=\"576\""},  {3, "width=\"1024\" height=\"768\""},
        {4, ""},  // Actual
        {-1, ""}, {5, ""}, {127, ""},  // no selection, or one the table lacks
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selection);
        std::string link = std::string("./Quorvane.jpg\"\nborder=\"2\"") + c.sizeAttributes;
        EXPECT_EQ(webpage::ComposeWebPage(Inputs(c.selection)), Page("20", link));
    }
}

TEST(ComposeWebPage, ReloadTimeIsTheIntervalUpTo30) {
    struct Case {
        int32_t interval;
        const char* reload;
    };
    const Case cases[] = {
        {5, "5"},   {29, "29"}, {30, "30"}, {60, "30"}, {86400, "30"}, {31622400, "30"},
        {1, "1"},   // a stored count of 1 second is used as it is
        {0, "5"},   // below 1 only from a damaged store: the shortest rate the rules allow
        {-7, "5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.interval);
        std::string page = webpage::ComposeWebPage(Inputs(4, c.interval));
        EXPECT_EQ(page, Page(c.reload, "./Quorvane.jpg\"\nborder=\"2\""));
    }
}

TEST(ComposeWebPage, RateIsStatedAsSetWhileReloadStays30) {
    webpage::PageInputs in = Inputs(4, 2 * 3600);
    in.rateCount = 2;
    in.unitText = "hour(s)";
    EXPECT_EQ(webpage::ComposeWebPage(in), Page("30", "./Quorvane.jpg\"\nborder=\"2\"",
                                               "Quorvane - Page Title", "2 hour(s)"));
}

TEST(ComposeWebPage, AsciiTitleGoesInAsTyped) {
    webpage::PageInputs in = Inputs(4);
    in.pageTitle = "My <b>bold</b> & \"live\" desk &amp; \x01\x7f\nnext";
    EXPECT_EQ(webpage::ComposeWebPage(in),
              Page("20", "./Quorvane.jpg\"\nborder=\"2\"", in.pageTitle));
}

// The page names no character set: whatever a browser guesses, a reference
// reads the same, while raw UTF-8 bytes would show as Latin-1 garbage.
TEST(ComposeWebPage, TitleBeyondAsciiGoesInAsReferences) {
    struct Case {
        const char* name;
        std::string typed;
        const char* written;
    };
    const Case cases[] = {
        {"two-byte", "B\xc3\xbcro", "B&#252;ro"},
        {"three-byte with markup", "Anna\xe2\x80\x99s <i>desktop</i> \xe2\x80\x94 live",
         "Anna&#8217;s <i>desktop</i> &#8212; live"},
        {"CJK", "\xe6\x9d\xb1\xe4\xba\xac", "&#26481;&#20140;"},
        {"four-byte", "\xf0\x9f\x93\xb7 cam", "&#128247; cam"},
        {"Latin-1 bytes", "B\xfcro \xe9t\xe9", "B&#65533;ro &#65533;t&#65533;"},
        {"stray continuation", "a\x80\xbf" "b", "a&#65533;&#65533;b"},
        // A character cut short is one replacement, and the byte after it stays.
        {"cut short", "x\xe2\x80y\xf0\x9f\x93", "x&#65533;y&#65533;"},
        {"overlong", "\xc0\xaf\xe0\x80\xaf", "&#65533;&#65533;&#65533;&#65533;&#65533;"},
        {"surrogate", "\xed\xa0\x80", "&#65533;&#65533;&#65533;"},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", "&#65533;&#65533;&#65533;&#65533;"},
        {"largest and smallest", "\xf4\x8f\xbf\xbf\xc2\x80", "&#1114111;&#128;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        webpage::PageInputs in = Inputs(4);
        in.pageTitle = c.typed;
        EXPECT_EQ(webpage::ComposeWebPage(in),
                  Page("20", "./Quorvane.jpg\"\nborder=\"2\"", c.written));
    }
}

TEST(ComposeWebPage, EightLineFeedsNoCarriageReturnEndsWithHtml) {
    for (int size : {0, 4}) {
        std::string page = webpage::ComposeWebPage(Inputs(size));
        EXPECT_EQ(std::count(page.begin(), page.end(), '\n'), 8);
        EXPECT_EQ(page.find('\r'), std::string::npos);
        const std::string end = "</body>\n</html>";
        ASSERT_GE(page.size(), end.size());
        EXPECT_EQ(page.substr(page.size() - end.size()), end);
    }
}

// A scratch folder of its own, removed with everything in it.
class PageFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/quorvane-page-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        for (const std::string& name : Names()) {
            std::string path = dir + "/" + name;
            chmod(path.c_str(), 0644);
            unlink(path.c_str());
        }
        rmdir(dir.c_str());
    }

    std::set<std::string> Names() const {
        std::set<std::string> names;
        if (DIR* d = opendir(dir.c_str())) {
            while (dirent* e = readdir(d)) {
                std::string name = e->d_name;
                if (name != "." && name != "..") names.insert(name);
            }
            closedir(d);
        }
        return names;
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static void Put(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }

    std::string dir;
};

TEST_F(PageFileTest, WritesThePageReadableByAWebServer) {
    std::string path = dir + "/Quorvane.html";
    mode_t old = umask(022);
    EXPECT_EQ(webpage::WriteWebPage(path, Inputs()), 1);
    umask(old);
    EXPECT_EQ(Read(path), webpage::ComposeWebPage(Inputs()));
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_EQ(Names(), std::set<std::string>{"Quorvane.html"});
}

TEST_F(PageFileTest, ReplacesALongerPageWhole) {
    std::string path = dir + "/Quorvane.html";
    Put(path, std::string(5000, 'x'));
    EXPECT_EQ(webpage::WriteWebPage(path, Inputs()), 1);
    EXPECT_EQ(Read(path), webpage::ComposeWebPage(Inputs()));
    EXPECT_EQ(Names(), std::set<std::string>{"Quorvane.html"});
}

// Each Start writes the page: the same page is left in place, unsynced
// again, and a changed one replaces it.
TEST_F(PageFileTest, TheSamePageIsLeftAsItIsAndAChangedOneReplacesIt) {
    std::string path = dir + "/Quorvane.html";
    auto inode = [&] {
        struct stat st {};
        return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
    };
    mode_t old = umask(022);
    ASSERT_EQ(webpage::WriteWebPage(path, Inputs()), 1);
    const ino_t first = inode();
    EXPECT_EQ(webpage::WriteWebPage(path, Inputs()), 1);
    EXPECT_EQ(inode(), first) << "an unchanged page was written again";
    webpage::PageInputs changed = Inputs();
    changed.pageTitle = "Another title";
    EXPECT_EQ(webpage::WriteWebPage(path, changed), 1);
    EXPECT_NE(inode(), first);
    EXPECT_EQ(Read(path), webpage::ComposeWebPage(changed));
    // One the web server cannot read is written anew, readable.
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    const ino_t hidden = inode();
    EXPECT_EQ(webpage::WriteWebPage(path, changed), 1);
    EXPECT_NE(inode(), hidden);
    umask(old);
    EXPECT_EQ(Names(), std::set<std::string>{"Quorvane.html"});
}

TEST_F(PageFileTest, ReadOnlyPageIsLeftAlone) {
    std::string path = dir + "/Quorvane.html";
    Put(path, "the old page");
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    EXPECT_EQ(webpage::WriteWebPage(path, Inputs()), 0);
    EXPECT_EQ(Read(path), "the old page");
    EXPECT_EQ(Names(), std::set<std::string>{"Quorvane.html"});
}

TEST_F(PageFileTest, MissingFolderFailsQuietly) {
    EXPECT_EQ(webpage::WriteWebPage(dir + "/gone/Quorvane.html", Inputs()), 0);
    EXPECT_TRUE(Names().empty());
}

TEST_F(PageFileTest, PagePathThatIsAFolderFailsQuietly) {
    std::string path = dir + "/Quorvane.html";
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    EXPECT_EQ(webpage::WriteWebPage(path, Inputs()), 0);
    EXPECT_EQ(Names(), std::set<std::string>{"Quorvane.html"});
    rmdir(path.c_str());
}

}  // namespace
