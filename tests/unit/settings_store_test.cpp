// Loading and saving the settings: against a real settings file in a
// temporary folder, and against the in-memory registry where a test needs a
// failure the file cannot give.
#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <set>

#include "platform/registry/locked_file.h"
#include "text/path_parts.h"
#include "settings_file_support.h"
#include "tests/fakes/fake_registry.h"

using namespace settings_test;
using settings::GrabSettings;

namespace {

const std::string kFirstRunFile =
    "REGEDIT4\n"
    "\n"
    "[HKEY_USERS\\Software\\.1k4r3]\n"
    "\"Edit Title\"=\"Quorvane - Page Title\"\n"
    "\"Pathname\"=\"/home/ann/Quorvane.html\"\n"
    "\"Add text\"=hex:01,00,00,00\n"
    "\"User pos\"=hex:02\n"
    "\"DateStamp\"=hex:01,00,00,00\n"
    "\"Password\"=hex:4c,69,76,65,20,66,72,6f,6d,20,6d,79,20,64,65,73,6b,74,6f,70\n"
    "\"User format\"=hex:00\n"
    "\"User size\"=hex:04\n"
    "\"User fore\"=hex:01\n"
    "\"User freq\"=hex:14,00,00,00\n"
    "\"User time\"=hex:00\n"
    "\"Bitmap hdr\"=hex:00\n"
    "\"User quality\"=hex:3c\n";

// Every value, none at its factory default.
const std::vector<std::pair<std::string, std::string>> kStored = {
    {"Edit Title", "\"Stored title\""},
    {"Pathname", "\"/srv/www/cam/index.html\""},
    {"User quality", "hex:55"},
    {"User format", "hex:01"},
    {"Password", "hex:63,61,70"},
    {"Add text", "hex:00,00,00,00"},
    {"User pos", "hex:01"},
    {"DateStamp", "hex:00,00,00,00"},
    {"User size", "hex:03"},
    {"User fore", "hex:00"},
    {"User freq", "hex:2d,00,00,00"},
    {"User time", "hex:01"},
    {"Bitmap hdr", "hex:01"},
};

std::string StoredFile(const std::set<std::string>& without = {},
                       const std::map<std::string, std::string>& replaced = {}) {
    std::vector<std::string> lines;
    for (const auto& [name, data] : kStored) {
        if (without.count(name)) continue;
        auto r = replaced.find(name);
        lines.push_back("\"" + name + "\"=" + (r == replaced.end() ? data : r->second));
    }
    return KeyFile(lines);
}

// The stored values of kStored, as a start loads them.
GrabSettings StoredSettings() {
    GrabSettings s = settings::ConstructionValues("/home/ann/");
    s.pageTitle = "Stored title";
    s.pagePath = "/srv/www/cam/index.html";
    s.outputDir = "/srv/www/cam/";
    s.jpegQuality = 85;
    s.imageFormat = 1;
    s.captionText = "cap";
    s.addText = 0;
    s.textPosition = 1;
    s.addDateStamp = 0;
    s.imageSize = 3;
    s.grabForeground = 0;
    s.rateCount = 45;
    s.rateUnit = 1;
    return s;
}

void ExpectSame(const GrabSettings& a, const GrabSettings& b) {
    EXPECT_EQ(a.pagePath, b.pagePath);
    EXPECT_EQ(a.outputDir, b.outputDir);
    EXPECT_EQ(a.pageTitle, b.pageTitle);
    EXPECT_EQ(a.imageBaseName, b.imageBaseName);
    EXPECT_EQ(a.addText, b.addText);
    EXPECT_EQ(a.captionText, b.captionText);
    EXPECT_EQ(a.addDateStamp, b.addDateStamp);
    EXPECT_EQ(a.textPosition, b.textPosition);
    EXPECT_EQ(a.imageSize, b.imageSize);
    EXPECT_EQ(a.imageFormat, b.imageFormat);
    EXPECT_EQ(a.jpegQuality, b.jpegQuality);
    EXPECT_EQ(a.grabForeground, b.grabForeground);
    EXPECT_EQ(a.rateCount, b.rateCount);
    EXPECT_EQ(a.rateUnit, b.rateUnit);
}

class SettingsFile : public ::testing::Test {
protected:
    TempFolder folder;
    std::string file = folder / "config/quorvane/HKEY_USERS.reg";

    void Store(const std::string& text) {
        ASSERT_TRUE(platform::MakeFolders(platform::FolderOf(file)));
        WriteFile(file, text);
    }
};

}  // namespace

TEST_F(SettingsFile, FirstRunWritesTheFullSetAndTheNextStartLoadsIt) {
    {
        Start first(file);
        EXPECT_TRUE(first.boxes.shown.empty());
        EXPECT_TRUE(first.store.rootKeyOpen);
        EXPECT_TRUE(first.store.settingsKeyOpen);
        GrabSettings expected = settings::ConstructionValues("/home/ann/");
        settings::SetFactoryDefaults(expected);
        ExpectSame(first.settings, expected);
        // Written at once, before any Close.
        EXPECT_EQ(ReadFile(file), kFirstRunFile);
        EXPECT_EQ(ModeOf(file), 0600u);
        first.Close();
    }
    Start next(file, "/home/bob/");
    EXPECT_TRUE(next.boxes.shown.empty());
    EXPECT_EQ(next.settings.pagePath, "/home/ann/Quorvane.html");
    EXPECT_EQ(next.settings.outputDir, "/home/ann/");
    EXPECT_EQ(next.settings.textPosition, 2);
    EXPECT_EQ(next.settings.imageSize, 4);
    EXPECT_EQ(next.settings.grabForeground, 1);
    EXPECT_EQ(ReadFile(file), kFirstRunFile);
}

TEST_F(SettingsFile, EveryStoredValueLoads) {
    Store(StoredFile());
    Start start(file);
    EXPECT_TRUE(start.boxes.shown.empty());
    ExpectSame(start.settings, StoredSettings());
}

TEST_F(SettingsFile, EachValueThatCannotBeReadAddsItsBits) {
    struct Case {
        std::set<std::string> missing;
        int code;
    } cases[] = {
        {{"Edit Title"}, 6},      {{"Pathname"}, 24},       {{"Password"}, 768},
        {{"Add text"}, 1024},     {{"User pos"}, 2048},     {{"DateStamp"}, 4096},
        {{"User format"}, 8192},  {{"User size"}, 16384},   {{"User fore"}, 32768},
        {{"User freq"}, 65536},   {{"User time"}, 131072},  {{"User quality"}, 262144},
        {{"Bitmap hdr"}, 0},      {{"Edit Title", "User quality"}, 262150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        Store(StoredFile(c.missing));
        Start start(file);
        if (c.code == 0) {
            EXPECT_TRUE(start.boxes.shown.empty());
            continue;
        }
        ASSERT_EQ(start.boxes.shown.size(), 1u);
        EXPECT_EQ(start.boxes.shown[0].text, LoadFailure(c.code));
        EXPECT_EQ(start.boxes.shown[0].type, platform::MB_ICONEXCLAMATION);
        EXPECT_TRUE(start.store.settingsKeyOpen);
    }
}

TEST_F(SettingsFile, AKeyWithNoValuesRestoresTheFactoryDefaults) {
    Store(KeyFile({}));
    Start start(file);
    ASSERT_EQ(start.boxes.shown.size(), 1u);
    EXPECT_EQ(start.boxes.shown[0].text, LoadFailure(524062));
    GrabSettings expected = settings::ConstructionValues("/home/ann/");
    settings::SetFactoryDefaults(expected);
    ExpectSame(start.settings, expected);
    // Close then stores the full set.
    start.Close();
    EXPECT_EQ(ReadFile(file), kFirstRunFile);
}

TEST_F(SettingsFile, AFailedLoadKeepsWhatWasReadOfTheFiveFieldsDefaultsLeave) {
    Store(StoredFile({"User quality"}));
    Start start(file);
    EXPECT_EQ(start.boxes.shown.at(0).text, LoadFailure(262144));
    GrabSettings expected = StoredSettings();
    expected.jpegQuality = 60;  // its construction value: it was not read
    settings::SetFactoryDefaults(expected);
    ExpectSame(start.settings, expected);
    EXPECT_EQ(start.settings.pageTitle, "Stored title");
    EXPECT_EQ(start.settings.imageFormat, 1);
}

TEST_F(SettingsFile, FixedSizeValuesFillTheFieldFromItsLowOrderByte) {
    using Field = int64_t (*)(const GrabSettings&);
    const Field addText = [](const GrabSettings& s) -> int64_t { return s.addText; };
    const Field rateCount = [](const GrabSettings& s) -> int64_t { return s.rateCount; };
    const Field textPosition = [](const GrabSettings& s) -> int64_t { return s.textPosition; };
    const Field dateStamp = [](const GrabSettings& s) -> int64_t { return s.addDateStamp; };
    const Field quality = [](const GrabSettings& s) -> int64_t { return s.jpegQuality; };
    struct Case {
        const char* name;
        const char* data;
        int code;
        Field field;
        int64_t after;
    } cases[] = {
        {"Add text", "hex:00", 0, addText, 0x11223300},  // one byte: the low byte only
        {"User freq", "hex:2c,01", 0, rateCount, 0x5566012c},
        {"User freq", "hex:", 0, rateCount, 0x55667788},  // nothing replaced
        {"User pos", "hex:01,00", 2048, textPosition, 0x7e},  // longer than the field
        {"Add text", "hex:01,00,00,00,00", 1024, addText, 0x11223344},
        {"User quality", "hex:bad", 262144, quality, 85},  // cannot be parsed
        {"DateStamp", "\"1\"", 0, dateStamp, 0x01020331},  // the type is not looked at
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.data);
        Store(StoredFile({}, {{c.name, c.data}}));
        platform::FileRegistry registry(file);
        fakes::FakeMessageBoxes boxes;
        platform::HKEY root = 0, key = 0;
        uint32_t disposition = 0;
        ASSERT_EQ(registry.RegOpenKeyExA(platform::HKEY_USERS, nullptr, &root), 0);
        ASSERT_EQ(registry.RegCreateKeyExA(root, settings::kSettingsSubKey, &key, &disposition), 0);
        GrabSettings s = StoredSettings();
        s.addText = 0x11223344;
        s.rateCount = 0x55667788;
        s.textPosition = 0x7e;
        s.addDateStamp = 0x01020304;
        EXPECT_EQ(settings::LoadSettings(registry, key, s, boxes), c.code);
        EXPECT_EQ(c.field(s), c.after);
    }
}

TEST_F(SettingsFile, TextsLoadAtTheirStoredLength) {
    struct Case {
        const char* data;
        std::string text;
    } cases[] = {
        {"\"\"", ""},
        {"hex:", ""},
        {"hex(1):41,00,42", "A"},  // an earlier NUL ends it
        {"hex:41,42,00", "AB"},
        {"\"a title much longer than the thirty-five characters the dialog allows\"",
         "a title much longer than the thirty-five characters the dialog allows"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        Store(StoredFile({}, {{"Edit Title", c.data}, {"Password", c.data}}));
        Start start(file);
        EXPECT_TRUE(start.boxes.shown.empty());
        EXPECT_EQ(start.settings.pageTitle, c.text);
        EXPECT_EQ(start.settings.captionText, c.text);
    }
}

TEST_F(SettingsFile, APathWithoutASlashGivesAnEmptyFolder) {
    Store(StoredFile({}, {{"Pathname", "\"page.html\""}}));
    Start start(file);
    EXPECT_EQ(start.settings.pagePath, "page.html");
    EXPECT_EQ(start.settings.outputDir, "");
}

TEST_F(SettingsFile, BitmapHdrIsNeverRead) {
    for (const char* data : {"hex:ff", "hex:", "hex:01,02,03,04,05", "hex:zz"}) {
        SCOPED_TRACE(data);
        Store(StoredFile({}, {{"Bitmap hdr", data}}));
        Start start(file);
        EXPECT_TRUE(start.boxes.shown.empty());
        ExpectSame(start.settings, StoredSettings());
    }
}

TEST_F(SettingsFile, ValuesOutsideTheirTablesBecomeTheirFactoryDefaults) {
    Store(StoredFile({}, {{"User pos", "hex:07"},
                          {"User size", "hex:ff"},
                          {"User format", "hex:02"},
                          {"User time", "hex:04"},
                          {"User quality", "hex:c8"},
                          {"User fore", "hex:02"},
                          {"Add text", "hex:02,00,00,00"},
                          {"DateStamp", "hex:ff,ff,ff,ff"}}));
    Start start(file);
    EXPECT_TRUE(start.boxes.shown.empty());
    EXPECT_EQ(start.settings.textPosition, 2);
    EXPECT_EQ(start.settings.imageSize, 4);
    EXPECT_EQ(start.settings.imageFormat, 0);
    EXPECT_EQ(start.settings.rateUnit, 0);
    EXPECT_EQ(start.settings.jpegQuality, 60);
    EXPECT_EQ(start.settings.grabForeground, 1);
    EXPECT_EQ(start.settings.addText, 1);
    EXPECT_EQ(start.settings.addDateStamp, 1);
    EXPECT_EQ(start.settings.pageTitle, "Stored title");

    // The format and quality survive a failed load as read, so they are
    // checked then too.
    Store(StoredFile({"Edit Title"}, {{"User format", "hex:80"}, {"User quality", "hex:65"}}));
    Start failed(file);
    EXPECT_EQ(failed.boxes.shown.at(0).text, LoadFailure(6));
    EXPECT_EQ(failed.settings.imageFormat, 0);
    EXPECT_EQ(failed.settings.jpegQuality, 60);
}

TEST_F(SettingsFile, EveryValueRoundTripsExactly) {
    GrabSettings odd = settings::ConstructionValues("/home/ann/");
    odd.pageTitle = "Say \"hi\" to C:\\dir\\ \xe2\x80\x94 Gr\xc3\xbc\xc3\x9f" "e";
    odd.pagePath = "/srv/we\"ird\\dir/new\nline/p\xc3\xa1gina.html";
    odd.outputDir = "/srv/we\"ird\\dir/new\nline/";
    odd.captionText = "two\nlines \"and\" \\ \xe6\x97\xa5\xe6\x9c\xac";
    odd.addText = 0;
    odd.addDateStamp = 0;
    odd.textPosition = 1;
    odd.imageSize = 3;
    odd.imageFormat = 1;
    odd.jpegQuality = 100;
    odd.grabForeground = 0;
    odd.rateCount = -123456;
    odd.rateUnit = 3;
    {
        Start first(file);
        first.settings = odd;
        first.Close();
        EXPECT_TRUE(first.boxes.shown.empty());
    }
    std::string text = ReadFile(file);
    EXPECT_NE(text.find("\"Edit Title\"=\"Say \\\"hi\\\" to C:\\\\dir\\\\ \xe2\x80\x94 Gr\xc3\xbc\xc3\x9f" "e\"\n"),
              std::string::npos);
    EXPECT_NE(text.find("\"Pathname\"=hex(1):2f,73,72,76,2f,77,65,22,69,72,64,5c,64,69,72,2f,6e,65,77,0a,6c"),
              std::string::npos);
    EXPECT_NE(text.find("\"User freq\"=hex:c0,1d,fe,ff\n"), std::string::npos);
    Start again(file);
    EXPECT_TRUE(again.boxes.shown.empty());
    ExpectSame(again.settings, odd);
}

TEST_F(SettingsFile, AnEmptyTitleIsStoredAsZeroBytes) {
    {
        Start first(file);
        first.settings.pageTitle = "";
        first.settings.captionText = "";
        first.Close();
    }
    std::string text = ReadFile(file);
    EXPECT_NE(text.find("\"Edit Title\"=\"\"\n"), std::string::npos);
    EXPECT_NE(text.find("\"Password\"=hex:\n"), std::string::npos);
    Start again(file);
    EXPECT_TRUE(again.boxes.shown.empty());
    EXPECT_EQ(again.settings.pageTitle, "");
    EXPECT_EQ(again.settings.captionText, "");
}

TEST_F(SettingsFile, AReadOnlyFileLoadsButEverySaveFails) {
    Store(StoredFile());
    ASSERT_EQ(chmod(file.c_str(), 0400), 0);
    Start start(file);
    EXPECT_TRUE(start.boxes.shown.empty());
    ExpectSame(start.settings, StoredSettings());
    start.Close();
    ASSERT_EQ(start.boxes.shown.size(), 1u);
    EXPECT_EQ(start.boxes.shown[0].text, "Could not write program settings. Failure code 131042");
    EXPECT_EQ(start.boxes.shown[0].type, platform::MB_OK);
    EXPECT_EQ(ReadFile(file), StoredFile());
}

TEST_F(SettingsFile, AReadOnlyFolderFailsTheSave) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    Store(StoredFile());
    ASSERT_EQ(chmod(platform::FolderOf(file).c_str(), 0500), 0);
    Start start(file);
    start.settings.rateCount = 99;
    start.Close();
    EXPECT_EQ(start.boxes.shown.at(0).text, "Could not write program settings. Failure code 131042");
    EXPECT_EQ(ReadFile(file), StoredFile());
    chmod(platform::FolderOf(file).c_str(), 0700);
}

TEST_F(SettingsFile, WithNoFolderForTheFileTheProgramRunsOnDefaultsSilently) {
    WriteFile(folder / "config", "a file where the folder should be");
    Start start(file);
    EXPECT_TRUE(start.boxes.shown.empty());
    EXPECT_FALSE(start.store.rootKeyOpen);
    EXPECT_FALSE(start.store.settingsKeyOpen);
    GrabSettings expected = settings::ConstructionValues("/home/ann/");
    settings::SetFactoryDefaults(expected);
    ExpectSame(start.settings, expected);
    start.Close();
    EXPECT_TRUE(start.boxes.shown.empty());
}

TEST_F(SettingsFile, AStartReadsTheFileOnceAndCloseOnlyWhenItChanged) {
    const std::string other = "\n[HKEY_USERS\\Software\\Other]\n\"Theirs\"=hex:01\n";
    for (bool changedMeanwhile : {false, true}) {
        SCOPED_TRACE(changedMeanwhile ? "changed by another tool" : "unchanged");
        Store(StoredFile());
        Start start(file);
        EXPECT_TRUE(start.boxes.shown.empty());
        EXPECT_EQ(start.registry.fileReads(), 1);
        if (changedMeanwhile) {
            ASSERT_TRUE(platform::ReplaceFileAtomically(file, StoredFile() + other));
        }
        start.settings.rateCount = 99;
        start.Close();
        EXPECT_TRUE(start.boxes.shown.empty());
        EXPECT_EQ(start.registry.fileReads(), changedMeanwhile ? 2 : 1);
        const std::string saved = ReadFile(file);
        EXPECT_NE(saved.find("\"User freq\"=hex:63,00,00,00"), std::string::npos) << saved;
        EXPECT_EQ(saved.find(other) != std::string::npos, changedMeanwhile) << saved;
    }
}

// Failures the file cannot give on demand.
class StoreOnFake : public ::testing::Test {
protected:
    void Open() {
        s = settings::ConstructionValues("/home/ann/");
        settings::OpenSettingsKey(registry, store, s, boxes);
    }
    fakes::FakeRegistry registry;
    fakes::FakeMessageBoxes boxes;
    settings::StoreState store;
    GrabSettings s;
};

TEST_F(StoreOnFake, SaveWritesEveryValueInOrderThenFlushesAndCloses) {
    registry.keyExists = true;
    Open();
    registry.calls.clear();
    settings::SaveAndCloseSettingsKey(registry, store, s, boxes);
    EXPECT_EQ(registry.calls,
              (std::vector<std::string>{"begin", "set Edit Title", "set Pathname", "set Add text", "set User pos",
                                        "set DateStamp", "set Password", "set User format", "set User size",
                                        "set User fore", "set User freq", "set User time", "set Bitmap hdr",
                                        "set User quality", "end", "flush", "close", "close"}));
    EXPECT_TRUE(registry.openHandles.empty());
    EXPECT_EQ(registry.values["Password"].type, platform::REG_BINARY);
    EXPECT_EQ(registry.values["Edit Title"].type, platform::REG_SZ);
    EXPECT_EQ(registry.values["Bitmap hdr"].bytes, registry.values["User time"].bytes);
    // A second Close has no handles to use.
    registry.calls.clear();
    settings::SaveAndCloseSettingsKey(registry, store, s, boxes);
    EXPECT_TRUE(registry.calls.empty());
}

TEST_F(StoreOnFake, EachFailedWriteAddsItsBit) {
    struct Case {
        std::set<std::string> failing;
        int code;
    } cases[] = {
        {{"Edit Title"}, 2},     {{"Pathname"}, 32},     {{"Add text"}, 64},
        {{"User pos"}, 128},     {{"DateStamp"}, 256},   {{"Password"}, 512},
        {{"User format"}, 1024}, {{"User size"}, 2048},  {{"User fore"}, 4096},
        {{"User freq"}, 8192},   {{"User time"}, 16384}, {{"Bitmap hdr"}, 32768},
        {{"User quality"}, 65536},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        fakes::FakeRegistry fresh;
        fresh.failWrites = c.failing;
        fakes::FakeMessageBoxes shown;
        platform::HKEY key = 0, root = 0;
        uint32_t disposition;
        fresh.RegOpenKeyExA(platform::HKEY_USERS, nullptr, &root);
        fresh.RegCreateKeyExA(root, settings::kSettingsSubKey, &key, &disposition);
        settings::SaveSettings(fresh, key, settings::ConstructionValues("/"), shown);
        ASSERT_EQ(shown.shown.size(), 1u);
        EXPECT_EQ(shown.shown[0].text, "Could not write program settings. Failure code " + std::to_string(c.code));
        EXPECT_EQ(fresh.values.size(), 12u);  // the others were still written
    }
}

TEST_F(StoreOnFake, AFirstRunWhoseSaveFailsSaysSoAndKeepsTheKeyOpen) {
    registry.failAllWrites = true;
    Open();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "Could not write program settings. Failure code 131042");
    EXPECT_EQ(boxes.shown[0].type, platform::MB_OK);
    EXPECT_TRUE(store.settingsKeyOpen);
}

// One batch, begun on the root and ended on it: its end stores the key
// and the values, and its failure is the first save's.
TEST_F(StoreOnFake, AFirstRunCreatesTheKeyInsideTheBatchOfItsFirstSave) {
    Open();
    const std::vector<std::string>& calls = registry.calls;
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 4),
              (std::vector<std::string>{"open", "begin", "create", "set Edit Title"}));
    EXPECT_EQ(calls.back(), "end");
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "begin"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "end"), 1);
}

TEST_F(StoreOnFake, AFirstRunWhoseBatchCannotBeStoredSaysSo) {
    registry.failBatch = true;
    Open();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, SaveFailure(131042));
    EXPECT_TRUE(store.settingsKeyOpen);
}

TEST_F(StoreOnFake, ABatchThatCannotBeStoredFailsEveryWrite) {
    registry.keyExists = true;
    Open();
    boxes.shown.clear();  // the load's message: the fake holds no values
    registry.failBatch = true;
    settings::SaveSettings(registry, store.key, s, boxes);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, SaveFailure(131042));
}

TEST_F(StoreOnFake, NoRootMeansDefaultsAndNothingSavedAtClose) {
    registry.failOpenRoot = true;
    Open();
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_FALSE(store.rootKeyOpen);
    EXPECT_EQ(s.textPosition, 2);
    settings::SaveAndCloseSettingsKey(registry, store, s, boxes);
    EXPECT_EQ(registry.calls, std::vector<std::string>{"open"});
}

TEST_F(StoreOnFake, NoKeyMeansDefaultsAndOnlyTheRootIsClosed) {
    registry.failCreateKey = true;
    Open();
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(store.rootKeyOpen);
    EXPECT_FALSE(store.settingsKeyOpen);
    EXPECT_EQ(s.grabForeground, 1);
    settings::SaveAndCloseSettingsKey(registry, store, s, boxes);
    EXPECT_EQ(registry.calls, (std::vector<std::string>{"open", "begin", "create", "end", "close"}));
    EXPECT_TRUE(registry.openHandles.empty());
}
