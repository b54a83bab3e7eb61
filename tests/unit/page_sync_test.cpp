// The page on a real disk: an ext2 image mounted in a private mount
// namespace, read back through its image file, which holds only what the
// kernel has written to the disk. A page that is renamed into place before
// its bytes are there can be empty after a power cut.
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "image_test_support.h"
#include "webpage/page_writer.h"

namespace {

using imagetest::TempDir;

// An empty text once the image is mounted on `folder`.
std::string MountExt2(const std::string& image, const std::string& folder) {
    if (unshare(CLONE_NEWNS) != 0) return std::string("unshare: ") + std::strerror(errno);
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("private mounts: ") + std::strerror(errno);
    imagetest::WriteBytes(image, "");
    if (truncate(image.c_str(), 4 << 20) != 0) return "image file";
    std::string make = "PATH=$PATH:/sbin:/usr/sbin mke2fs -q -F -t ext2 " + image;
    if (std::system(make.c_str()) != 0) return "mke2fs failed";
    std::string attach = "mount -o loop " + image + " " + folder + " 2>&1";
    if (std::system(attach.c_str()) != 0) return "no loop device for an ext2 image";
    return "";
}

TEST(PageSync, ThePageIsOnTheDiskWhenTheWriteReturns) {
    TempDir scratch;
    const std::string folder = scratch.File("disk");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    // A title no earlier run left on a reused disk block.
    const std::string title = "synced page " + std::to_string(getpid()) + "-" + std::to_string(time(nullptr));
    imagetest::ChildResult child = imagetest::RunInChild(0, [&](int fd) {
        std::string failed = MountExt2(scratch.File("ext2.img"), folder);
        if (!failed.empty()) {
            imagetest::WriteAll(fd, "nomount:" + failed);
            return 0;
        }
        webpage::PageInputs in;
        in.intervalSeconds = 20;
        in.pageTitle = title;
        in.imageSource = "./shot.jpg";
        int result = webpage::WriteWebPage(folder + "/index.html", in);
        // Read at once: the kernel writes dirty pages back after half a
        // minute, so only a sync has put them there by now.
        std::vector<uint8_t> disk = imagetest::ReadBytes(scratch.File("ext2.img"));
        bool onDisk = std::search(disk.begin(), disk.end(), title.begin(), title.end()) != disk.end();
        imagetest::WriteAll(fd, std::string("result:") + std::to_string(result) + (onDisk ? " on disk" : " cached"));
        umount2(folder.c_str(), MNT_DETACH);
        return 0;
    });
    ASSERT_TRUE(child.exited);
    if (child.output.rfind("nomount:", 0) == 0)
        GTEST_SKIP() << "cannot mount a disk in a private mount namespace (needs root): " << child.output;
    EXPECT_EQ(child.output, "result:1 on disk");
}

}  // namespace
