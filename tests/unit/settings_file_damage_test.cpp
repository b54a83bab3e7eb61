// Settings files damaged by hand, by other tools or by a crash: the program
// starts, says what it could not read, keeps the damaged file beside the new
// one, and the next start is clean.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <set>

#include "platform/registry/locked_file.h"
#include "platform/registry/registry_text.h"
#include "text/path_parts.h"
#include "settings_file_support.h"

using namespace settings_test;

namespace {

// FullSet with line `index` replaced.
std::string WithLine(size_t index, const std::string& line) {
    std::vector<std::string> lines = FullSet();
    lines[index] = line;
    return KeyFile(lines);
}

class DamagedFile : public ::testing::Test {
protected:
    TempFolder folder;
    std::string file = folder / "quorvane/HKEY_USERS.reg";

    // One run on `text`: start, Close. Returns the messages of the start.
    std::vector<fakes::ShownMessage> RunOn(const std::string& text) {
        EXPECT_TRUE(platform::MakeFolders(platform::FolderOf(file)));
        WriteFile(file, text);
        std::remove((file + ".bad").c_str());
        Start start(file);
        std::vector<fakes::ShownMessage> shown = start.boxes.shown;
        start.Close();
        EXPECT_EQ(start.boxes.shown.size(), shown.size()) << "the save failed";
        return shown;
    }

    // After a run on damaged `text`: the damaged file is kept, the new one
    // is whole, and the next start reads it without a word.
    void ExpectRecovered(const std::string& text) {
        EXPECT_EQ(ReadFile(file + ".bad"), text);
        EXPECT_EQ(ModeOf(file + ".bad"), 0600u);
        EXPECT_FALSE(platform::ParseRegistryText(ReadFile(file)).damaged);
        Start next(file);
        EXPECT_TRUE(next.boxes.shown.empty());
    }
};

}  // namespace

TEST_F(DamagedFile, ALineThatCannotBeReadCostsOnlyItsValue) {
    struct Case {
        std::string text;
        int code;
    } cases[] = {
        {WithLine(1, "\"Pathname\"=\"/srv/www/ca"), 24},                  // cut in the middle
        {WithLine(3, "\"User pos\"=he"), 2048},
        {WithLine(9, "\"User freq\"=hex:14,00,0x,00"), 65536},            // bad hex
        {WithLine(12, "\"User quality\"=hex:3c,"), 262144},
        {WithLine(0, "\"Edit Title\"=hex(1):zz"), 6},
        {WithLine(5, std::string("\"Password\"=hex:63,\0,70", 22)), 768},
        {WithLine(10, "\"User time\"=\"\\x\""), 131072},                  // not an escape
        {"REGEDIT4\n\n[HKEY_USERS\\Software\\.1k4\n" + FullFile().substr(39), 524062},  // key line cut
        {"REGEDIT4\n\n[HKEY_USERS\\Software\\.1k4r3]\n\x01\x02\x03 junk\n" + FullFile().substr(39) +
             "\"Add text\"=hex:zz\n",
         1024},  // a later bad copy of a value
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(platform::ParseRegistryText(c.text).damaged);
        std::vector<fakes::ShownMessage> shown = RunOn(c.text);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, LoadFailure(c.code));
        ExpectRecovered(c.text);
    }
}

TEST_F(DamagedFile, AFileCutAnywhereStartsAndRecovers) {
    // Every place in the header and key line, then around each line's ends
    // and in its middle: the places a cut means something different.
    const std::string full = FullFile();
    std::set<size_t> lengths;
    for (size_t length = 0; length <= 40; ++length) lengths.insert(length);
    for (size_t start = 39; start < full.size(); start = full.find('\n', start) + 1) {
        size_t end = full.find('\n', start);
        for (size_t length : {start + 1, (start + end) / 2, end - 1, end}) lengths.insert(length);
    }
    for (size_t length : lengths) {
        std::string cut = full.substr(0, length);
        SCOPED_TRACE(cut);
        std::vector<fakes::ShownMessage> shown = RunOn(cut);
        platform::RegDocument doc = platform::ParseRegistryText(cut);
        platform::RegKey* key = doc.keys.empty() ? nullptr : &doc.keys[0];
        bool whole = key != nullptr;
        for (const char* name : {"Edit Title", "Pathname", "User quality", "User format", "Password", "Add text",
                                 "User pos", "DateStamp", "User size", "User fore", "User freq", "User time"}) {
            platform::RegValue* v = key ? platform::FindValue(*key, name) : nullptr;
            whole = whole && v && v->readable;
        }
        if (whole) {
            EXPECT_TRUE(shown.empty());  // cut after the last byte that counts
        } else if (doc.damaged || key) {
            // Whatever is missing is told; nothing passes for a first run.
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].text.rfind("Cannot read program settings", 0), 0u);
        } else {
            EXPECT_TRUE(shown.empty());  // cut before the key: reads as a first run
        }
        if (doc.damaged) ExpectRecovered(cut);
    }
}

TEST_F(DamagedFile, RandomBytesNeverStopTheProgram) {
    std::mt19937 random(20261222);
    const std::string pieces[] = {"REGEDIT4\n", "[HKEY_USERS\\Software\\.1k4r3]\n", "\"User pos\"=", "hex:",
                                  "hex(1):", "01,", "\\\n  ", "\"", "\\", "\n", "=", "@", "dword:", "\r\n"};
    for (int round = 0; round < 120; ++round) {
        std::string text;
        size_t parts = random() % 40;
        for (size_t i = 0; i < parts; ++i) {
            if (random() % 2)
                text += pieces[random() % (sizeof pieces / sizeof pieces[0])];
            else
                text += static_cast<char>(random() % 256);
        }
        SCOPED_TRACE(round);
        std::vector<fakes::ShownMessage> shown = RunOn(text);
        for (const fakes::ShownMessage& m : shown)
            EXPECT_EQ(m.text.rfind("Cannot read program settings", 0), 0u);
        if (platform::ParseRegistryText(text).damaged) ExpectRecovered(text);
    }
}

namespace {

// The values of save round `i` of the killed writer below.
void SetRound(settings::GrabSettings& s, int32_t i) {
    s.rateCount = i;
    s.pageTitle.assign(static_cast<size_t>(i % 40), 't');
    s.captionText.assign(static_cast<size_t>(i % 25), 'c');
    s.jpegQuality = static_cast<int8_t>(i % 101);
}

// A file that holds the values of one save alone: the first run's, or
// those of one round (values written first, in the middle and last).
bool WhollyOneSave(const std::string& text, const std::string& firstRun) {
    if (text == firstRun) return true;
    platform::RegDocument doc = platform::ParseRegistryText(text);
    platform::RegKey* key = doc.damaged || doc.keys.size() != 1 ? nullptr : &doc.keys[0];
    auto bytes = [&](const char* name) {
        platform::RegValue* v = key ? platform::FindValue(*key, name) : nullptr;
        return v ? v->bytes : std::vector<uint8_t>{};
    };
    std::vector<uint8_t> rate = bytes("User freq");
    if (!key || key->values.size() != 13 || rate.size() != 4) return false;
    int32_t i = static_cast<int32_t>(rate[0] | rate[1] << 8 | rate[2] << 16 | static_cast<uint32_t>(rate[3]) << 24);
    settings::GrabSettings round = settings::ConstructionValues("/");
    SetRound(round, i);
    auto asBytes = [](const std::string& t) { return std::vector<uint8_t>(t.begin(), t.end()); };
    return bytes("Edit Title") == asBytes(round.pageTitle) && bytes("Password") == asBytes(round.captionText) &&
           bytes("User quality") == std::vector<uint8_t>{static_cast<uint8_t>(round.jpegQuality)};
}

}  // namespace

TEST_F(DamagedFile, AWriterKilledAtAnyMomentLeavesTheOldFileOrTheNew) {
    {
        Start first(file);
        first.Close();
    }
    const std::string firstRun = ReadFile(file);
    std::mt19937 random(7);
    for (int round = 0; round < 30; ++round) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Saves for ever, each time with other values and lengths.
            Start writer(file);
            for (int32_t i = 0;; ++i) {
                SetRound(writer.settings, i);
                settings::SaveSettings(writer.registry, writer.store.key, writer.settings, writer.boxes);
            }
        }
        usleep(random() % 15000);
        // Read while the writer runs: the old file or the new, never a part.
        EXPECT_TRUE(WhollyOneSave(ReadFile(file), firstRun)) << "round " << round << ": " << ReadFile(file);
        usleep(random() % 15000);
        kill(child, SIGKILL);
        ASSERT_EQ(waitpid(child, nullptr, 0), child);

        const std::string left = ReadFile(file);
        ASSERT_TRUE(WhollyOneSave(left, firstRun)) << "round " << round << ": " << left;
        Start next(file);
        EXPECT_TRUE(next.boxes.shown.empty()) << "round " << round;
    }
    EXPECT_FALSE(Exists(file + ".bad"));
    // The next writer clears what the killed ones left.
    Start last(file);
    last.settings.rateCount = -1;
    last.Close();
    for (const auto& entry : std::filesystem::directory_iterator(platform::FolderOf(file)))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
}
