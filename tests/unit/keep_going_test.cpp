// "Keep grabbing after errors" on the control panel, with real files in a
// temporary folder: with the box off the writers' message boxes and the
// stop; with it on the cause goes to the status line and a notification,
// and grabbing goes on. Also the box's stored value and "Start at login".
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "dialog_fixture.h"
#include "platform/desktop/autostart_file.h"
#include "platform/desktop/launch_command.h"
#include "platform/desktop/status_text.h"
#include "publish/upload_worker.h"
#include "tests/fakes/fake_transfer.h"
#include "settings/settings_store.h"
#include "temp_files.h"

using namespace res;

using testfiles::Exists;
using testfiles::ReadFile;

namespace {

class KeepGoing : public DialogFixture {
protected:
    void SetUp() override {
        folder = temp.path() + "/web";
        std::filesystem::create_directories(folder);
        Open();
        chooser.answer = folder + "/index.html";
        Click(IDC_BROWSE);
        TypeAndLeave(IDC_RATE, "5");
        screen.Fill(0x336699);
    }
    void Tick() {
        clock.now += 1;
        dlg->OnTimer(1);
    }
    // Runs whole cycles (begin, page, image), and the wait ticks up to the next.
    void Cycles(int count) {
        for (int i = 0; i < count * 5; ++i) Tick();
    }
    std::string Status() const { return dialog.Text(IDC_STATUS); }

    testfiles::TempFolder temp;
    std::string folder;
};

TEST_F(KeepGoing, BoxOffTheFailureStopsGrabbingWithTheTwoMessages) {
    ASSERT_FALSE(dialog.IsChecked(IDC_KEEP_GOING));
    EXPECT_EQ(Status(), "Not grabbing");
    std::filesystem::remove_all(folder);
    Click(IDC_START_STOP);
    Cycles(1);
    const std::string image = folder + "/Quorvane.jpg";
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].text, "Unable to open file " + image + " for writing");
    EXPECT_EQ(boxes.shown[1].text, "Failed to write image to disk");
    EXPECT_FALSE(cycle().grabbing);
    // The stop comes first, then the cause that made it.
    EXPECT_EQ(Status().rfind("Cannot write " + image + ": No such file or directory (", 0), 0u) << Status();
    EXPECT_TRUE(notifier.sent.empty());
}

TEST_F(KeepGoing, BoxOnAMissingFolderIsToldOnceAndGrabbingGoesOn) {
    for (int format : {settings::kFormatJpeg, settings::kFormatBmp}) {
        SCOPED_TRACE(format);
        Pick(IDC_FORMAT, format);
        notifier.sent.clear();
        Click(IDC_KEEP_GOING);
        ASSERT_EQ(s().keepGoing, 1);
        const std::string image = settings::ImageFilePath(s());
        std::filesystem::remove_all(folder);

        Click(IDC_START_STOP);
        Cycles(3);
        EXPECT_TRUE(boxes.shown.empty());
        EXPECT_TRUE(cycle().grabbing);
        EXPECT_TRUE(timer.running(1));
        EXPECT_EQ(Status(), "Cannot write " + image + ": No such file or directory (" +
                                clock.FormatLocal(clock.now - 2, "%H:%M:%S") + ")");
        ASSERT_EQ(notifier.sent.size(), 1u);
        EXPECT_EQ(notifier.sent[0].summary, "Quorvane: cannot write the image");
        EXPECT_EQ(notifier.sent[0].body, "Cannot write " + image + ": No such file or directory");

        // The folder is back: the next cycle writes the page and the image.
        std::filesystem::create_directories(folder);
        Cycles(1);
        EXPECT_TRUE(Exists(image));
        EXPECT_TRUE(Exists(folder + "/index.html"));
        EXPECT_EQ(Status().rfind("Last image " + clock.FormatLocal(clock.now - 2, "%H:%M:%S") + " \u00b7 ", 0), 0u)
            << Status();
        ASSERT_EQ(notifier.sent.size(), 2u);
        EXPECT_EQ(notifier.sent[1].summary, "Quorvane: images are written again");
        EXPECT_EQ(notifier.sent[1].body, Status());

        Click(IDC_START_STOP);
        Click(IDC_KEEP_GOING);
        ASSERT_EQ(s().keepGoing, 0);
    }
}

TEST_F(KeepGoing, BoxOnAFileInTheWayKeepsItAndSaysWhy) {
    // A folder under the image's name: not writable as a file, whatever our rights.
    Click(IDC_KEEP_GOING);
    const std::string image = settings::ImageFilePath(s());
    std::filesystem::create_directories(image);
    Click(IDC_START_STOP);
    Cycles(2);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(cycle().grabbing);
    EXPECT_NE(Status().find("Cannot write " + image + ": Is a directory"), std::string::npos) << Status();
    EXPECT_TRUE(std::filesystem::is_directory(image));
    EXPECT_EQ(notifier.sent.size(), 1u);
}

TEST_F(KeepGoing, StatusLineFollowsStartStopAndEachImage) {
    Click(IDC_START_STOP);
    EXPECT_EQ(Status(), "Grabbing since " + clock.FormatLocal(clock.now, "%H:%M:%S") + " into " + folder + "/");
    Cycles(1);
    const std::string image = folder + "/Quorvane.jpg";
    struct stat st {};
    ASSERT_EQ(stat(image.c_str(), &st), 0);
    // "Last image HH:MM:SS · N KB · M ms", the size that of the file.
    const std::string expectedStart =
        "Last image " + clock.FormatLocal(clock.now - 2, "%H:%M:%S") + " \u00b7 " +
        platform::desktop::SizeText(static_cast<uint64_t>(st.st_size)) + " \u00b7 ";
    EXPECT_EQ(Status().rfind(expectedStart, 0), 0u) << Status();
    EXPECT_EQ(Status().substr(Status().size() - 3), " ms");
    Click(IDC_START_STOP);
    EXPECT_EQ(Status(), "Stopped " + clock.FormatLocal(clock.now, "%H:%M:%S") + " \u00b7 last image " +
                            clock.FormatLocal(clock.now - 2, "%H:%M:%S"));
    EXPECT_TRUE(notifier.sent.empty());
}

// With uploads on, the line tells of the image's upload: the page, the
// status file and the small picture that follow it are no news of their own.
TEST_F(KeepGoing, WithUploadsTheLineTellsOfTheImageNotOfTheFilesBesideIt) {
    auto transfer = std::make_unique<fakes::FakeTransfer>();
    publish::UserEnvironment env;
    env.home = temp.path();
    env.sshAgent = true;
    publish::UploadWorker worker(std::move(transfer), env);
    publish::UploadSettings upload;
    upload.url = "sftp://web@example.net/www/";
    upload.on = 1;
    upload.fleet = 1;  // the status file and the small picture go too
    uploads = &worker;
    dlg.reset();
    Open();
    dlg->SetUploadSettings(upload);
    chooser.answer = folder + "/index.html";
    Click(IDC_BROWSE);
    TypeAndLeave(IDC_RATE, "5");

    Click(IDC_START_STOP);
    Cycles(1);
    ASSERT_TRUE(worker.WaitIdle(std::chrono::milliseconds(5000)));
    Tick();
    struct stat st {};
    ASSERT_EQ(stat(settings::ImageFilePath(s()).c_str(), &st), 0);
    EXPECT_EQ(Status().rfind("Uploaded ", 0), 0u) << Status();
    EXPECT_NE(Status().find(" \u00b7 " + platform::desktop::SizeText(static_cast<uint64_t>(st.st_size)) + " \u00b7 "),
              std::string::npos)
        << Status();
    Click(IDC_START_STOP);
    dlg.reset();  // before the worker it holds goes
}

class PageFailure : public KeepGoing, public ::testing::WithParamInterface<bool> {};

TEST_P(PageFailure, IsToldWithoutABoxAndWithKeepGoingTriedAgain) {
    const bool keepGoing = GetParam();
    const std::string page = folder + "/index.html";
    if (keepGoing) Click(IDC_KEEP_GOING);
    std::filesystem::create_directories(page);
    Click(IDC_START_STOP);
    Tick();
    Tick();
    EXPECT_EQ(Status(), "Cannot write the page " + page + ": Is a directory (" +
                            clock.FormatLocal(clock.now, "%H:%M:%S") + ")");
    EXPECT_TRUE(boxes.shown.empty());
    // Off: the page waits for a change of its inputs, as ever. On: the next
    // cycle writes it.
    std::filesystem::remove(page);
    Cycles(1);
    EXPECT_EQ(Exists(page), keepGoing);
}

INSTANTIATE_TEST_SUITE_P(KeepGoingBox, PageFailure, ::testing::Values(false, true));

// The stored value: missing is off and adds nothing to the load's code.
class KeepGoingStored : public ::testing::Test {
protected:
    void Open() {
        s = settings::ConstructionValues("/home/ann/");
        settings::OpenSettingsKey(registry, store, s, boxes);
    }
    // A store as a first run leaves it.
    void StoreAll() {
        registry = fakes::FakeRegistry();
        Open();
        settings::SaveAndCloseSettingsKey(registry, store, s, boxes);
    }
    fakes::FakeRegistry registry;
    fakes::FakeMessageBoxes boxes;
    settings::StoreState store;
    settings::GrabSettings s;
};

TEST_F(KeepGoingStored, LoadsAsOnOffAndMissingIsOffWithoutAFailureCode) {
    struct Case {
        std::vector<uint8_t> bytes;  // empty: no value
        int32_t expected;
    } cases[] = {
        {{}, 0},
        {{0, 0, 0, 0}, 0},
        {{1, 0, 0, 0}, 1},
        {{1}, 1},
        {{0, 2, 0, 0}, 1},  // any other non-zero is on too
        {{1, 0, 0, 0, 0}, 0},  // too long to read: off
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.size());
        StoreAll();
        registry.values.erase("Keep going");
        if (!c.bytes.empty()) registry.values["Keep going"] = {platform::REG_BINARY, c.bytes};
        boxes.shown.clear();
        Open();
        EXPECT_EQ(s.keepGoing, c.expected);
        EXPECT_TRUE(boxes.shown.empty()) << boxes.shown[0].text;
    }
}

TEST_F(KeepGoingStored, SavedOnceTickedAndFromThenOn) {
    StoreAll();
    Open();
    // Never ticked: the key keeps its thirteen values alone.
    registry.calls.clear();
    settings::SaveSettings(registry, store.key, s, boxes);
    EXPECT_EQ(registry.values.count("Keep going"), 0u);
    s.keepGoing = 1;
    settings::SaveSettings(registry, store.key, s, boxes);
    EXPECT_EQ(registry.values["Keep going"].bytes, (std::vector<uint8_t>{1, 0, 0, 0}));
    EXPECT_EQ(registry.values["Keep going"].type, platform::REG_BINARY);
    s.keepGoing = 0;
    settings::SaveSettings(registry, store.key, s, boxes);
    EXPECT_EQ(registry.values["Keep going"].bytes, (std::vector<uint8_t>{0, 0, 0, 0}));
    // A failed write of it adds no bit to the save's code.
    registry.failWrites = {"Keep going"};
    s.keepGoing = 1;
    settings::SaveSettings(registry, store.key, s, boxes);
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(KeepGoing, CheckBoxShowsTheStoredValueAndCloseStoresIt) {
    registry.values["Keep going"] = {platform::REG_BINARY, {1, 0, 0, 0}};
    dlg.reset();
    dialog = platform::DialogModel();
    Open();
    EXPECT_TRUE(dialog.IsChecked(IDC_KEEP_GOING));
    Click(IDC_KEEP_GOING);
    Click(IDOK);
    EXPECT_EQ(registry.values["Keep going"].bytes, (std::vector<uint8_t>{0, 0, 0, 0}));
}

class StartAtLogin : public DialogFixture {
protected:
    void SetUp() override {
        entryPath = temp.path() + "/config/autostart/quorvane.desktop";
        file = std::make_unique<platform::desktop::AutostartFile>(entryPath);
        autostart = file.get();
    }
    testfiles::TempFolder temp;
    std::string entryPath;
    std::unique_ptr<platform::desktop::AutostartFile> file;
};

TEST_F(StartAtLogin, TheBoxWritesAndRemovesTheEntryAndShowsItsState) {
    Open();
    EXPECT_FALSE(dialog.IsChecked(IDC_START_AT_LOGIN));
    Click(IDC_START_AT_LOGIN);
    EXPECT_TRUE(dialog.IsChecked(IDC_START_AT_LOGIN));
    EXPECT_EQ(ReadFile(entryPath), platform::desktop::AutostartEntry());
    EXPECT_NE(ReadFile(entryPath).find("\nExec=quorvane --start --minimized\n"), std::string::npos);

    // The next start reads the state from the entry.
    dlg.reset();
    dialog = platform::DialogModel();
    Open();
    EXPECT_TRUE(dialog.IsChecked(IDC_START_AT_LOGIN));
    Click(IDC_START_AT_LOGIN);
    EXPECT_FALSE(dialog.IsChecked(IDC_START_AT_LOGIN));
    EXPECT_FALSE(Exists(entryPath));
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(StartAtLogin, TickingTheBoxAgainWritesTheEntryForTheRunningCopy) {
    // An entry left by a copy that has moved since.
    std::filesystem::create_directories(temp.path() + "/config/autostart");
    testfiles::WriteFile(entryPath, platform::desktop::AutostartEntry("/old/build/quorvane"));
    file = std::make_unique<platform::desktop::AutostartFile>(entryPath, "/home/me/src/quorvane/build/quorvane");
    autostart = file.get();
    Open();
    EXPECT_TRUE(dialog.IsChecked(IDC_START_AT_LOGIN));
    Click(IDC_START_AT_LOGIN);
    Click(IDC_START_AT_LOGIN);
    EXPECT_TRUE(dialog.IsChecked(IDC_START_AT_LOGIN));
    EXPECT_NE(ReadFile(entryPath).find("\nExec=/home/me/src/quorvane/build/quorvane --start --minimized\n"),
              std::string::npos)
        << ReadFile(entryPath);
}

// The running copy against what PATH finds, with real files and links.
TEST(LaunchProgram, TheBareNameOnlyWhenPathFindsTheRunningCopy) {
    testfiles::TempFolder temp;
    for (const char* folder : {"bin", "build", "other", "empty"}) std::filesystem::create_directories(temp / folder);
    const std::string running = temp / "build/quorvane";
    testfiles::WriteFile(running, "#!/bin/sh\n");
    chmod(running.c_str(), 0755);
    std::filesystem::create_symlink(running, temp / "bin/quorvane");
    testfiles::WriteFile(temp / "other/quorvane", "#!/bin/sh\n");
    chmod((temp / "other/quorvane").c_str(), 0755);
    // Not executable: a shell passes over it.
    testfiles::WriteFile(temp / "empty/quorvane", "");

    struct Case {
        std::string path;
        std::string expected;
    } cases[] = {
        {temp / "bin", "quorvane"},                           // a link to the running copy
        {temp / "build", "quorvane"},                         // the running copy itself
        {temp / "other" + ":" + temp / "bin", running},       // another copy comes first
        {temp / "empty" + ":" + temp / "bin", "quorvane"},    // a file that cannot run is skipped
        {temp / "empty", running},
        {"", running},
        {"/nonexistent:" + temp / "bin", "quorvane"},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::desktop::LaunchProgram(running, c.path), c.expected) << c.path;
    EXPECT_EQ(platform::desktop::LaunchProgram("", temp / "other"), "quorvane");
}

TEST(LaunchProgram, AnExecWordTheDesktopSplitsBackIntoThePath) {
    const std::pair<const char*, const char*> cases[] = {
        {"quorvane", "quorvane"},
        {"/opt/q/bin/quorvane", "/opt/q/bin/quorvane"},
        {"/home/me/my builds/quorvane", "\"/home/me/my builds/quorvane\""},
        {"/a$b/quorvane", "\"/a\\\\$b/quorvane\""},      // \$ in the quotes, its backslash doubled
        {"/a\"b/quorvane", "\"/a\\\\\"b/quorvane\""},
        {"/100%/quorvane", "/100%%/quorvane"},
    };
    for (const auto& [program, word] : cases) EXPECT_EQ(platform::desktop::ExecWord(program), word) << program;
}

TEST_F(StartAtLogin, AnEntryTheDesktopSwitchedOffShowsUnticked) {
    std::filesystem::create_directories(temp.path() + "/config/autostart");
    for (const char* line : {"Hidden=true", "X-GNOME-Autostart-enabled=false"}) {
        testfiles::WriteFile(entryPath, "[Desktop Entry]\nType=Application\nExec=quorvane\n" + std::string(line) + "\n");
        EXPECT_FALSE(file->Enabled()) << line;
    }
    testfiles::WriteFile(entryPath, "[Desktop Entry]\nType=Application\nExec=quorvane\n[Other]\nHidden=true\n");
    EXPECT_TRUE(file->Enabled());
}

TEST_F(StartAtLogin, AFolderThatCannotBeWrittenGivesAMessageAndLeavesTheBoxUnticked) {
    // A file where the autostart folder should be: no rights help here.
    std::filesystem::create_directories(temp.path() + "/config");
    testfiles::WriteFile(temp.path() + "/config/autostart", "not a folder");
    Open();
    Click(IDC_START_AT_LOGIN);
    EXPECT_FALSE(dialog.IsChecked(IDC_START_AT_LOGIN));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "Cannot change the start at login:\nCannot create " + temp.path() +
                                       "/config/autostart: Not a directory");
    EXPECT_EQ(boxes.shown[0].type, platform::MB_ICONEXCLAMATION);
}

}  // namespace
