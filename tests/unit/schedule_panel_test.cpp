// Publishing hours and the archive on the control panel, on a clock the
// tests set in a zone with daylight saving, with real files: the paused
// frame once outside the hours and nothing after it, the status file and
// the status line, the switch at the boundary, refusal at Start, the
// archive beside the page and its link, and the Schedule dialog with its
// values in the settings file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "app/schedule_dlg.h"
#include "archive/archive_names.h"
#include "publish/upload_worker.h"
#include "tests/fakes/fake_transfer.h"
#include "grab/privacy.h"
#include "dialog_fixture.h"
#include "local_zone.h"
#include "program_run.h"
#include "settings_file_support.h"
#include "temp_files.h"
#include "webpage/status_file.h"

using namespace res;
using platform::Notification;
using testfiles::Exists;
using testfiles::ReadFile;
using testzone::Local;

namespace {

class SchedulePanel : public DialogFixture {
protected:
    void SetUp() override {
        folder = temp.path() + "/web";
        std::filesystem::create_directories(folder);
        OpenPanel();
    }
    void OpenPanel() {
        Open();
        chooser.answer = folder + "/cam.html";
        Click(IDC_BROWSE);
        TypeAndLeave(IDC_RATE, "5");
        Click(IDC_GRAB_SCREEN);
        Pick(IDC_PAGE_STYLE, 1);
        screen.Fill(0x336699);
    }
    void Tick() {
        clock.now += 1;
        dlg->OnTimer(1);
    }
    void Cycles(int count) {
        for (int i = 0; i < count * 5; ++i) Tick();
    }
    std::string Image() const { return folder + "/Quorvane.jpg"; }
    std::string Json() const { return ReadFile(folder + "/Quorvane.json"); }
    int ArchivedPictures() const {
        int count = 0;
        std::error_code ignored;
        for (auto& e : std::filesystem::recursive_directory_iterator(folder + "/archive", ignored))
            if (e.path().extension() == ".jpg") ++count;
        return count;
    }

    testzone::LocalZone zone;
    testfiles::TempFolder temp;
    std::string folder;
};

TEST_F(SchedulePanel, OutsideTheHoursThePausedFrameGoesOutOnceThenNothingUntilTheyOpen) {
    values.schedule.publishHours = "Mon-Fri 08:00-18:00";
    values.schedule.archiveFolder = "archive";
    values.schedule.archiveMinutes = 0;
    clock.now = Local("2026-12-25 17:59:40");  // a Friday
    Click(IDC_START_STOP);
    Cycles(2);
    EXPECT_EQ(values.publish.state, webpage::PublishState::Grabbing);
    EXPECT_GE(ArchivedPictures(), 2);
    // The boundary: the first cycle at 18:00 or later shows the paused frame.
    while (clock.now < Local("2026-12-25 18:00:00")) Tick();
    Cycles(1);
    EXPECT_EQ(values.publish.state, webpage::PublishState::Paused);
    const int64_t pausedSince = values.publish.since;
    EXPECT_GE(pausedSince, Local("2026-12-25 18:00:00"));
    const int screenPictures = ArchivedPictures();
    const std::string json = Json();
    EXPECT_NE(json.find("\"state\": \"paused\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"reason\": \"hours\""), std::string::npos) << json;
    // Monday 08:00 in winter time is 07:00 UTC.
    EXPECT_NE(json.find("\"back\": \"2026-12-28T07:00:00Z\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"since\": \"" + webpage::UtcTimestamp(pausedSince) + "\""), std::string::npos) << json;
    EXPECT_NE(dlg->statusText().find("Outside publishing hours \xc2\xb7 back Mon 08:00"), std::string::npos)
        << dlg->statusText();
    ASSERT_TRUE(Exists(Image()));
    // From now on no image is written (so none is handed to the uploads),
    // nothing is archived, and the state keeps its time.
    std::filesystem::remove(Image());
    Cycles(6);
    EXPECT_FALSE(Exists(Image()));
    EXPECT_EQ(ArchivedPictures(), screenPictures);
    EXPECT_EQ(values.publish.since, pausedSince);
    // Saturday: still closed, still nothing.
    clock.now = Local("2026-12-26 12:00:00");
    Cycles(2);
    EXPECT_FALSE(Exists(Image()));
    // The first cycle inside the hours publishes the screen again.
    clock.now = Local("2026-12-28 07:59:40");
    while (clock.now < Local("2026-12-28 07:59:59")) Tick();
    EXPECT_FALSE(Exists(Image()));
    Cycles(2);
    EXPECT_TRUE(Exists(Image()));
    EXPECT_EQ(values.publish.state, webpage::PublishState::Grabbing);
    EXPECT_EQ(Json().find("\"reason\""), std::string::npos) << Json();
    EXPECT_GT(ArchivedPictures(), screenPictures);
    EXPECT_TRUE(Exists(folder + "/archive/2026-12-28/index.json"));
    // The live page links to the archive beside it.
    EXPECT_NE(ReadFile(folder + "/cam.html").find("href=\"archive/index.html\""), std::string::npos);
    EXPECT_TRUE(Exists(folder + "/archive/index.html"));
}

TEST_F(SchedulePanel, StartedOutsideTheHoursTheFirstFrameIsThePausedOne) {
    values.schedule.publishHours = "Sat 09:00-13:00";
    clock.now = Local("2027-03-27 13:00:00");  // Saturday before summer time
    Click(IDC_START_STOP);
    Cycles(1);
    EXPECT_EQ(values.publish.state, webpage::PublishState::Paused);
    EXPECT_EQ(values.pausedWords, "Outside publishing hours \xc2\xb7 back Sat 09:00");
    // The next Saturday 09:00 is in summer time: 07:00 UTC.
    EXPECT_EQ(values.publish.back, testzone::Utc("2027-04-03 07:00:00"));
    // A pause by request on top, then lifted: the hours' frame goes out again.
    dlg->RequestPause(true);
    Cycles(1);
    EXPECT_EQ(values.pausedWords, grab::kRequestWords);
    EXPECT_TRUE(values.publish.reason.empty());
    dlg->RequestPause(false);
    std::filesystem::remove(Image());
    Cycles(1);
    EXPECT_TRUE(Exists(Image()));
    EXPECT_EQ(values.publish.reason, "hours");
    Click(IDC_START_STOP);
    EXPECT_EQ(Json().find("\"reason\""), std::string::npos) << "stopped is no pause";
}

TEST_F(SchedulePanel, HoursThatCannotBeReadAreRefusedAtStartNamingThePart) {
    values.schedule.publishHours = "Mon-Fri 08:00-18:00; Sat 9-13";
    Click(IDC_START_STOP);
    EXPECT_FALSE(values.cycle.grabbing);
    EXPECT_EQ(dialog.Text(IDC_START_STOP), "Start &grabbing");
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_NE(boxes.shown[0].text.find("\"9\" is no time"), std::string::npos) << boxes.shown[0].text;
    EXPECT_NE(boxes.shown[0].text.find("\"Sat 9-13\""), std::string::npos) << boxes.shown[0].text;
    EXPECT_FALSE(Exists(folder + "/cam.html"));
}

TEST_F(SchedulePanel, WithoutHoursOrArchiveNothingChanges) {
    clock.now = Local("2026-12-27 03:00:00");
    Click(IDC_START_STOP);
    Cycles(3);
    EXPECT_EQ(values.publish.state, webpage::PublishState::Grabbing);
    EXPECT_FALSE(Exists(folder + "/archive"));
    EXPECT_EQ(ReadFile(folder + "/cam.html").find("id=\"archive\""), std::string::npos);
    EXPECT_FALSE(dialog.IsEnabled(IDC_SCHEDULE)) << "read at Start, so not changed while grabbing";
    Click(IDC_START_STOP);
    EXPECT_TRUE(dialog.IsEnabled(IDC_SCHEDULE));
}

TEST_F(SchedulePanel, AnArchiveInAnotherFolderIsLinkedThere) {
    values.schedule.archiveFolder = temp.path() + "/kept pictures";
    Click(IDC_START_STOP);
    Cycles(2);
    EXPECT_NE(ReadFile(folder + "/cam.html").find("href=\"../kept%20pictures/index.html\""), std::string::npos);
    EXPECT_TRUE(Exists(temp.path() + "/kept pictures/index.html"));
}

// With uploads on, the archive goes beside the uploaded page where the
// destination can be listed for its retention, and the page links to it there.
TEST_F(SchedulePanel, WithUploadsTheArchiveGoesToTheDestinationAndThePageLinksToIt) {
    const struct {
        const char* url;
        bool kept;
    } kCases[] = {
        {"sftp://web@example.net/www/", true},
        {"s3://cam/www/", true},
        {"https://dav.example.net/www/", true},
        {"ftp://web@example.net/www/", false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.url);
        auto transfer = std::make_unique<fakes::FakeTransfer>();
        fakes::FakeTransfer* server = transfer.get();
        publish::UserEnvironment env;
        env.home = temp.path();
        env.sshAgent = true;
        env.awsAccessKey = env.awsSecretKey = "key";
        publish::UploadWorker worker(std::move(transfer), env);
        publish::UploadSettings upload;
        upload.url = c.url;
        upload.region = "eu-west-1";
        upload.on = 1;
        uploads = &worker;
        dlg.reset();
        OpenPanel();
        dlg->SetUploadSettings(upload);
        values.schedule.archiveFolder = "archive";
        values.schedule.archiveMinutes = 0;
        values.schedule.keepArchiveDays = 0;
        Click(IDC_START_STOP);
        Cycles(2);
        ASSERT_TRUE(worker.WaitIdle(std::chrono::milliseconds(5000)));
        const std::string day = archive::DayName(clock.now);
        std::set<std::string> sent;
        for (const platform::TransferRequest& r : server->Requests()) {
            if (!r.upload) continue;
            const std::string folderUrl = r.url.substr(0, r.url.rfind('/') + 1);
            // WebDAV and SFTP send to a temporary name that then takes the file's own.
            std::string name = r.url.substr(r.url.rfind('/') + 1);
            if (name.size() > 8 && name[0] == '.' && name.compare(name.size() - 7, 7, ".upload") == 0)
                name = name.substr(1, name.size() - 8);
            sent.insert(folderUrl.substr(folderUrl.find("/www/") + 5) + name);
        }
        for (const std::string& name : {std::string("archive/index.html"), std::string("archive/days.json"), std::string("archive/days.js"),
                                        "archive/" + day + "/index.json", "archive/" + day + "/index.js"})
            EXPECT_EQ(sent.count(name), c.kept ? 1u : 0u) << name;
        int pictures = 0;
        for (const std::string& name : sent)
            pictures += name.rfind("archive/" + day + "/", 0) == 0 && name.find(".jpg") != std::string::npos;
        EXPECT_EQ(pictures > 0, c.kept);
        const bool linked = ReadFile(folder + "/cam.html").find("href=\"archive/index.html\"") != std::string::npos;
        EXPECT_EQ(linked, c.kept);
        Click(IDC_START_STOP);
        dlg.reset();
        uploads = nullptr;
    }
}

TEST_F(SchedulePanel, AnArchiveThatCannotBeWrittenIsToldOnceAndPublishingGoesOn) {
    // A file where the archive's folder should be: nothing can go in it.
    std::ofstream(folder + "/archive") << "not a folder";
    values.schedule.archiveFolder = folder + "/archive";
    values.schedule.archiveMinutes = 0;
    Click(IDC_START_STOP);
    Cycles(4);
    EXPECT_EQ(values.publish.state, webpage::PublishState::Grabbing);
    EXPECT_TRUE(Exists(Image()));
    ASSERT_EQ(notifier.sent.size(), 1u);
    EXPECT_EQ(notifier.sent[0].summary, "Quorvane: cannot keep the archive");
    EXPECT_NE(notifier.sent[0].body.find(folder + "/archive"), std::string::npos) << notifier.sent[0].body;
}

TEST(ScheduleDialog, TheHoursAreCheckedAsTypedAndOkKeepsThemOnlyWhenTheyRead) {
    platform::DialogModel model;
    settings::ScheduleSettings start;
    app::CScheduleDlg dlg(model, start);
    dlg.OnInitDialog();
    EXPECT_EQ(model.Text(IDC_SCHEDULE_HOURS_NOTE), "Published at all hours");
    EXPECT_EQ(model.Text(IDC_SCHEDULE_MINUTES), "1");
    EXPECT_EQ(model.Text(IDC_SCHEDULE_DAYS), "30");
    EXPECT_EQ(model.Text(IDC_SCHEDULE_MB), "0");
    model.UserSetText(IDC_SCHEDULE_HOURS, "Mon-Fri 08:00-1");
    dlg.Poll();
    EXPECT_NE(model.Text(IDC_SCHEDULE_HOURS_NOTE).find("\"1\" is no time"), std::string::npos);
    EXPECT_FALSE(dlg.OnCommand(IDOK, Notification::Clicked)) << "stays open";
    EXPECT_FALSE(dlg.accepted());
    model.UserSetText(IDC_SCHEDULE_HOURS, "Mon-Fri 08:00-18:00; Sat 09:00-13:00");
    dlg.Poll();
    EXPECT_EQ(model.Text(IDC_SCHEDULE_HOURS_NOTE), "Published 54 h a week, in local time");
    model.UserSetText(IDC_SCHEDULE_FOLDER, "/srv/archive");
    model.UserSetText(IDC_SCHEDULE_MINUTES, "0");
    model.UserSetText(IDC_SCHEDULE_DAYS, "365");
    model.UserSetText(IDC_SCHEDULE_MB, "");
    EXPECT_TRUE(dlg.OnCommand(IDOK, Notification::Clicked));
    ASSERT_TRUE(dlg.accepted());
    EXPECT_EQ(dlg.settings().publishHours, "Mon-Fri 08:00-18:00; Sat 09:00-13:00");
    EXPECT_EQ(dlg.settings().archiveFolder, "/srv/archive");
    EXPECT_EQ(dlg.settings().archiveMinutes, 0);
    EXPECT_EQ(dlg.settings().keepArchiveDays, 365);
    EXPECT_EQ(dlg.settings().keepArchiveMB, 0) << "an empty field keeps the value";
}

TEST(ScheduleSettings, TheDialogsValuesAreStoredAndLoadedWithoutAFailureCode) {
    testfiles::TempFolder folder;
    const std::string file = folder / "quorvane/HKEY_USERS.reg";
    {
        ProgramRun first(file);
        EXPECT_EQ(first.values.schedule, settings::ScheduleSettings{}) << "missing: the defaults";
        first.window.script = [](platform::DialogModel& model, const platform::DialogHandlers& handlers) {
            model.UserSetText(IDC_SCHEDULE_HOURS, "Fri 22:00-06:00");
            model.UserSetText(IDC_SCHEDULE_FOLDER, "/srv/cam archive");
            model.UserSetText(IDC_SCHEDULE_MINUTES, "5");
            model.UserSetText(IDC_SCHEDULE_DAYS, "0");
            model.UserSetText(IDC_SCHEDULE_MB, "2048");
            EXPECT_TRUE(handlers.command(IDOK, Notification::Clicked));
        };
        first.dlg->OnCommand(IDC_SCHEDULE, Notification::Clicked);
        EXPECT_EQ(first.window.dialogsRun.back(), IDD_SCHEDULE_DIALOG);
        first.dlg->OnOK();
    }
    const std::string text = settings_test::ReadFile(file);
    EXPECT_NE(text.find("\"Publish hours\"=\"Fri 22:00-06:00\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"Archive folder\"=\"/srv/cam archive\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"Archive minutes\"=hex:05,00,00,00"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Keep archive days\"=hex:00,00,00,00"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Keep archive MB\"=hex:00,08,00,00"), std::string::npos) << text;
    ProgramRun second(file);
    EXPECT_EQ(second.boxes.shown.size(), 0u) << "no failure code";
    EXPECT_EQ(second.values.schedule.publishHours, "Fri 22:00-06:00");
    EXPECT_EQ(second.values.schedule.archiveMinutes, 5);
    EXPECT_EQ(second.values.schedule.keepArchiveDays, 0);
    EXPECT_EQ(second.values.schedule.keepArchiveMB, 2048);
}

TEST(ScheduleSettings, NeverSetCloseWritesNoScheduleValues) {
    testfiles::TempFolder folder;
    const std::string file = folder / "quorvane/HKEY_USERS.reg";
    { ProgramRun(file).dlg->OnOK(); }
    const std::string text = settings_test::ReadFile(file);
    EXPECT_EQ(text.find("Publish hours"), std::string::npos) << text;
    EXPECT_EQ(text.find("Archive"), std::string::npos) << text;
}

}  // namespace
