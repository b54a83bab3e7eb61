// OutputFile against a real file system: readers must see the old file or
// the new one, never a part, and failures must leave the old one.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "image_test_support.h"
#include "files/output_file.h"
#include "webpage/page_writer.h"

namespace {

using imagetest::ReadBytes;
using imagetest::TempDir;
using platform::FileException;
using platform::OutputFile;

std::string ReadText(const std::string& path) {
    std::vector<uint8_t> bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

mode_t ModeOf(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : saved_(umask(mask)) {}
    ~ScopedUmask() { umask(saved_); }

private:
    mode_t saved_;
};

TEST(OutputFile, OldContentUntilCloseThenTheNewWithNothingLeftOver) {
    TempDir dir;
    const std::string path = dir.File("page.html");
    imagetest::WriteBytes(path, "old");
    OutputFile file;
    ASSERT_TRUE(file.Open(path));
    file.Write("new content", 11);
    EXPECT_EQ(ReadText(path), "old");  // a reader now still gets the whole old file
    EXPECT_EQ(dir.Names().size(), 2u);
    file.Close();
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(ReadText(path), "new content");
    EXPECT_EQ(dir.Names(), std::set<std::string>{"page.html"});
}

TEST(OutputFile, StreamWritesAreFlushedByClose) {
    TempDir dir;
    const std::string path = dir.File("a.jpg");
    OutputFile file;
    ASSERT_TRUE(file.Open(path));
    FILE* stream = file.Stream();
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(file.Stream(), stream);
    std::fputs("through stdio", stream);
    file.Close();
    EXPECT_EQ(ReadText(path), "through stdio");
    EXPECT_EQ(dir.Names(), std::set<std::string>{"a.jpg"});
}

TEST(OutputFile, DestroyedUnclosedLeavesThePreviousFile) {
    TempDir dir;
    const std::string path = dir.File("a.bmp");
    imagetest::WriteBytes(path, "previous");
    {
        OutputFile file;
        ASSERT_TRUE(file.Open(path));
        file.Write("half", 4);
        std::fputs("and more", file.Stream());
    }
    EXPECT_EQ(ReadText(path), "previous");
    EXPECT_EQ(dir.Names(), std::set<std::string>{"a.bmp"});

    // Without a previous file there is nothing afterwards either.
    { OutputFile file; ASSERT_TRUE(file.Open(dir.File("new.bmp"))); }
    EXPECT_EQ(dir.Names(), std::set<std::string>{"a.bmp"});
}

// A web server under another user must be able to read the file, whatever
// mode the previous one had.
TEST(OutputFile, ModeIs0666LessTheUmask) {
    for (mode_t mask : {mode_t(022), mode_t(027), mode_t(077)}) {
        ScopedUmask scoped(mask);
        TempDir dir;
        const std::string fresh = dir.File("fresh");
        const std::string replaced = dir.File("replaced");
        imagetest::WriteBytes(replaced, "x");
        ASSERT_EQ(chmod(replaced.c_str(), 0600), 0);
        for (const std::string& path : {fresh, replaced}) {
            OutputFile file;
            ASSERT_TRUE(file.Open(path));
            file.Write("y", 1);
            file.Close();
            EXPECT_EQ(ModeOf(path), 0666 & ~mask) << path << " umask " << std::oct << mask;
        }
    }
}

// The upload, notifier and bus threads create files while the cycle
// writes: their files must get the mode the umask gives, every time.
TEST(OutputFile, OtherThreadsFilesKeepTheUmaskWhileFilesAreWritten) {
    ScopedUmask scoped(077);
    TempDir dir;
    std::atomic<bool> writing{true};
    std::atomic<int> created{0}, wrongMode{0};
    std::thread other([&] {
        const std::string path = dir.File("other");
        while (writing) {
            int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0) continue;
            struct stat st;
            if (fstat(fd, &st) == 0 && (st.st_mode & 0777) != 0600) ++wrongMode;
            close(fd);
            unlink(path.c_str());
            ++created;
        }
    });
    const std::string page = dir.File("page.html");
    for (int i = 0; i < 20000 && wrongMode == 0; ++i) {
        OutputFile file;
        ASSERT_TRUE(file.Open(page));
        file.Write("p", 1);
        file.Close();
    }
    writing = false;
    other.join();
    EXPECT_GT(created, 0);
    EXPECT_EQ(wrongMode, 0) << "of " << created << " files";
    EXPECT_EQ(ModeOf(page), 0600u);
}

TEST(OutputFile, ReadOnlyTargetIsAnOpenFailureAndLeftAlone) {
    TempDir dir;
    const std::string path = dir.File("a.jpg");
    imagetest::WriteBytes(path, "keep");
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    OutputFile file;
    errno = 0;
    EXPECT_FALSE(file.Open(path));
    EXPECT_EQ(errno, EACCES);
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(ReadText(path), "keep");
    EXPECT_EQ(ModeOf(path), 0444u);
    EXPECT_EQ(dir.Names(), std::set<std::string>{"a.jpg"});
}

// A file we have no right to write is refused like a read-only one, even
// where the folder would let a rename replace it. As root the case runs in
// a child as nobody; root itself may write the file.
TEST(OutputFile, SomeoneElsesFileInAnOpenFolderIsAnOpenFailure) {
    TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    const std::string path = dir.File("page.html");
    imagetest::WriteBytes(path, "theirs");
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);

    imagetest::ChildResult child = imagetest::RunInChild(0, [&](int fd) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 10;
        if (geteuid() == 0) return 11;
        OutputFile file;
        errno = 0;
        if (file.Open(path)) {
            file.Write("mine", 4);
            try {
                file.Close();
            } catch (const FileException&) {
            }
            return 12;
        }
        imagetest::WriteAll(fd, std::to_string(errno));
        return 0;
    });
    ASSERT_TRUE(child.exited);
    if (child.code == 10 || child.code == 11) GTEST_SKIP() << "cannot drop root rights here";
    EXPECT_EQ(child.code, 0);
    EXPECT_EQ(child.output, std::to_string(EACCES));
    EXPECT_EQ(ReadText(path), "theirs");
    EXPECT_EQ(dir.Names(), std::set<std::string>{"page.html"});
}

// A name so long that the hidden temporary name beside it cannot be made
// is still a valid file: it is written in place.
TEST(OutputFile, LongestNameIsWrittenInPlace) {
    TempDir dir;
    const std::string path = dir.File(std::string(250, 'q') + ".html");
    imagetest::WriteBytes(path, "old page");
    OutputFile file;
    ASSERT_TRUE(file.Open(path)) << std::strerror(errno);
    file.Write("new", 3);
    file.Close();
    EXPECT_EQ(ReadText(path), "new");
    EXPECT_EQ(dir.Names().size(), 1u);
}

TEST(OutputFile, MissingFolderAndFolderAsTargetFailToOpen) {
    TempDir dir;
    OutputFile file;
    errno = 0;
    EXPECT_FALSE(file.Open(dir.File("missing/a.jpg")));
    EXPECT_EQ(errno, ENOENT);
    errno = 0;
    EXPECT_FALSE(file.Open(dir.path()));
    EXPECT_EQ(errno, EISDIR);
    EXPECT_TRUE(dir.Names().empty());
}

TEST(OutputFile, WriteOrCloseWithoutOpenThrows) {
    OutputFile file;
    EXPECT_THROW(file.Write("x", 1), FileException);
    EXPECT_THROW(file.Close(), FileException);
    EXPECT_EQ(file.Stream(), nullptr);
}

// Both ways of writing meet a full disk (a file size limit in a child):
// Write throws at once, the stdio stream's error surfaces at Close.
TEST(OutputFile, FailedWritesThrowAndKeepThePreviousFile) {
    for (bool viaStream : {false, true}) {
        TempDir dir;
        const std::string path = dir.File("a.bmp");
        imagetest::WriteBytes(path, "previous");
        imagetest::ChildResult child = imagetest::RunInChild(4096, [&](int fd) {
            std::vector<char> block(64 * 1024, 'z');
            OutputFile file;
            if (!file.Open(path)) return 2;
            try {
                if (viaStream) {
                    std::fwrite(block.data(), 1, block.size(), file.Stream());
                } else {
                    file.Write(block.data(), block.size());
                    return 3;  // should have thrown
                }
                file.Close();
                return 4;  // should have thrown
            } catch (const FileException& e) {
                imagetest::WriteAll(fd, std::to_string(e.error()));
                return 0;
            }
        });
        ASSERT_TRUE(child.exited);
        EXPECT_EQ(child.code, 0) << (viaStream ? "stream" : "write");
        // stdio keeps no error number: a failed stream reports EIO.
        EXPECT_EQ(child.output, std::to_string(viaStream ? EIO : EFBIG));
        EXPECT_EQ(ReadText(path), "previous");
        EXPECT_EQ(dir.Names(), std::set<std::string>{"a.bmp"});
    }
}

// A folder that takes no new file (no temporary one can be made) with a
// target that is writable: the target is written in place. Root may
// write anywhere, so as root the case runs in a child as nobody.
TEST(OutputFile, InPlaceWhenTheFolderIsClosedButTheFileIsWritable) {
    TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);  // let nobody through
    const std::string folder = dir.File("site");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string path = folder + "/a.jpg";
    imagetest::WriteBytes(path, "old old old");
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);

    imagetest::ChildResult child = imagetest::RunInChild(0, [&](int) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 10;
        if (geteuid() == 0) return 11;
        OutputFile file;
        if (!file.Open(path)) return 12;
        file.Write("new", 3);
        try {
            file.Close();
        } catch (const FileException&) {
            return 13;
        }
        return 0;
    });
    chmod(folder.c_str(), 0755);
    ASSERT_TRUE(child.exited);
    if (child.code == 10 || child.code == 11) GTEST_SKIP() << "cannot drop root rights here";
    EXPECT_EQ(child.code, 0);
    EXPECT_EQ(ReadText(path), "new");
    EXPECT_EQ(imagetest::ReadBytes(path).size(), 3u);  // truncated, not overlaid
    EXPECT_EQ(TempDir::NamesIn(folder), std::set<std::string>{"a.jpg"});
}

// A page or image linked into a web root: the file the links lead to is
// replaced in its own folder and every link stays as it was. Link targets
// are given as written into the link; "@" stands for the test's folder.
struct LinkCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // web/<name> -> target
    std::vector<std::string> storeFiles;                     // in store/, holding "old"
    int openError;                                           // 0: opens
    std::string written;                                     // file that gets "new"
};

TEST(OutputFile, LinksAreFollowedAndStayLinks) {
    const LinkCase cases[] = {
        {"absolute link to a file", {{"a.jpg", "@/store/a.jpg"}}, {"a.jpg"}, 0, "store/a.jpg"},
        {"relative link to a file", {{"a.jpg", "../store/a.jpg"}}, {"a.jpg"}, 0, "store/a.jpg"},
        {"link to a link", {{"a.jpg", "b.jpg"}, {"b.jpg", "../store/a.jpg"}}, {"a.jpg"}, 0, "store/a.jpg"},
        {"link through a linked folder", {{"a.jpg", "up/store/a.jpg"}, {"up", ".."}}, {"a.jpg"}, 0, "store/a.jpg"},
        {"dangling link", {{"a.jpg", "../store/new.jpg"}}, {}, 0, "store/new.jpg"},
        {"dangling link into no folder", {{"a.jpg", "../nowhere/a.jpg"}}, {}, ENOENT, ""},
        {"link to a folder", {{"a.jpg", "../store"}}, {"x"}, EISDIR, ""},
        {"loop", {{"a.jpg", "b.jpg"}, {"b.jpg", "a.jpg"}}, {}, ELOOP, ""},
        {"link to itself", {{"a.jpg", "a.jpg"}}, {}, ELOOP, ""},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string web = dir.File("web"), store = dir.File("store");
        ASSERT_EQ(mkdir(web.c_str(), 0755), 0);
        ASSERT_EQ(mkdir(store.c_str(), 0755), 0);
        for (const std::string& name : c.storeFiles) imagetest::WriteBytes(store + "/" + name, "old");
        std::set<std::string> linkNames;
        for (const auto& link : c.links) {
            std::string target = link.second[0] == '@' ? dir.path() + link.second.substr(1) : link.second;
            ASSERT_EQ(symlink(target.c_str(), (web + "/" + link.first).c_str()), 0);
            linkNames.insert(link.first);
        }
        const std::set<std::string> storeBefore = TempDir::NamesIn(store);

        OutputFile file;
        errno = 0;
        bool opened = file.Open(web + "/a.jpg");
        EXPECT_EQ(opened, c.openError == 0);
        if (!opened) {
            EXPECT_EQ(errno, c.openError) << std::strerror(errno);
        } else {
            file.Write("new", 3);
            // The temporary file is beside the target, so the rename stays in one folder.
            EXPECT_EQ(TempDir::NamesIn(store).size(), storeBefore.size() + 1);
            file.Close();
            EXPECT_EQ(ReadText(dir.File(c.written)), "new");
        }
        EXPECT_EQ(TempDir::NamesIn(web), linkNames);
        for (const auto& link : c.links) {
            struct stat st;
            ASSERT_EQ(lstat((web + "/" + link.first).c_str(), &st), 0);
            EXPECT_TRUE(S_ISLNK(st.st_mode)) << link.first << " is no longer a link";
        }
        std::set<std::string> storeAfter = storeBefore;
        if (opened) storeAfter.insert(c.written.substr(c.written.rfind('/') + 1));
        EXPECT_EQ(TempDir::NamesIn(store), storeAfter);
        for (const std::string& name : c.storeFiles) {
            if (dir.File("store/" + name) != dir.File(c.written)) {
                EXPECT_EQ(ReadText(store + "/" + name), "old");
            }
        }
    }
}

// The same through the writers: a page and an image linked from a web root.
TEST(OutputFile, LinkedPageAndImageKeepTheirLinks) {
    TempDir dir;
    const std::string web = dir.File("web"), store = dir.File("store");
    ASSERT_EQ(mkdir(web.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(store.c_str(), 0755), 0);
    imagetest::WriteBytes(store + "/q.html", "old page");
    ASSERT_EQ(symlink("../store/q.html", (web + "/q.html").c_str()), 0);
    ASSERT_EQ(symlink("../store/q.bmp", (web + "/q.bmp").c_str()), 0);  // dangling until the first image

    webpage::PageInputs page;
    page.pageTitle = "Linked";
    EXPECT_EQ(webpage::WriteWebPage(web + "/q.html", page), 1);
    EXPECT_EQ(ReadText(store + "/q.html"), webpage::ComposeWebPage(page));

    platform::MemoryBitmap frame = imagetest::MakeFrame(4, 2, 24);
    platform::Palette palette{};
    imagetest::RecordingHost host;
    for (int cycle = 0; cycle < 2; ++cycle) {
        ASSERT_EQ(imagefile::WriteImageFile(web + "/q.bmp", frame.Describe(), frame, palette,
                                            imagefile::kBmpFormat, host),
                  1);
    }
    EXPECT_TRUE(host.events.empty());
    EXPECT_EQ(ReadBytes(store + "/q.bmp").size(), 54u + 2 * 12);
    EXPECT_EQ(TempDir::NamesIn(store), (std::set<std::string>{"q.bmp", "q.html"}));
    for (const char* name : {"/q.html", "/q.bmp"}) {
        struct stat st;
        ASSERT_EQ(lstat((web + name).c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << name;
    }
}

}  // namespace
