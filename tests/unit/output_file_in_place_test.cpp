// Writing in place, where a folder takes no temporary file: as a user who
// is not root, beside a reader decoding the image with libjpeg, and on a
// full disk, where the old image must stay whole.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "image_test_support.h"
#include "jpeg_rows.h"
#include "files/output_file.h"
#include "files/reader_fence.h"
#include "process/process_signals.h"
#include "webpage/page_writer.h"

namespace {

using imagetest::ReadBytes;
using imagetest::RecordingHost;
using imagetest::TempDir;

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

// Root may write anywhere, so the writer drops to nobody first. 0 once
// it is nobody, or when it never was root.
int DropRoot() {
    if (geteuid() != 0) return 0;
    if (setgroups(0, nullptr) != 0 || setgid(kNogroup) != 0 || setuid(kNobody) != 0) return -1;
    return geteuid() == 0 ? -1 : 0;
}

// Gives a file to the user the writer will run as.
void GiveToWriter(const std::string& path) {
    if (geteuid() == 0) {
        ASSERT_EQ(chown(path.c_str(), kNobody, kNogroup), 0) << path;
    }
}

struct Decoded {
    bool whole = false;  // no error and no warning: a torn file warns or fails
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
    bool operator==(const Decoded& other) const {
        return whole && other.whole && width == other.width && height == other.height && rgb == other.rgb;
    }
};

struct StrictErrors {
    jpeg_error_mgr standard;
    jmp_buf jump;
    bool warned = false;
};

void JumpOnError(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<StrictErrors*>(cinfo->err)->jump, 1); }

void NoteWarning(j_common_ptr cinfo, int level) {
    if (level < 0) reinterpret_cast<StrictErrors*>(cinfo->err)->warned = true;
}

// Nothing with a destructor lives in this frame across the jump.
bool DecodeRows(jpeg_decompress_struct* cinfo, StrictErrors* errors, const std::vector<uint8_t>* bytes,
                Decoded* out) {
    if (setjmp(errors->jump)) return false;
    jpeg_mem_src(cinfo, bytes->data(), static_cast<unsigned long>(bytes->size()));
    jpeg_read_header(cinfo, TRUE);
    out->width = static_cast<int>(cinfo->image_width);
    out->height = static_cast<int>(cinfo->image_height);
    jpegtest::ReadRgbRows(cinfo, &out->rgb);
    return true;
}

Decoded DecodeJpeg(const std::vector<uint8_t>& bytes) {
    Decoded out;
    if (bytes.empty()) return out;
    StrictErrors errors;
    jpeg_decompress_struct cinfo;
    cinfo.err = jpeg_std_error(&errors.standard);
    errors.standard.error_exit = JumpOnError;
    errors.standard.emit_message = NoteWarning;
    jpeg_create_decompress(&cinfo);
    bool done = DecodeRows(&cinfo, &errors, &bytes, &out);
    jpeg_destroy_decompress(&cinfo);
    out.whole = done && !errors.warned;
    return out;
}

// The image as a web server gets it: opened, read whole, closed.
std::vector<uint8_t> ReadAsServer(const std::string& path) {
    std::vector<uint8_t> bytes;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return bytes;
    uint8_t block[16384];
    ssize_t n;
    while ((n = read(fd, block, sizeof block)) > 0) bytes.insert(bytes.end(), block, block + n);
    close(fd);
    return bytes;
}

int WriteJpeg(const std::string& path, const platform::MemoryBitmap& frame, RecordingHost& host) {
    platform::Palette palette{};
    return imagefile::WriteImageFile(path, frame.Describe(), frame, palette, 0, host);
}

// Two pictures of different sizes, so that the file both grows and shrinks.
struct TwoImages {
    platform::MemoryBitmap large = imagetest::MakeFrame(320, 240, 24);
    platform::MemoryBitmap small = imagetest::MakeFrame(200, 150, 32);
    Decoded largeDecoded, smallDecoded;
    std::vector<uint8_t> largeBytes, smallBytes;

    explicit TwoImages(const TempDir& scratch) {
        RecordingHost host;
        EXPECT_EQ(WriteJpeg(scratch.File("large.jpg"), large, host), 1);
        EXPECT_EQ(WriteJpeg(scratch.File("small.jpg"), small, host), 1);
        largeBytes = ReadBytes(scratch.File("large.jpg"));
        smallBytes = ReadBytes(scratch.File("small.jpg"));
        largeDecoded = DecodeJpeg(largeBytes);
        smallDecoded = DecodeJpeg(smallBytes);
    }
};

// A folder of mode 555 holding an image the writer may write. The folder
// around it lets nobody through.
struct ClosedSite {
    TempDir dir;
    std::string folder = dir.File("site");
    std::string image = folder + "/shot.jpg";

    explicit ClosedSite(const std::vector<uint8_t>& oldImage) {
        EXPECT_EQ(chmod(dir.path().c_str(), 0755), 0);
        EXPECT_EQ(mkdir(folder.c_str(), 0755), 0);
        imagetest::WriteBytes(image, std::string(oldImage.begin(), oldImage.end()));
        GiveToWriter(image);
        EXPECT_EQ(chmod(image.c_str(), 0644), 0);
        EXPECT_EQ(chmod(folder.c_str(), 0555), 0);
    }
};

// What a reader saw while the writer rewrote the image.
struct ReadsBesideWrites {
    int writerExit = -1;  // the writer's exit code, -1 when it did not exit
    int reads = 0, large = 0, small = 0, torn = 0;
};

// The writer exits 15 when a fence was not had: on a loaded machine a
// reader may keep the file open longer than the writer waits.
constexpr int kFenceMissed = 15;
constexpr int kNeverFenced = 16;  // no write at all held readers off

// The writer rewrites the image again and again as nobody while this
// process reads it as a web server would.
ReadsBesideWrites RewriteWhileReading(const TwoImages& images, const ClosedSite& site) {
    // At least this many writes, and for at least this long: on a busy
    // machine the reader may get few turns in a short run.
    constexpr int kWrites = 400;
    constexpr auto kWriting = std::chrono::seconds(1);
    ReadsBesideWrites seen;
    int go[2];
    if (pipe(go) != 0) return seen;
    pid_t writer = fork();
    if (writer < 0) return seen;
    if (writer == 0) {
        close(go[1]);
        char start;
        if (read(go[0], &start, 1) != 1) _exit(9);
        if (DropRoot() != 0) _exit(10);
        // As in the program: signals set before any thread, then threads
        // that must never see SIGIO's handling change under them.
        platform::PrepareProcessSignals();
        std::atomic<bool> done{false}, changed{false};
        std::thread watcher([&] {
            while (!done) {
                struct sigaction now {};
                if (sigaction(SIGIO, nullptr, &now) != 0 || now.sa_handler != SIG_DFL) changed = true;
            }
        });
        RecordingHost host;
        int code = 0;
        unsigned long writes = 0;
        // In pairs, the small picture last.
        const auto begun = std::chrono::steady_clock::now();
        for (int i = 0; code == 0 && (i < kWrites || std::chrono::steady_clock::now() - begun < kWriting); i += 2) {
            writes += 2;
            if (WriteJpeg(site.image, images.large, host) != 1 || WriteJpeg(site.image, images.small, host) != 1)
                code = 12;
        }
        done = true;
        watcher.join();
        if (code == 0 && !host.events.empty()) code = 13;
        if (code == 0 && changed) code = 14;
        if (code == 0 && platform::ReaderFence::Missed() >= writes) code = kNeverFenced;
        if (code == 0 && platform::ReaderFence::Missed() > 0) code = kFenceMissed;
        _exit(code);
    }
    close(go[0]);

    std::atomic<bool> writing{true}, reading{false};
    std::thread reader([&] {
        // Requests come at any moment, never in step with the writer.
        std::mt19937 random(7);
        std::uniform_int_distribution<int> pause(0, 1500);
        while (writing) {
            std::this_thread::sleep_for(std::chrono::microseconds(pause(random)));
            reading = true;
            Decoded got = DecodeJpeg(ReadAsServer(site.image));
            ++seen.reads;
            if (got == images.largeDecoded)
                ++seen.large;
            else if (got == images.smallDecoded)
                ++seen.small;
            else
                ++seen.torn;
        }
    });
    // The writer starts once the reader reads.
    while (!reading) std::this_thread::yield();
    if (write(go[1], "x", 1) != 1) kill(writer, SIGKILL);
    close(go[1]);
    int status = 0;
    waitpid(writer, &status, 0);
    writing = false;
    reader.join();
    if (WIFEXITED(status)) seen.writerExit = WEXITSTATUS(status);
    return seen;
}

// Every read must decode whole, as one of the two pictures, in a run
// where every write held readers off.
TEST(OutputFileInPlace, ReaderNeverSeesATornImage) {
    TempDir scratch;
    TwoImages images(scratch);
    ASSERT_TRUE(images.largeDecoded.whole && images.smallDecoded.whole);
    ClosedSite site(images.smallBytes);
    ReadsBesideWrites seen;
    for (int run = 0; run < 5; ++run) {
        seen = RewriteWhileReading(images, site);
        if (seen.writerExit != kFenceMissed) break;
    }
    if (seen.writerExit == 10) GTEST_SKIP() << "cannot drop root rights here";
    if (seen.writerExit == kFenceMissed) GTEST_SKIP() << "readers were never all held off: the machine is too busy";
    EXPECT_NE(seen.writerExit, 14) << "SIGIO's handling changed while threads ran";
    EXPECT_NE(seen.writerExit, kNeverFenced) << "no write held readers off";
    EXPECT_EQ(seen.writerExit, 0) << "a write failed or showed a message";
    EXPECT_EQ(seen.torn, 0) << "of " << seen.reads << " reads";
    EXPECT_GT(seen.large, 0);
    EXPECT_GT(seen.small, 0);
    EXPECT_EQ(ReadBytes(site.image), images.smallBytes);  // the last write, cut to its length
    EXPECT_EQ(TempDir::NamesIn(site.folder), std::set<std::string>{"shot.jpg"});
}

// The disks below are mounted in a private mount namespace, so nothing
// outside the test sees them: a small tmpfs, which reserves room; an ext2
// image, which cannot reserve but counts its free blocks; a ramfs, which
// does neither.
enum class Writer { kJpeg, kBmp, kPage };
enum class Disk { kTmpfs, kExt2, kRamfs };

struct DiskCase {
    const char* name;
    Writer writer;
    Disk disk;
    bool folderClosed;    // mode 555: written in place
    bool full;            // filled up before the write
    int result;           // what the writer returns
    const char* message;  // what the host is shown, "" for nothing; in place, the path follows
};

// The large page has a long title: it needs more room than the block the
// small one already holds.
int WriteWith(Writer writer, const std::string& path, bool large, RecordingHost& host) {
    if (writer == Writer::kPage) {
        webpage::PageInputs in;
        in.intervalSeconds = 20;
        in.pageTitle = large ? std::string(9000, 't') : "Ours";
        in.imageSource = "./shot.jpg";
        return webpage::WriteWebPage(path, in);
    }
    platform::MemoryBitmap frame = imagetest::MakeFrame(large ? 640 : 120, large ? 480 : 90, 24);
    platform::Palette palette{};
    int format = writer == Writer::kBmp ? imagefile::kBmpFormat : 0;
    return imagefile::WriteImageFile(path, frame.Describe(), frame, palette, format, host);
}

std::vector<uint8_t> SmallFile(Writer writer, const TempDir& scratch) {
    RecordingHost host;
    EXPECT_EQ(WriteWith(writer, scratch.File("small"), false, host), 1);
    return ReadBytes(scratch.File("small"));
}

// Lines "key=value" from the child.
std::map<std::string, std::string> ParseReport(const std::string& text) {
    std::map<std::string, std::string> report;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        size_t eq = line.find('=');
        if (eq != std::string::npos) report[line.substr(0, eq)] += line.substr(eq + 1);
    }
    return report;
}

void FillDisk(const std::string& path) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    std::vector<char> block(4096, 'f');
    while (fd >= 0 && write(fd, block.data(), block.size()) > 0) {
    }
    if (fd >= 0) close(fd);
}

// In the child, after unshare: an empty error text when the disk is there.
std::string MountDisk(Disk disk, const std::string& folder, const TempDir& scratch) {
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("private mounts: ") + std::strerror(errno);
    if (disk == Disk::kTmpfs && mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=256k,mode=0755") != 0)
        return std::string("tmpfs: ") + std::strerror(errno);
    if (disk == Disk::kRamfs && mount("ramfs", folder.c_str(), "ramfs", 0, "mode=0755") != 0)
        return std::string("ramfs: ") + std::strerror(errno);
    if (disk == Disk::kExt2) {
        // No reserved blocks: what root fills, nobody cannot use either.
        const std::string image = scratch.File("ext2.img");
        imagetest::WriteBytes(image, "");
        if (truncate(image.c_str(), 1 << 20) != 0) return "image file";
        std::string make = "PATH=$PATH:/sbin:/usr/sbin mke2fs -q -F -t ext2 -m 0 " + image;
        if (std::system(make.c_str()) != 0) return "mke2fs failed";
        std::string attach = "mount -o loop " + image + " " + folder + " 2>&1";
        if (std::system(attach.c_str()) != 0) return "no loop device for an ext2 image";
        if (chmod(folder.c_str(), 0755) != 0 || rmdir((folder + "/lost+found").c_str()) != 0) return "ext2 root";
    }
    return "";
}

// Writes the small file, maybe fills the disk, then has nobody write the
// large one. The checks run in the child, where the disk is mounted.
std::map<std::string, std::string> RunOnDisk(const DiskCase& c) {
    TempDir scratch;
    const std::vector<uint8_t> old = SmallFile(c.writer, scratch);
    EXPECT_FALSE(old.empty());
    EXPECT_EQ(chmod(scratch.path().c_str(), 0755), 0);
    const std::string folder = scratch.File("disk");
    EXPECT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string path = folder + "/shot";

    imagetest::ChildResult child = imagetest::RunInChild(0, [&](int fd) {
        std::string failed = unshare(CLONE_NEWNS) != 0 ? std::string("unshare: ") + std::strerror(errno)
                                                       : MountDisk(c.disk, folder, scratch);
        if (!failed.empty()) {
            imagetest::WriteAll(fd, "nomount=" + failed + "\n");
            return 0;
        }
        imagetest::WriteBytes(path, std::string(old.begin(), old.end()));
        chmod(path.c_str(), 0644);
        if (geteuid() == 0 && chown(path.c_str(), kNobody, kNogroup) != 0) return 2;
        if (c.full) FillDisk(folder + "/filler");
        // Closed: nobody may make no file there. Open: nobody owns the
        // folder, so the temporary file is made there.
        if (c.folderClosed ? chmod(folder.c_str(), 0555) != 0 : chown(folder.c_str(), kNobody, kNogroup) != 0)
            return 3;
        imagetest::ChildResult writer = imagetest::RunInChild(0, [&](int out) {
            if (DropRoot() != 0) return 10;
            RecordingHost host;
            int result = WriteWith(c.writer, path, true, host);
            imagetest::WriteAll(out, "result=" + std::to_string(result) + "\n");
            for (const std::string& e : host.events) imagetest::WriteAll(out, "event=" + e + "\n");
            return 0;
        });
        std::vector<uint8_t> after = ReadBytes(path);
        imagetest::WriteAll(fd, writer.output);
        imagetest::WriteAll(fd, "writer=" + std::to_string(writer.code) + "\n");
        imagetest::WriteAll(fd, std::string("same=") + (after == old ? "yes" : "no") + "\n");
        if (c.writer == Writer::kJpeg)
            imagetest::WriteAll(fd, std::string("decodes=") + (DecodeJpeg(after).whole ? "yes" : "no") + "\n");
        std::string names = "names=";
        for (const std::string& name : TempDir::NamesIn(folder)) names += name + ",";
        imagetest::WriteAll(fd, names + "\n");
        umount2(folder.c_str(), MNT_DETACH);  // frees the loop device at once
        return 0;
    });
    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.code, 0);
    std::map<std::string, std::string> report = ParseReport(child.output);
    report["path"] = path;
    return report;
}

// Skips unless the disk could be mounted and root rights dropped.
#define SKIP_UNLESS_RAN(report)                                                                        \
    do {                                                                                               \
        if ((report).count("nomount"))                                                                 \
            GTEST_SKIP() << "cannot mount a disk in a private mount namespace (needs root): "         \
                         << (report)["nomount"];                                                       \
        if ((report)["writer"] == "10") GTEST_SKIP() << "cannot drop root rights here";                \
    } while (0)

void ExpectOldFileWhole(const DiskCase& c, std::map<std::string, std::string>& report) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(report["writer"], "0");
    EXPECT_EQ(report["result"], std::to_string(c.result));
    std::string expected = *c.message ? "message:" + std::string(c.message) : "";
    if (c.folderClosed && *c.message) expected += report["path"];
    EXPECT_EQ(report["event"], expected);  // at most one message, and grabbing goes on
    EXPECT_EQ(report["same"], c.result ? "no" : "yes");
    if (c.writer == Writer::kJpeg && !c.result) {
        EXPECT_EQ(report["decodes"], "yes");
    }
    EXPECT_EQ(report["names"], c.full ? "filler,shot," : "shot,");  // no temporary file left
}

// Both ways of meeting a full disk, in place and through a temporary file,
// for both image formats and the page: the write fails and the old file is
// still there, whole.
TEST(OutputFileInPlace, FullDiskLeavesTheOldFileWhole) {
    const DiskCase cases[] = {
        {"jpeg in place", Writer::kJpeg, Disk::kTmpfs, true, true, 0, "No space left on device: "},
        {"bmp in place", Writer::kBmp, Disk::kTmpfs, true, true, 0, "No space left on device: "},
        {"page in place", Writer::kPage, Disk::kTmpfs, true, true, 0, ""},
        {"jpeg through a temporary file", Writer::kJpeg, Disk::kTmpfs, false, true, 0,
         "Output file write error --- out of disk space?"},
    };
    for (const DiskCase& c : cases) {
        std::map<std::string, std::string> report = RunOnDisk(c);
        SKIP_UNLESS_RAN(report);
        ExpectOldFileWhole(c, report);
    }
}

// Where no room can be reserved, the free space decides before a byte is
// written; where the file system keeps no count at all, the write goes on.
TEST(OutputFileInPlace, WithoutReservationTheFreeSpaceDecides) {
    const DiskCase cases[] = {
        {"jpeg in place on ramfs", Writer::kJpeg, Disk::kRamfs, true, false, 1, ""},
        {"bmp in place on a full ext2", Writer::kBmp, Disk::kExt2, true, true, 0, "No space left on device: "},
        {"jpeg in place on ext2 with room", Writer::kJpeg, Disk::kExt2, true, false, 1, ""},
    };
    for (const DiskCase& c : cases) {  // ramfs first: a machine without loop devices still runs it
        std::map<std::string, std::string> report = RunOnDisk(c);
        SKIP_UNLESS_RAN(report);
        ExpectOldFileWhole(c, report);
    }
}

// The log names each folder that is written in place once per run, with
// the reason; the listener (the status line's) gets the same text.
TEST(OutputFileInPlace, EachClosedFolderIsNamedOnceWithTheReason) {
    TempDir scratch;
    const std::vector<uint8_t> old = SmallFile(Writer::kJpeg, scratch);
    ClosedSite first(old), second(old);
    const std::string logPath = scratch.File("log");

    imagetest::ChildResult child = imagetest::RunInChild(0, [&](int fd) {
        int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (log < 0 || dup2(log, STDERR_FILENO) < 0) return 2;
        if (DropRoot() != 0) return 10;
        std::vector<std::string> heard;
        platform::SetUnsafeFolderListener([&](const std::string& text) { heard.push_back(text); });
        RecordingHost host;
        for (const std::string* image : {&first.image, &first.image, &second.image, &first.image}) {
            if (WriteWith(Writer::kJpeg, *image, true, host) != 1) return 3;
        }
        for (const std::string& text : heard) imagetest::WriteAll(fd, text + "\n");
        return 0;
    });
    ASSERT_TRUE(child.exited);
    if (child.code == 10) GTEST_SKIP() << "cannot drop root rights here";
    ASSERT_EQ(child.code, 0);
    const std::string reason = " does not allow safe replacement (Permission denied for a temporary file)";
    EXPECT_EQ(child.output, "folder " + first.folder + reason + ": its files are written in place\n" +
                                "folder " + second.folder + reason + ": its files are written in place\n");
    std::string log = testfiles::ReadFile(logPath);
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 2u) << log;
    EXPECT_NE(lines[0].find(" quorvane: folder " + first.folder + reason), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find(" quorvane: folder " + second.folder + reason), std::string::npos) << lines[1];
}

}  // namespace
