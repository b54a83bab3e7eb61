// Settings files the program may not or cannot use as they are: unreadable,
// not a file, locked by another process, symbolic links. Each failure is
// told at the start and at Close, and nothing is replaced that could not be
// read or that lies outside the settings folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "platform/registry/locked_file.h"
#include "text/path_parts.h"
#include "settings_file_support.h"

using namespace settings_test;

namespace {

constexpr double kShortLockWait = 0.2;  // the program's is 5 s; the rule is the same

std::string LinkTarget(const std::string& link) {
    char buffer[4096];
    ssize_t n = readlink(link.c_str(), buffer, sizeof buffer);
    return n < 0 ? std::string() : std::string(buffer, static_cast<size_t>(n));
}

bool IsLink(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

class SettingsFileAccess : public ::testing::Test {
protected:
    TempFolder folder;
    std::string settingsFolder = folder / "config/quorvane";
    std::string file = settingsFolder + "/HKEY_USERS.reg";
    std::string outside = folder / "elsewhere/HKEY_USERS.reg";

    void SetUp() override {
        ASSERT_TRUE(platform::MakeFolders(settingsFolder));
        ASSERT_TRUE(platform::MakeFolders(platform::FolderOf(outside)));
    }

    // Names the store may leave in its folder besides the file itself.
    void ExpectNoLeftovers() {
        for (const std::string& name : TempFolder::NamesIn(settingsFolder)) {
            EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
            EXPECT_EQ(name.find(".bad"), std::string::npos) << name;
        }
    }
};

}  // namespace

TEST_F(SettingsFileAccess, WhatCannotBeReadIsToldAtStartAndCloseAndLeftAsItIs) {
    struct Case {
        const char* what;
        std::function<void()> make;
        std::function<void()> expectUnchanged;
        bool rootCanRead = false;  // root reads any file: no case for it
    };
    std::unique_ptr<HeldLock> lock;
    const Case cases[] = {
        {"a folder in its place",
         [&] {
             ASSERT_TRUE(platform::MakeFolders(file));
             WriteFile(file + "/inside", "x");
         },
         [&] { EXPECT_EQ(ReadFile(file + "/inside"), "x"); }},
        {"a link to nothing outside the folder",
         [&] { ASSERT_EQ(symlink(outside.c_str(), file.c_str()), 0); },
         [&] {
             EXPECT_EQ(LinkTarget(file), outside);
             EXPECT_FALSE(Exists(outside));
         }},
        {"a link to nothing inside the folder",
         [&] { ASSERT_EQ(symlink("HKEY_USERS.real", file.c_str()), 0); },
         [&] {
             EXPECT_EQ(LinkTarget(file), "HKEY_USERS.real");
             EXPECT_FALSE(Exists(settingsFolder + "/HKEY_USERS.real"));
         }},
        {"a lock another process holds",
         [&] {
             WriteFile(file, FullFile());
             lock = std::make_unique<HeldLock>(file);
         },
         [&] { EXPECT_EQ(ReadFile(file), FullFile()); }},
        {"a file its owner may not read",
         [&] {
             WriteFile(file, FullFile());
             ASSERT_EQ(chmod(file.c_str(), 0), 0);
         },
         [&] {
             ASSERT_EQ(chmod(file.c_str(), 0600), 0);
             EXPECT_EQ(ReadFile(file), FullFile());
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.rootCanRead && geteuid() == 0) continue;
        std::filesystem::remove_all(file);
        c.make();
        {
            Start start(file, "/home/ann/", kShortLockWait);
            ASSERT_EQ(start.boxes.shown.size(), 1u);
            EXPECT_EQ(start.boxes.shown[0].text, LoadFailure(524062));
            EXPECT_EQ(start.boxes.shown[0].type, platform::MB_ICONEXCLAMATION);
            EXPECT_TRUE(start.store.settingsKeyOpen);
            settings::GrabSettings expected = settings::ConstructionValues("/home/ann/");
            settings::SetFactoryDefaults(expected);
            EXPECT_EQ(start.settings.textPosition, expected.textPosition);
            EXPECT_EQ(start.settings.pagePath, expected.pagePath);

            start.settings.rateCount = 77;
            start.Close();
            ASSERT_EQ(start.boxes.shown.size(), 2u);
            EXPECT_EQ(start.boxes.shown[1].text, SaveFailure(131042));
            EXPECT_EQ(start.boxes.shown[1].type, platform::MB_OK);
        }
        c.expectUnchanged();
        lock.reset();
        ExpectNoLeftovers();
    }
}

TEST_F(SettingsFileAccess, ALockHeldOnlyAtCloseFailsTheSave) {
    WriteFile(file, FullFile());
    Start start(file, "/home/ann/", kShortLockWait);
    EXPECT_TRUE(start.boxes.shown.empty());
    start.settings.rateCount = 77;
    HeldLock lock(file);
    start.Close();
    ASSERT_EQ(start.boxes.shown.size(), 1u);
    EXPECT_EQ(start.boxes.shown[0].text, SaveFailure(131042));
    EXPECT_EQ(ReadFile(file), FullFile());
}

TEST_F(SettingsFileAccess, ALockFreedBeforeCloseLetsTheSaveKeepWhatTheFileHolds) {
    const std::string other = "\n[HKEY_USERS\\Software\\Other]\n\"Kept\"=hex:01\n";
    WriteFile(file, FullFile() + other);
    HeldLock lock(file);
    Start start(file, "/home/ann/", kShortLockWait);
    ASSERT_EQ(start.boxes.shown.size(), 1u);
    EXPECT_EQ(start.boxes.shown[0].text, LoadFailure(524062));
    lock.Release();
    start.settings.rateCount = 77;
    start.Close();
    EXPECT_EQ(start.boxes.shown.size(), 1u) << start.boxes.shown.back().text;
    const std::string saved = ReadFile(file);
    EXPECT_NE(saved.find("\"User freq\"=hex:4d,00,00,00"), std::string::npos) << saved;
    EXPECT_NE(saved.find(other), std::string::npos) << saved;
}

TEST_F(SettingsFileAccess, ALinkIsFollowedForWritingOnlyToAFileInTheFolder) {
    struct Case {
        const char* what;
        std::string target;  // where the link leads
        std::string linkText;
        bool saved;
    } cases[] = {
        {"outside the folder", outside, outside, false},
        {"in the folder", settingsFolder + "/HKEY_USERS.real", "HKEY_USERS.real", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(file);
        WriteFile(c.target, FullFile());
        ASSERT_EQ(symlink(c.linkText.c_str(), file.c_str()), 0);
        {
            Start start(file, "/home/ann/", kShortLockWait);
            EXPECT_TRUE(start.boxes.shown.empty());  // reading follows the link
            EXPECT_EQ(start.settings.pageTitle, "Stored title");
            start.settings.rateCount = 77;
            start.Close();
            if (c.saved) {
                EXPECT_TRUE(start.boxes.shown.empty());
            } else {
                ASSERT_EQ(start.boxes.shown.size(), 1u);
                EXPECT_EQ(start.boxes.shown[0].text, SaveFailure(131042));
            }
        }
        EXPECT_TRUE(IsLink(file));
        EXPECT_EQ(LinkTarget(file), c.linkText);
        const std::string now = ReadFile(c.target);
        EXPECT_EQ(now.find("\"User freq\"=hex:4d,00,00,00") != std::string::npos, c.saved) << now;
        if (c.saved) {
            EXPECT_EQ(ModeOf(c.target), 0600u);
        } else {
            EXPECT_EQ(now, FullFile());
        }
        ExpectNoLeftovers();
        std::filesystem::remove(c.target);
    }
}

TEST_F(SettingsFileAccess, TheCopyOfADamagedFileReplacesALinkNeverItsTarget) {
    const std::string damaged = KeyFile({"\"User pos\"=hex:zz"});
    WriteFile(file, damaged);
    WriteFile(outside, "someone else's");
    ASSERT_EQ(symlink(outside.c_str(), (file + ".bad").c_str()), 0);
    Start start(file);
    ASSERT_EQ(start.boxes.shown.size(), 1u);
    start.Close();
    EXPECT_EQ(start.boxes.shown.size(), 1u);
    EXPECT_EQ(ReadFile(outside), "someone else's");
    EXPECT_FALSE(IsLink(file + ".bad"));
    EXPECT_EQ(ReadFile(file + ".bad"), damaged);
    EXPECT_EQ(ModeOf(file + ".bad"), 0600u);
}
