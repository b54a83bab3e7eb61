// The REGEDIT4 text: what each value looks like in the file, and what a line
// that cannot be parsed costs.
#include <gtest/gtest.h>

#include "platform/registry.h"
#include "platform/registry/registry_text.h"

using namespace platform;

namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

RegDocument OneKey(std::vector<RegValue> values) {
    RegDocument doc;
    doc.keys.push_back(RegKey{"HKEY_USERS\\Software\\.1k4r3", std::move(values)});
    return doc;
}

std::string ValueLine(uint32_t type, const std::string& bytes) {
    std::string text = FormatRegistryText(OneKey({RegValue{"v", type, Bytes(bytes), true}}));
    size_t start = text.find("\"v\"=");
    return text.substr(start, text.size() - start - 1);
}

// The value "v" parsed from a file whose key holds `lines` between two
// well-formed neighbours.
struct Parsed {
    RegDocument doc;
    const RegValue* v = nullptr;
    bool neighboursIntact = false;
};

Parsed ParseBetweenNeighbours(const std::string& lines) {
    Parsed p;
    p.doc = ParseRegistryText("REGEDIT4\n\n[HKEY_USERS\\Software\\.1k4r3]\n\"before\"=hex:01\n" + lines +
                              "\n\"after\"=\"2\"\n");
    RegKey* key = FindKey(p.doc, "HKEY_USERS\\Software\\.1k4r3");
    if (!key) return p;
    p.v = FindValue(*key, "v");
    RegValue* before = FindValue(*key, "before");
    RegValue* after = FindValue(*key, "after");
    p.neighboursIntact = before && before->readable && before->bytes == std::vector<uint8_t>{1} && after &&
                         after->readable && after->bytes == Bytes("2");
    return p;
}

}  // namespace

TEST(RegistryText, WritesTheFileAsUsersAndOtherToolsReadIt) {
    RegDocument doc = OneKey({
        {"Edit Title", REG_SZ, Bytes("Quorvane - Page Title"), true},
        {"Pathname", REG_SZ, Bytes("/home/ann/Quorvane.html"), true},
        {"Add text", REG_BINARY, {1, 0, 0, 0}, true},
        {"User pos", REG_BINARY, {2}, true},
    });
    EXPECT_EQ(FormatRegistryText(doc),
              "REGEDIT4\n"
              "\n"
              "[HKEY_USERS\\Software\\.1k4r3]\n"
              "\"Edit Title\"=\"Quorvane - Page Title\"\n"
              "\"Pathname\"=\"/home/ann/Quorvane.html\"\n"
              "\"Add text\"=hex:01,00,00,00\n"
              "\"User pos\"=hex:02\n");
}

TEST(RegistryText, TextsAreQuotedOnlyWhenTheyReadBackExactly) {
    struct Case {
        uint32_t type;
        std::string bytes;
        std::string line;
    } cases[] = {
        {REG_SZ, "plain", "\"v\"=\"plain\""},
        {REG_SZ, "", "\"v\"=\"\""},
        {REG_SZ, "say \"hi\" to C:\\dir\\", "\"v\"=\"say \\\"hi\\\" to C:\\\\dir\\\\\""},
        {REG_SZ, "Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac \xf0\x9f\x98\x80", "\"v\"=\"Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac \xf0\x9f\x98\x80\""},
        {REG_SZ, "a\nb", "\"v\"=hex(1):61,0a,62"},
        {REG_SZ, "a\r", "\"v\"=hex(1):61,0d"},
        {REG_SZ, "\t", "\"v\"=hex(1):09"},
        {REG_SZ, "\x7f", "\"v\"=hex(1):7f"},
        {REG_SZ, std::string("a\0b", 3), "\"v\"=hex(1):61,00,62"},
        {REG_SZ, "\xff", "\"v\"=hex(1):ff"},
        {REG_SZ, "\xc3", "\"v\"=hex(1):c3"},                  // cut sequence
        {REG_SZ, "\xc0\xaf", "\"v\"=hex(1):c0,af"},           // overlong
        {REG_SZ, "\xed\xa0\x80", "\"v\"=hex(1):ed,a0,80"},    // surrogate
        {REG_SZ, "\xf4\x90\x80\x80", "\"v\"=hex(1):f4,90,80,80"},  // beyond U+10FFFF
        {REG_BINARY, "", "\"v\"=hex:"},
        {REG_BINARY, std::string("\x00\xab\xff", 3), "\"v\"=hex:00,ab,ff"},
        {REG_BINARY, "text", "\"v\"=hex:74,65,78,74"},
        {REG_DWORD, std::string("\x2c\x01\x00\x00", 4), "\"v\"=dword:0000012c"},
        {REG_DWORD, "\x01", "\"v\"=hex(4):01"},
        {11, "\x01\x02", "\"v\"=hex(b):01,02"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ValueLine(c.type, c.bytes), c.line);
        Parsed p = ParseBetweenNeighbours(c.line);
        ASSERT_TRUE(p.v);
        EXPECT_TRUE(p.v->readable);
        EXPECT_EQ(p.v->bytes, Bytes(c.bytes));
        EXPECT_FALSE(p.doc.damaged);
    }
}

TEST(RegistryText, ReadsTheFormsOtherToolsWrite) {
    struct Case {
        std::string lines;
        uint32_t type;
        std::string bytes;
    } cases[] = {
        {"\"v\"=hex:01,AB,0", REG_BINARY, std::string("\x01\xab\x00", 3)},
        {"\"v\"=hex:01,02,\\\n  03,04", REG_BINARY, "\x01\x02\x03\x04"},
        {"\"v\"=hex(2):25,00", 2, std::string("%\0", 2)},
        {"\"v\"=dword:1", REG_DWORD, std::string("\x01\0\0\0", 4)},
        {"  \"v\" = \"x\"  ", REG_SZ, "x"},
        {"\"V\"=\"case\"", REG_SZ, "case"},
        {"\"v\"=\"first\"\n\"v\"=\"last\"", REG_SZ, "last"},
        {"\"v\"=\"crlf\"\r", REG_SZ, "crlf"},
        {"; a comment\n\"v\"=\"x\"", REG_SZ, "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        Parsed p = ParseBetweenNeighbours(c.lines);
        ASSERT_TRUE(p.v);
        EXPECT_TRUE(p.v->readable);
        EXPECT_EQ(p.v->type, c.type);
        EXPECT_EQ(p.v->bytes, Bytes(c.bytes));
        EXPECT_TRUE(p.neighboursIntact);
        EXPECT_FALSE(p.doc.damaged);
    }
}

TEST(RegistryText, ALineThatCannotBeParsedCostsOnlyItsOwnValue) {
    const char* lines[] = {
        "\"v\"=hex:0g",   "\"v\"=hex:01,",       "\"v\"=hex:123",     "\"v\"=hex:01,,02",
        "\"v\"=\"abc",    "\"v\"=\"a\\nb\"",     "\"v\"=\"a\"b\"",    "\"v\"=he",
        "\"v\"",          "\"v\"=",              "\"v\"=-",           "\"v\"=hex(zz):00",
        "\"v\"=hex(1:00", "\"v\"=dword:123456789", "\"v\"=dword:", "\"v\"=hex:01,\\",
        "\"v\"=hex:01,\\\n\"x\"=hex:02",
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        Parsed p = ParseBetweenNeighbours(line);
        ASSERT_TRUE(p.v);
        EXPECT_FALSE(p.v->readable);
        EXPECT_TRUE(p.neighboursIntact);
        EXPECT_TRUE(p.doc.damaged);
        // Rewritten, the file holds the good values and no trace of the bad one.
        RegDocument again = ParseRegistryText(FormatRegistryText(p.doc));
        EXPECT_FALSE(again.damaged);
        EXPECT_FALSE(FindValue(again.keys[0], "v"));
        EXPECT_TRUE(FindValue(again.keys[0], "before") && FindValue(again.keys[0], "after"));
    }
}

TEST(RegistryText, LinesThatBelongToNoValueAreLostWithTheirValues) {
    struct Case {
        std::string text;
        size_t valuesInOurKey;
    } cases[] = {
        // A line with no readable name.
        {"REGEDIT4\n\n[HKEY_USERS\\Software\\.1k4r3]\n\"a\"=hex:01\n\"Edit Ti\n\"b\"=hex:02\n", 2},
        {"REGEDIT4\n\n[HKEY_USERS\\Software\\.1k4r3]\n\"a\"=hex:01\ngarbage\n\"b\"=hex:02\n", 2},
        // An indented line that continues nothing.
        {"REGEDIT4\n\n[HKEY_USERS\\Software\\.1k4r3]\n\"a\"=hex:01\n  02\n\"b\"=hex:02\n", 2},
        // Values under a key line that cannot be read go nowhere else.
        {"REGEDIT4\n\n[HKEY_USERS\\Software\\.1k4r3]\n\"a\"=hex:01\n[HKEY_USERS\\Other\n\"b\"=hex:02\n", 1},
        {"REGEDIT4\n\n[HKEY_USERS\\Software\\.1k4r3]\n\"a\"=hex:01\n[-HKEY_USERS\\Other]\n\"b\"=hex:02\n", 1},
        // No header: the rest still reads.
        {"\n[HKEY_USERS\\Software\\.1k4r3]\n\"a\"=hex:01\n\"b\"=hex:02\n", 2},
        {"REGEDIT5\n[HKEY_USERS\\Software\\.1k4r3]\n\"a\"=hex:01\n\"b\"=hex:02\n", 2},
        // A value before any key.
        {"REGEDIT4\n\"z\"=hex:01\n[HKEY_USERS\\Software\\.1k4r3]\n\"a\"=hex:01\n\"b\"=hex:02\n", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        RegDocument doc = ParseRegistryText(c.text);
        EXPECT_TRUE(doc.damaged);
        RegKey* key = FindKey(doc, "HKEY_USERS\\Software\\.1k4r3");
        ASSERT_TRUE(key);
        EXPECT_EQ(key->values.size(), c.valuesInOurKey);
        for (const RegValue& v : key->values) EXPECT_TRUE(v.readable) << v.name;
    }
}

TEST(RegistryText, ALastLineWithoutItsEndCountsOnlyWhenItIsWhole) {
    // Editors may leave the last line end off; a file cut short stops inside
    // a token.
    struct Case {
        std::string lastLines;
        bool readable;
        std::string bytes;
    } cases[] = {
        {"\"v\"=hex:01,00", true, std::string("\x01\x00", 2)},  // cut at a comma or whole: only high bytes at stake
        {"\"v\"=hex:01,0", false, ""},
        {"\"v\"=hex:01,", false, ""},
        {"\"v\"=\"abc\"", true, "abc"},
        {"\"v\"=\"abc", false, ""},
        {"\"v\"=dword:0000012c", true, std::string("\x2c\x01\0\0", 4)},
        {"\"v\"=dword:0000012", false, ""},
        {"\"v\"=hex:01,\\", false, ""},
        {"\"v\"=hex:01,\\\n  0", false, ""},
        {"\"v\"=hex:01,\\\n  02", true, "\x01\x02"},
        {"\"v\"=he", false, ""},
        {"\"v\"=", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lastLines);
        RegDocument doc =
            ParseRegistryText("REGEDIT4\n\n[HKEY_USERS\\Software\\.1k4r3]\n\"a\"=hex:01\n" + c.lastLines);
        EXPECT_EQ(doc.damaged, !c.readable);
        ASSERT_EQ(doc.keys.size(), 1u);
        EXPECT_TRUE(FindValue(doc.keys[0], "a")->readable);
        RegValue* v = FindValue(doc.keys[0], "v");
        ASSERT_TRUE(v);
        EXPECT_EQ(v->readable, c.readable);
        if (c.readable) {
            EXPECT_EQ(v->bytes, Bytes(c.bytes));
        }
    }
    EXPECT_FALSE(ParseRegistryText("REGEDIT4\n\n[HKEY_USERS\\Software\\.1k4r3]").damaged);
    EXPECT_TRUE(ParseRegistryText("REGEDIT4\n\n[HKEY_USERS\\Software\\.1k4").damaged);
    EXPECT_FALSE(ParseRegistryText("REGEDIT4").damaged);
    EXPECT_TRUE(ParseRegistryText("REGED").damaged);
    EXPECT_FALSE(ParseRegistryText("").damaged);
    EXPECT_FALSE(ParseRegistryText("\xef\xbb\xbfREGEDIT4\n").damaged);
}

TEST(RegistryText, KeysAndValuesKeepTheirOrderAndSpelling) {
    const std::string text =
        "REGEDIT4\n"
        "\n"
        "[HKEY_USERS\\Software\\Other]\n"
        "@=\"default\"\n"
        "\"Mixed Case\"=dword:00000001\n"
        "\n"
        "[HKEY_USERS\\Software\\.1k4r3]\n"
        "\"Unknown\"=hex(7):61,00,00\n"
        "\"Edit Title\"=\"t\"\n";
    RegDocument doc = ParseRegistryText(text);
    EXPECT_FALSE(doc.damaged);
    EXPECT_EQ(FormatRegistryText(doc), text);
    // A key given twice is one key.
    RegDocument twice = ParseRegistryText(text + "\n[hkey_users\\software\\other]\n\"More\"=hex:\n");
    EXPECT_EQ(twice.keys.size(), 2u);
    EXPECT_EQ(twice.keys[0].values.size(), 3u);
}
