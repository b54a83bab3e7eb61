// The program left alone: "Keep grabbing after errors" against a folder
// that goes away and a disk that fills up, with a notification server on a
// bus of the test's own; start at login, one instance per display, the
// command line.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <jpeglib.h>

#include "panel_fixture.h"
#include "session_bus.h"

namespace e2e {

namespace {

const std::string kKeepGoingOn = "\"Keep going\"=hex:01,00,00,00\n";

struct DecodeErrors {
    jpeg_error_mgr standard;
    jmp_buf jump;
    int warnings;
};

// The whole picture decodes, with no warning (a cut file warns of its early end).
bool DecodesWhole(const std::string& bytes) {
    if (bytes.empty()) return false;
    jpeg_decompress_struct cinfo;
    DecodeErrors errors;
    cinfo.err = jpeg_std_error(&errors.standard);
    errors.warnings = 0;
    errors.standard.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<DecodeErrors*>(c->err)->jump, 1); };
    errors.standard.emit_message = [](j_common_ptr c, int level) {
        if (level < 0) ++reinterpret_cast<DecodeErrors*>(c->err)->warnings;
    };
    jpeg_create_decompress(&cinfo);
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    std::vector<unsigned char> row(cinfo.output_width * cinfo.output_components);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return errors.warnings == 0;
}

ino_t Inode(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class Unattended : public PanelTest {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        std::filesystem::create_directories(dir_.path() + "/dbus");
        bus_ = std::make_unique<SessionBus>(dir_.path() + "/dbus");
        ASSERT_TRUE(bus_->StartRecorder(HangingServer()));
    }
    virtual bool HangingServer() const { return false; }
    void TearDown() override {
        PanelTest::TearDown();
        bus_.reset();
    }
    std::string image() const { return webDir() + "/Quorvane.jpg"; }
    bool LogHas(const std::string& text) const { return programLog().find(text) != std::string::npos; }
    // A message box of the program: its caption is the program's name.
    bool BoxOpens(double seconds) const {
        return WaitUntil([&] { return x_->CountWindows("quorvane") > 0; }, seconds, 0.2);
    }
    void StartGrabbingWithTheServer(const std::string& moreSettings) {
        WriteSettings(5, "Test page", {}, moreSettings);
        StartProgram({"--verbose"}, {bus_->env()});
        ASSERT_NE(WaitForPanel(), 0u);
        x_->Key("alt+g");
        ASSERT_TRUE(WaitUntil([&] { return DecodesWhole(ReadFile(image())); }, 10)) << "no first image";
    }

    std::unique_ptr<SessionBus> bus_;
};

TEST_F(Unattended, FolderGoneWithTheBoxOnIsToldOnceAndGrabbingGoesOn) {
    StartGrabbingWithTheServer(kKeepGoingOn);
    std::filesystem::remove_all(webDir());
    const std::string failure = "Cannot write " + image() + ": No such file or directory";
    ASSERT_TRUE(WaitUntil([&] { return LogHas(failure); }, 10)) << "status: " << programLog();
    // The next cycle fails in turn (the verbose log has each) without a box.
    EXPECT_TRUE(WaitUntil([&] { return Count(programLog(), failure) >= 2; }, 12, 0.2)) << "grabbing stopped";
    EXPECT_EQ(x_->CountWindows("quorvane"), 0) << "a message box opened";
    EXPECT_EQ(bus_->Received(), std::vector<std::string>{"Quorvane: cannot write the image\t" + failure});

    // The folder comes back: the next cycle writes the page and the image.
    std::filesystem::create_directories(webDir());
    ASSERT_TRUE(WaitUntil([&] { return DecodesWhole(ReadFile(image())); }, 10));
    EXPECT_TRUE(WaitUntil([&] { return FileExists(webDir() + "/cam.html"); }, 6));
    ASSERT_TRUE(WaitUntil([&] { return bus_->Received().size() == 2; }, 10));
    EXPECT_EQ(bus_->Received()[1].rfind("Quorvane: images are written again\tLast image ", 0), 0u)
        << bus_->Received()[1];
    EXPECT_TRUE(LogHas("images are written again after "));
    // The panel with its status line, for the record.
    x_->Screenshot(std::string(E2E_ARTIFACT_DIR) + "/panel-keep-going.png");

    x_->Key("alt+g");
    x_->Key("alt+c");
    EXPECT_EQ(WaitForExit(), 0);
}

TEST_F(Unattended, FolderGoneWithTheBoxOffShowsTheTwoBoxesAndStops) {
    StartGrabbingWithTheServer("");
    std::filesystem::remove_all(webDir());
    ASSERT_TRUE(BoxOpens(10));
    x_->Key("Return");
    ASSERT_TRUE(WaitUntil([&] { return x_->CountWindows("quorvane") == 1; }, 5, 0.1));  // the second box
    x_->Key("Return");
    ASSERT_TRUE(x_->WaitForNoWindow("quorvane", 5));
    EXPECT_FALSE(BoxOpens(7)) << "grabbing went on";
    EXPECT_TRUE(bus_->Received().empty());
    EXPECT_TRUE(LogHas("Cannot write " + image() + ": No such file or directory"));
    x_->Key("alt+c");  // enabled again: grabbing stopped
    EXPECT_EQ(WaitForExit(), 0);
}

// A notification server that takes each call and never answers it.
class HungServer : public Unattended {
protected:
    bool HangingServer() const override { return true; }
};

TEST_F(HungServer, DoesNotHoldUpThePanel) {
    StartGrabbingWithTheServer(kKeepGoingOn);
    std::filesystem::remove_all(webDir());
    ASSERT_TRUE(WaitUntil([&] { return bus_->Received().size() == 1; }, 10)) << "no notification sent";
    // The panel still takes keys at once: Stop, then Close ends the program.
    x_->Key("alt+g");
    x_->Key("alt+c");
    EXPECT_EQ(WaitForExit(5), 0);
}

// The web folder on a small tmpfs of a private mount namespace, so the
// disk can be filled without touching the machine's.
class DiskFull : public Unattended {
protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "a private tmpfs needs root (unshare --mount): skipped";
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            GTEST_SKIP() << "no private mount namespace here (unshare --mount): skipped";
        Unattended::SetUp();
        ASSERT_EQ(mount("tmpfs", webDir().c_str(), "tmpfs", 0, "size=2m,mode=0755"), 0) << std::strerror(errno);
        mounted_ = true;
    }
    void TearDown() override {
        Unattended::TearDown();
        if (mounted_) umount2(webDir().c_str(), MNT_DETACH);
    }
    // Takes every free block of the tmpfs.
    void Fill(const std::string& path) {
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        std::vector<char> block(4096, 'x');
        while (write(fd, block.data(), block.size()) > 0) {
        }
        close(fd);
    }
    bool mounted_ = false;
};

TEST_F(DiskFull, WithTheBoxOnTheOldImageStaysWholeAndGrabbingGoesOn) {
    StartGrabbingWithTheServer(kKeepGoingOn);
    const std::string filler = webDir() + "/filler";
    Fill(filler);
    const std::string failure = "Cannot write " + image() + ": No space left on device";
    bool whole = true;
    auto poll = [&](const std::function<bool()>& done) {
        return [&, done] {
            whole = whole && DecodesWhole(ReadFile(image()));
            return done();
        };
    };
    ASSERT_TRUE(WaitUntil(poll([&] { return LogHas(failure); }), 12, 0.05)) << programLog();
    const ino_t kept = Inode(image());
    ASSERT_TRUE(WaitUntil(poll([&] { return Count(programLog(), failure) >= 2; }), 12, 0.05)) << "grabbing stopped";
    EXPECT_TRUE(whole) << "the image was cut";
    EXPECT_EQ(Inode(image()), kept);
    EXPECT_EQ(x_->CountWindows("quorvane"), 0) << "a message box opened";
    EXPECT_EQ(bus_->Received(), std::vector<std::string>{"Quorvane: cannot write the image\t" + failure});
    // No temporary files are left behind to fill the disk further.
    for (const auto& entry : std::filesystem::directory_iterator(webDir()))
        EXPECT_EQ(entry.path().filename().string().rfind(".Quorvane", 0), std::string::npos) << entry.path();

    std::filesystem::remove(filler);
    ASSERT_TRUE(WaitUntil(poll([&] { return Inode(image()) != kept; }), 12, 0.05));
    EXPECT_TRUE(whole);
    EXPECT_TRUE(DecodesWhole(ReadFile(image())));
    ASSERT_TRUE(WaitUntil([&] { return bus_->Received().size() == 2; }, 10));
    EXPECT_EQ(bus_->Received()[1].rfind("Quorvane: images are written again\t", 0), 0u);
    x_->Key("alt+g");
    x_->Key("alt+c");
    EXPECT_EQ(WaitForExit(), 0);
}

}  // namespace

}  // namespace e2e
