// The archive with real files: names by local day and time (across the
// clock changes), the forms it calls its own, a hard link or a copy of the
// published image, the day indexes, the minutes between pictures, a day
// taken up again after a restart, retention by days and by size with day
// folders made in the past, foreign files left alone, and a full disk.
#include "archive/archive.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>

#include "archive/archive_names.h"
#include "archive/day_index.h"
#include "image_test_support.h"
#include "local_zone.h"
#include "temp_files.h"

namespace {

using testfiles::Exists;
using testfiles::ReadFile;
using testfiles::TempFolder;
using testfiles::WriteFile;
using testzone::Local;
using testzone::Utc;

struct NameCase {
    const char* utc;
    const char* day;
    const char* picture;
};

TEST(ArchiveNames, LocalDayAndTimeOnEitherSideOfTheClockChanges) {
    testzone::LocalZone zone;
    const NameCase cases[] = {
        {"2026-12-25 23:30:00", "2026-12-26", "00-30-00.jpg"},  // UTC+1 in winter
        {"2027-03-28 00:59:59", "2027-03-28", "01-59-59.jpg"},
        {"2027-03-28 01:00:00", "2027-03-28", "03-00-00.jpg"},  // the hour that is not
        {"2027-07-01 22:00:05", "2027-07-02", "00-00-05.jpg"},  // UTC+2 in summer
        {"2027-10-31 00:30:00", "2027-10-31", "02-30-00.jpg"},  // 02:30 twice
        {"2027-10-31 01:30:00", "2027-10-31", "02-30-00.jpg"},
        {"2028-02-29 12:00:00", "2028-02-29", "13-00-00.jpg"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.utc);
        EXPECT_EQ(archive::DayName(Utc(c.utc)), c.day);
        EXPECT_EQ(archive::PictureName(Utc(c.utc), ".jpg"), c.picture);
    }
    EXPECT_EQ(archive::PictureName(Utc("2026-12-25 08:00:00"), ".bmp"), "09-00-00.bmp");
}

TEST(ArchiveNames, OnlyItsOwnFormsAreItsOwn) {
    const struct {
        const char* name;
        bool day, picture, entry;
    } cases[] = {
        {"2026-12-25", true, false, false},
        {"2028-02-29", true, false, false},
        {"2027-02-29", false, false, false},
        {"2026-13-01", false, false, false},
        {"2026-12-32", false, false, false},
        {"2026-12-5", false, false, false},
        {"2026-12-25 ", false, false, false},
        {"2026-12-25.bak", false, false, false},
        {"08-00-00.jpg", false, true, true},
        {"23-59-60.bmp", false, true, true},
        {"24-00-00.jpg", false, false, false},
        {"08-60-00.jpg", false, false, false},
        {"08-00-00.JPG", false, false, false},
        {"08-00-00.png", false, false, false},
        {"08-00-00.jpg~", false, false, false},
        {"my 08-00-00.jpg", false, false, false},
        {"index.json", false, false, true},
        {"index.js", false, false, true},
        {"index.html", false, false, false},
        {".08-00-00.jpg.Ab3xY9", false, false, true},
        {".index.json.000000", false, false, true},
        {".08-00-00.jpg.Ab3x", false, false, false},
        {".notes.txt.Ab3xY9", false, false, false},
        {".08-00-00.jpg.Ab3x/9", false, false, false},
        {"notes.txt", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(archive::IsDayName(c.name), c.day);
        EXPECT_EQ(archive::IsPictureName(c.name), c.picture);
        EXPECT_EQ(archive::IsOwnDayEntry(c.name), c.entry);
    }
}

class ArchiveFiles : public ::testing::Test {
protected:
    void SetUp() override {
        root = temp.path() + "/archive/";
        image = temp.path() + "/Quorvane.jpg";
        WriteFile(image, "first picture");
    }
    archive::Archive Make(int minutes = 0, int days = 30, int mb = 0) {
        archive::Archive a;
        a.Configure({root, minutes, days, mb});
        return a;
    }
    // A new image published over the old one, as the writer does: a new file renamed.
    void Publish(const std::string& bytes) {
        WriteFile(image + ".new", bytes);
        ASSERT_EQ(rename((image + ".new").c_str(), image.c_str()), 0);
    }
    // A day folder as an earlier run left it: `count` pictures of `bytes` each, a minute apart.
    void MakeDay(const std::string& day, int count, size_t bytes) {
        std::filesystem::create_directories(root + day);
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i) {
            char name[16];
            snprintf(name, sizeof name, "%02d-%02d-00.jpg", 8 + i / 60, i % 60);
            WriteFile(root + day + "/" + name, std::string(bytes, 'p'));
            names.push_back(name);
        }
        std::string failure;
        ASSERT_TRUE(archive::WriteDayIndex(root + day + "/", day, names, bytes * count, &failure)) << failure;
    }
    std::set<std::string> Names(const std::string& sub = "") const { return TempFolder::NamesIn(root + sub); }

    testzone::LocalZone zone;
    TempFolder temp;
    std::string root;
    std::string image;
};

TEST_F(ArchiveFiles, APictureIsAHardLinkOfThePublishedFileWithItsDayIndex) {
    archive::Archive a = Make();
    const int64_t t = Local("2026-12-25 08:00:00");
    archive::AddOutcome out = a.Add(t, image, true);
    ASSERT_TRUE(out.archived) << out.failure;
    EXPECT_TRUE(out.failure.empty()) << out.failure;
    EXPECT_TRUE(out.linked);
    EXPECT_EQ(out.name, "2026-12-25/08-00-00.jpg");
    struct stat published {}, archived {};
    ASSERT_EQ(stat(image.c_str(), &published), 0);
    ASSERT_EQ(stat((root + "2026-12-25/08-00-00.jpg").c_str(), &archived), 0);
    EXPECT_EQ(published.st_ino, archived.st_ino) << "no second copy of the bytes";
    // The next image replaces the published one; the archived keeps its bytes.
    Publish("second picture");
    ASSERT_TRUE(a.Add(t + 60, image, true).archived);
    EXPECT_EQ(ReadFile(root + "2026-12-25/08-00-00.jpg"), "first picture");
    EXPECT_EQ(ReadFile(root + "2026-12-25/08-01-00.jpg"), "second picture");
    EXPECT_EQ(ReadFile(root + "2026-12-25/index.json"),
              "{\"day\": \"2026-12-25\", \"bytes\": 27, \"pictures\": [\"08-00-00.jpg\", \"08-01-00.jpg\"]}\n");
    EXPECT_EQ(ReadFile(root + "2026-12-25/index.js"),
              "quorvaneArchiveDay({\"day\": \"2026-12-25\", \"bytes\": 27, \"pictures\": [\"08-00-00.jpg\", "
              "\"08-01-00.jpg\"]});\n");
    EXPECT_EQ(ReadFile(root + "days.json"), "{\"days\": [\"2026-12-25\"]}\n");
    EXPECT_EQ(ReadFile(root + "days.js"), "quorvaneArchiveDays({\"days\": [\"2026-12-25\"]});\n");
    // No temporary file is left anywhere.
    EXPECT_EQ(Names("2026-12-25"), (std::set<std::string>{"08-00-00.jpg", "08-01-00.jpg", "index.js", "index.json"}));
}

TEST_F(ArchiveFiles, ACopyWhereALinkIsNotWantedAndBmpKeepsItsExtension) {
    archive::Archive a = Make();
    const std::string bmp = temp.path() + "/Quorvane.bmp";
    WriteFile(bmp, "BM bytes");
    archive::AddOutcome out = a.Add(Local("2026-12-25 09:30:15"), bmp, false);
    ASSERT_TRUE(out.archived) << out.failure;
    EXPECT_FALSE(out.linked);
    struct stat published {}, archived {};
    ASSERT_EQ(stat(bmp.c_str(), &published), 0);
    ASSERT_EQ(stat((root + "2026-12-25/09-30-15.bmp").c_str(), &archived), 0);
    EXPECT_NE(published.st_ino, archived.st_ino);
    EXPECT_EQ(ReadFile(root + "2026-12-25/09-30-15.bmp"), "BM bytes");
}

TEST_F(ArchiveFiles, AtMostOnePicturePerThatManyMinutes) {
    const int64_t t = Local("2026-12-25 08:00:00");
    archive::Archive a = Make(5);
    EXPECT_TRUE(a.Due(t));
    a.Add(t, image, true);
    EXPECT_FALSE(a.Due(t + 5));
    EXPECT_FALSE(a.Due(t + 299));
    EXPECT_TRUE(a.Due(t + 300));
    EXPECT_TRUE(a.Due(t - 10)) << "a clock set back does not stop the archive";
    archive::Archive every = Make(0);
    every.Add(t, image, true);
    EXPECT_TRUE(every.Due(t + 5));
    archive::Archive off;
    off.Configure({"", 1, 30, 0});
    EXPECT_FALSE(off.Due(t));
    EXPECT_FALSE(off.Add(t, image, true).archived);
}

TEST_F(ArchiveFiles, ADayBegunInAnEarlierRunGoesOnWithWhatItHolds) {
    const int64_t t = Local("2026-12-25 08:00:00");
    Make().Add(t, image, true);
    archive::Archive later = Make();
    ASSERT_TRUE(later.Add(t + 3600, image, true).archived);
    EXPECT_EQ(ReadFile(root + "2026-12-25/index.json"),
              "{\"day\": \"2026-12-25\", \"bytes\": 26, \"pictures\": [\"08-00-00.jpg\", \"09-00-00.jpg\"]}\n");
    // The next day gets its own folder and joins the list of days.
    ASSERT_TRUE(later.Add(Local("2026-12-26 00:00:01"), image, true).archived);
    EXPECT_EQ(ReadFile(root + "days.json"), "{\"days\": [\"2026-12-25\", \"2026-12-26\"]}\n");
}

TEST_F(ArchiveFiles, DaysPastTheKeptOnesGoAndWhatOthersPutThereStays) {
    const int64_t now = Local("2026-12-25 12:00:00");
    MakeDay("2026-11-01", 3, 10);  // 54 days ago
    MakeDay("2026-11-25", 3, 10);  // 30 days ago: the first not kept
    MakeDay("2026-11-26", 3, 10);  // 29 days ago: kept
    MakeDay("2026-12-25", 3, 10);
    MakeDay("2026-10-01", 2, 10);
    WriteFile(root + "2026-10-01/my notes.txt", "mine");
    WriteFile(root + "2026-10-01/.08-00-00.jpg.Xy12ab", "a write killed midway");
    std::filesystem::create_directories(root + "2025-13-01");
    std::filesystem::create_directories(root + "photos");
    WriteFile(root + "2020-01-01", "a file with a day's name");
    WriteFile(root + "2026-11-01.jpg", "foreign");
    archive::Archive a = Make(1, 30, 0);
    archive::RetentionOutcome out = a.Retain(now);
    EXPECT_TRUE(out.failure.empty()) << out.failure;
    EXPECT_EQ(out.removedDays, 2);
    EXPECT_EQ(out.removedPictures, 8);
    EXPECT_EQ(Names(), (std::set<std::string>{"2025-13-01", "2026-10-01", "2026-11-26", "2026-12-25", "photos",
                                               "2020-01-01", "2026-11-01.jpg", "days.json", "days.js"}));
    EXPECT_EQ(Names("2026-10-01"), std::set<std::string>{"my notes.txt"});
    EXPECT_EQ(ReadFile(root + "days.json"), "{\"days\": [\"2026-10-01\", \"2026-11-26\", \"2026-12-25\"]}\n");
    EXPECT_FALSE(a.RetentionDue(now + 3599));
    EXPECT_TRUE(a.RetentionDue(now + 3600));
    // Kept for ever: nothing goes.
    archive::Archive forever = Make(1, 0, 0);
    EXPECT_EQ(forever.Retain(now + 86400 * 400).removedPictures, 0);
    EXPECT_TRUE(Exists(root + "2026-11-26/08-00-00.jpg"));
}

TEST_F(ArchiveFiles, OverTheSizeCapTheOldestPicturesGoFirst) {
    const int64_t now = Local("2026-12-25 12:00:00");
    const size_t kb100 = 100 * 1024;
    MakeDay("2026-12-23", 4, kb100);
    MakeDay("2026-12-24", 4, kb100);
    MakeDay("2026-12-25", 4, kb100);
    WriteFile(root + "2026-12-23/big foreign file", std::string(2 * 1024 * 1024, 'f'));
    // 1 MB holds ten pictures of 100 KB: the oldest two go.
    archive::Archive a = Make(1, 30, 1);
    archive::RetentionOutcome out = a.Retain(now);
    EXPECT_TRUE(out.failure.empty()) << out.failure;
    EXPECT_EQ(out.removedPictures, 2);
    EXPECT_EQ(Names("2026-12-23"),
              (std::set<std::string>{"08-02-00.jpg", "08-03-00.jpg", "big foreign file", "index.js", "index.json"}));
    EXPECT_EQ(ReadFile(root + "2026-12-23/index.json"),
              "{\"day\": \"2026-12-23\", \"bytes\": 204800, \"pictures\": [\"08-02-00.jpg\", \"08-03-00.jpg\"]}\n");
    // New pictures today push out more, a whole day when it empties.
    for (int i = 0; i < 3; ++i) {
        Publish(std::string(kb100, 'n'));
        ASSERT_TRUE(a.Add(now + 60 * i, image, true).archived);
    }
    out = a.Retain(now + 3600);
    EXPECT_EQ(out.removedPictures, 3);
    EXPECT_EQ(Names("2026-12-23"), std::set<std::string>{"big foreign file"});
    EXPECT_EQ(Names("2026-12-24"), (std::set<std::string>{"08-01-00.jpg", "08-02-00.jpg", "08-03-00.jpg",
                                                           "index.js", "index.json"}));
    // An emptied day with nothing foreign in it goes whole.
    archive::Archive tight = Make(1, 30, 0);
    tight.Configure({root, 1, 30, 0});
    archive::Archive small = Make(1, 30, 1);
    for (int i = 0; i < 4; ++i) {
        Publish(std::string(kb100, 'm'));
        ASSERT_TRUE(small.Add(now + 600 + 60 * i, image, true).archived);
    }
    small.Retain(now + 7200);
    EXPECT_FALSE(Exists(root + "2026-12-24"));
    EXPECT_EQ(ReadFile(root + "days.json"), "{\"days\": [\"2026-12-23\", \"2026-12-25\"]}\n");
}

TEST_F(ArchiveFiles, AFolderThatCannotBeWrittenFailsWithItsCause) {
    WriteFile(temp.path() + "/blocked", "a file, not a folder");
    archive::Archive a;
    a.Configure({temp.path() + "/blocked/archive/", 0, 30, 0});
    archive::AddOutcome out = a.Add(Local("2026-12-25 08:00:00"), image, true);
    EXPECT_FALSE(out.archived);
    EXPECT_NE(out.failure.find("Not a directory"), std::string::npos) << out.failure;
    EXPECT_NE(out.failure.find(temp.path() + "/blocked"), std::string::npos) << out.failure;
}

// A small tmpfs in a private mount namespace (needs root; skipped
// otherwise): pictures are copied there until the disk is full; what does
// not fit fails with the system's words, leaves no part behind, and the
// day's index lists only whole pictures.
TEST_F(ArchiveFiles, AFullDiskFailsCleanly) {
    const std::string disk = temp.path() + "/disk";
    ASSERT_EQ(mkdir(disk.c_str(), 0755), 0);
    WriteFile(image, std::string(40 * 1024, 'j'));
    imagetest::ChildResult child = imagetest::RunInChild(0, [&](int fd) {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=256k,mode=0755") != 0) {
            imagetest::WriteAll(fd, std::string("skip=") + std::strerror(errno) + "\n");
            return 0;
        }
        archive::Archive a;
        a.Configure({disk + "/", 0, 30, 0});
        const int64_t t = Local("2026-12-25 08:00:00");
        std::string report;
        int archived = 0;
        for (int i = 0; i < 20; ++i) {
            archive::AddOutcome out = a.Add(t + i, image, true);
            if (out.archived && out.failure.empty()) {
                if (out.linked) report += "linked across file systems\n";
                ++archived;
                continue;
            }
            report += "failure=" + out.failure + "\n";
            break;
        }
        report += "archived=" + std::to_string(archived) + "\n";
        for (const std::string& name : TempFolder::NamesIn(disk + "/2026-12-25")) {
            struct stat st {};
            stat((disk + "/2026-12-25/" + name).c_str(), &st);
            if (archive::IsPictureName(name) && st.st_size != 40 * 1024) report += "part=" + name + "\n";
            if (!archive::IsPictureName(name) && name != "index.json" && name != "index.js")
                report += "left=" + name + "\n";
        }
        report += "index=" + ReadFile(disk + "/2026-12-25/index.json");
        imagetest::WriteAll(fd, report);
        return 0;
    });
    ASSERT_TRUE(child.exited) << child.output;
    if (child.output.rfind("skip=", 0) == 0) GTEST_SKIP() << "no tmpfs here: " << child.output;
    // The picture or, once it fitted, its index: either way in the system's words.
    EXPECT_NE(child.output.find("failure=cannot "), std::string::npos) << child.output;
    EXPECT_NE(child.output.find("No space left on device"), std::string::npos) << child.output;
    EXPECT_EQ(child.output.find("part="), std::string::npos) << child.output;
    EXPECT_EQ(child.output.find("left="), std::string::npos) << child.output;
    EXPECT_EQ(child.output.find("linked"), std::string::npos) << child.output;
    const size_t at = child.output.find("archived=");
    ASSERT_NE(at, std::string::npos);
    const int archived = std::atoi(child.output.c_str() + at + 9);
    EXPECT_GE(archived, 3);
    // Each whole picture is in the index, and only those.
    const std::string index = child.output.substr(child.output.find("index="));
    for (int i = 0; i < archived; ++i)
        EXPECT_NE(index.find(archive::PictureName(Local("2026-12-25 08:00:00") + i, ".jpg")),
                  std::string::npos);
    EXPECT_EQ(index.find(archive::PictureName(Local("2026-12-25 08:00:00") + archived, ".jpg")),
              std::string::npos)
        << child.output;
}

}  // namespace
