// OutputFile against a real file system: readers must see the old file or
// the new one, never a part, and failures must leave the old one.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image_test_support.h"
#include "platform/output_file.h"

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

}  // namespace
