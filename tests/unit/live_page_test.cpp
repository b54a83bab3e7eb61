// The live page's bytes, the title as its heading and <title> show it, and
// the status file's bytes. Validity in a real checker and behaviour in a
// real browser are the page tests' (tests/page).
#include <gtest/gtest.h>

#include <string>

#include "res/page_resources.h"
#include "webpage/live_page.h"
#include "webpage/status_file.h"
#include "webpage/title_text.h"

namespace {

webpage::LivePageInputs Inputs(const std::string& title = "Quorvane - Page Title", int32_t interval = 20) {
    webpage::LivePageInputs in;
    in.intervalSeconds = interval;
    in.pageTitle = title;
    in.imageName = "Quorvane.jpg";
    in.rateCount = interval;
    in.unitText = "second(s)";
    return in;
}

bool Has(const std::string& page, const std::string& part) { return page.find(part) != std::string::npos; }

TEST(LivePage, ModernSelfContainedDocument) {
    const std::string page = webpage::ComposeLivePage(Inputs());
    EXPECT_EQ(page.rfind("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n", 0), 0u);
    EXPECT_TRUE(Has(page, "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"));
    EXPECT_TRUE(Has(page, "<title>Quorvane - Page Title</title>"));
    EXPECT_TRUE(Has(page, "<h1>Quorvane - Page Title</h1>"));
    EXPECT_TRUE(Has(page, "<img id=\"shot\" src=\"./Quorvane.jpg\""));
    EXPECT_TRUE(Has(page, "The picture is updated every 20 second(s)."));
    // The style sheet and script are in the page, as built from res/.
    EXPECT_TRUE(Has(page, std::string("<style>\n") + res::kLivePageStyle + "</style>"));
    EXPECT_TRUE(Has(page, std::string("<script>\n") + res::kLivePageScript + "</script>"));
    // Nothing from elsewhere: no address with a scheme, no home page link.
    EXPECT_FALSE(Has(page, "://"));
    EXPECT_FALSE(Has(page, "quorvane.example"));
    EXPECT_EQ(page.substr(page.size() - 8), "</html>\n");
}

TEST(LivePage, WithoutScriptItRefreshesAtTheClassicRate) {
    const struct {
        int32_t interval;
        const char* refresh;
    } cases[] = {{5, "5"}, {20, "20"}, {30, "30"}, {3600, "30"}, {0, "5"}, {-4, "5"}};
    for (const auto& c : cases) {
        const std::string page = webpage::ComposeLivePage(Inputs("t", c.interval));
        EXPECT_TRUE(Has(page, std::string("<noscript><meta http-equiv=\"refresh\" content=\"") + c.refresh +
                                  "\"></noscript>"))
            << c.interval;
    }
}

TEST(LivePage, ABlankTitleGivesTheProgramsName) {
    for (const char* typed : {"", "  ", "<b></b>", "<br>"})
        EXPECT_TRUE(Has(webpage::ComposeLivePage(Inputs(typed)), "<title>Quorvane</title>")) << typed;
}

TEST(LivePage, ImageNameAndUnitAreEscaped) {
    webpage::LivePageInputs in = Inputs();
    in.imageName = "a\"b&c.bmp";
    in.unitText = "<minute(s)>";
    const std::string page = webpage::ComposeLivePage(in);
    EXPECT_TRUE(Has(page, "src=\"./a&quot;b&amp;c.bmp\""));
    EXPECT_TRUE(Has(page, "data-image=\"a&quot;b&amp;c.bmp\""));
    EXPECT_TRUE(Has(page, "every 20 &lt;minute(s)&gt;."));
}

TEST(TitleText, HeadingKeepsPhrasingMarkupAndTitleDropsIt) {
    const struct {
        const char* typed;
        const char* heading;
        const char* title;
    } cases[] = {
        {"Quorvane - Page Title", "Quorvane - Page Title", "Quorvane - Page Title"},
        {"<b>Live</b> <i>screen</i>", "<b>Live</b> <i>screen</i>", "Live screen"},
        {"<B>Loud</B>", "<b>Loud</b>", "Loud"},
        // Unclosed and stray end tags are balanced.
        {"<b>open <i>both", "<b>open <i>both</i></b>", "open both"},
        {"end</b> only", "end only", "end only"},
        {"<b>x<i>y</b>z", "<b>x<i>y</i></b>z", "xyz"},
        // Markup a heading may not hold is dropped, its text kept.
        {"<font color=red>Red</font>", "Red", "Red"},
        {"<div>Block</div><script>x</script>", "Blockx", "Blockx"},
        {"a<br>b", "a<br>b", "ab"},
        // Attributes: only those valid anywhere are kept, quoted again.
        {"<span class=big onclick=\"x()\">S</span>", "<span class=\"big\">S</span>", "S"},
        {"<span title='a \"q\"'>T</span>", "<span title=\"a &quot;q&quot;\">T</span>", "T"},
        // '&' and '<' that begin nothing show as themselves.
        {"Tom & Jerry", "Tom &amp; Jerry", "Tom &amp; Jerry"},
        {"a < b > c", "a &lt; b &gt; c", "a &lt; b &gt; c"},
        {"1<2", "1&lt;2", "1&lt;2"},
        {"<3 unclosed <b", "&lt;3 unclosed &lt;b", "&lt;3 unclosed &lt;b"},
        {"&amp; &copy; &#233; &#x263A;", "&amp; &copy; &#233; &#x263A;", "&amp; &copy; &#233; &#x263A;"},
        {"&bogus; &#0; &#xD800; &", "&amp;bogus; &amp;#0; &amp;#xD800; &amp;", "&amp;bogus; &amp;#0; &amp;#xD800; &amp;"},
        // UTF-8 stays; what is no UTF-8 or no text becomes U+FFFD or a blank.
        {"Caf\xc3\xa9 \xe2\x98\x83", "Caf\xc3\xa9 \xe2\x98\x83", "Caf\xc3\xa9 \xe2\x98\x83"},
        {"bad\xff\xc3 end", "bad\xef\xbf\xbd\xef\xbf\xbd end", "bad\xef\xbf\xbd\xef\xbf\xbd end"},
        {"bell\x07 del\x7f", "bell  del ", "bell  del "},
        {"\xef\xb7\x90", "\xef\xbf\xbd", "\xef\xbf\xbd"},  // U+FDD0, a noncharacter
    };
    for (const auto& c : cases) {
        EXPECT_EQ(webpage::HeadingMarkup(c.typed), c.heading) << c.typed;
        EXPECT_EQ(webpage::TitleText(c.typed), c.title) << c.typed;
    }
}

webpage::PublishStatus Status() {
    webpage::PublishStatus s;
    s.state = webpage::PublishState::Grabbing;
    s.since = 1798200000;    // 2026-12-25T12:00:00Z
    s.updated = 1798200185;  // 2026-12-25T12:03:05Z
    s.intervalSeconds = 5;
    s.image = "Quorvane.jpg";
    s.width = 1920;
    s.height = 1080;
    s.bytes = 412345;
    s.host = "pc1";
    s.version = "2.1.0";
    s.page = "cam.html";
    return s;
}

TEST(StatusFile, FieldsInTheirOrderOnOneLine) {
    EXPECT_EQ(webpage::ComposeStatusJson(Status()),
              "{\"state\": \"grabbing\", \"updated\": \"2026-12-25T12:03:05Z\", \"interval\": 5, "
              "\"image\": \"Quorvane.jpg\", \"width\": 1920, \"height\": 1080, \"bytes\": 412345, "
              "\"host\": \"pc1\", \"version\": \"2.1.0\", \"since\": \"2026-12-25T12:00:00Z\", "
              "\"page\": \"cam.html\", \"page_href\": \"cam.html\", \"image_href\": \"Quorvane.jpg\"}\n");
    std::string json = webpage::ComposeStatusJson(Status());
    json.pop_back();
    EXPECT_EQ(webpage::ComposeStatusScript(Status()), "quorvaneStatus(" + json + ");\n");
}

TEST(StatusFile, StatesNoPictureYetAndEscapes) {
    const struct {
        webpage::PublishState state;
        const char* name;
    } states[] = {{webpage::PublishState::Grabbing, "grabbing"},
                  {webpage::PublishState::Paused, "paused"},
                  {webpage::PublishState::Stopped, "stopped"},
                  {webpage::PublishState::Failing, "failing"}};
    for (const auto& c : states) {
        webpage::PublishStatus s = Status();
        s.state = c.state;
        EXPECT_EQ(webpage::ComposeStatusJson(s).rfind(std::string("{\"state\": \"") + c.name + "\",", 0), 0u);
    }
    webpage::PublishStatus s = Status();
    s.updated = 0;
    s.host = "odd\"host\\\n\xff";
    const std::string json = webpage::ComposeStatusJson(s);
    EXPECT_TRUE(Has(json, "\"updated\": null,")) << json;
    EXPECT_TRUE(Has(json, "\"host\": \"odd\\\"host\\\\\\u000a\\ufffd\"")) << json;

    // A page name that is no UTF-8 still has a link that reaches it.
    s.page = "caf\xe9 #1.html";
    s.image = "caf\xe9 #1.jpg";
    const std::string named = webpage::ComposeStatusJson(s);
    EXPECT_TRUE(Has(named, "\"page\": \"caf\\ufffd #1.html\"")) << named;
    EXPECT_TRUE(Has(named, "\"page_href\": \"caf%E9%20%231.html\", \"image_href\": \"caf%E9%20%231.jpg\"")) << named;
}

TEST(StatusFile, SinceMovesOnlyWithTheState) {
    webpage::PublishStatus s;
    webpage::SetState(s, webpage::PublishState::Grabbing, 100);
    webpage::SetState(s, webpage::PublishState::Grabbing, 105);
    EXPECT_EQ(s.since, 100);
    webpage::SetState(s, webpage::PublishState::Paused, 110);
    EXPECT_EQ(s.since, 110);
    EXPECT_EQ(webpage::UtcTimestamp(0), "1970-01-01T00:00:00Z");
    EXPECT_EQ(webpage::UtcTimestamp(1798200185), "2026-12-25T12:03:05Z");
}

}  // namespace
