// "%h" and "%u" in an upload address: what each PC puts in, and that a
// name can never change which server or folder the address means.
#include <gtest/gtest.h>

#include <memory>

#include "publish/address_names.h"
#include "publish/destination.h"
#include "publish/upload_worker.h"
#include "temp_files.h"
#include "tests/fakes/fake_transfer.h"

namespace {

TEST(AddressNames, ShortHostNames) {
    const struct {
        const char* node;
        const char* host;
    } cases[] = {
        {"Lab-PC07.example.net", "lab-pc07"}, {"kiosk_3", "kiosk_3"},   {"BUILD farm 2", "build-farm-2"},
        {"café", "caf--"},                    {"", "pc"},               {"a/b@c:d", "a-b-c-d"},
    };
    for (const auto& c : cases) EXPECT_EQ(publish::ShortHostName(c.node), c.host) << c.node;
}

TEST(AddressNames, ExpandsOnlyItsOwnNames) {
    const publish::AddressNames names{"lab-pc07", "ann"};
    const struct {
        const char* address;
        const char* used;
    } cases[] = {
        {"s3://lab-screens/%h/", "s3://lab-screens/lab-pc07/"},
        {"sftp://web@example.net/www/screens/%h/", "sftp://web@example.net/www/screens/lab-pc07/"},
        {"https://dav.example.net/%u/%h", "https://dav.example.net/ann/lab-pc07"},
        // Percent escapes of the address itself stay as they are.
        {"ftp://a%40b@example.net/%41%h", "ftp://a%40b@example.net/%41lab-pc07"},
        {"s3://b/%H/%x/%", "s3://b/%H/%x/%"},
    };
    for (const auto& c : cases) EXPECT_EQ(publish::ExpandAddress(c.address, names), c.used) << c.address;

    // A login name with URL syntax in it stays inside its folder.
    publish::AddressNames odd{"pc", "eve@evil.example:22/x"};
    publish::ParsedDestination p = publish::ParseDestination(publish::ExpandAddress("sftp://web@example.net/www/%u/", odd));
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.destination.host, "example.net");
    EXPECT_EQ(p.destination.port, 0);
    EXPECT_EQ(p.destination.folder, "/www/eve%40evil.example%3A22%2Fx/");
}

TEST(AddressNames, HostFolderIsTheLastFolder) {
    for (const char* yes : {"s3://lab/%h/", "s3://lab/%h", "sftp://w@h/www/s/%h//", "https://dav/%h/"})
        EXPECT_TRUE(publish::EndsInHostFolder(yes)) << yes;
    for (const char* no : {"s3://%h/", "s3://lab/%h/x/", "s3://lab/pc-%h/", "s3://lab/%u/", "", "%h"})
        EXPECT_FALSE(publish::EndsInHostFolder(no)) << no;
}

TEST(AddressNames, TheUploadGoesWhereThisPcSaysAndIsReportedSo) {
    testfiles::TempFolder folder;
    auto transfer = std::make_unique<fakes::FakeTransfer>();
    fakes::FakeTransfer* server = transfer.get();
    publish::UserEnvironment env;
    env.home = folder.path();
    env.sshAgent = true;
    env.names = {"kiosk-3", "ann"};
    publish::UploadWorker worker(std::move(transfer), env);
    publish::UploadSettings settings;
    settings.url = "sftp://web@example.net/www/%h/";
    settings.on = 1;
    worker.Configure(settings);
    const std::string image = folder / "Quorvane.jpg";
    testfiles::WriteFile(image, "jpeg");
    worker.Hand(publish::FileKind::Image, image);
    ASSERT_TRUE(worker.WaitIdle(std::chrono::milliseconds(5000)));
    ASSERT_FALSE(server->Requests().empty());
    EXPECT_EQ(server->Requests()[0].url, "sftp://example.net/www/kiosk-3/.Quorvane.jpg.upload");
    std::vector<publish::UploadResult> results = worker.TakeResults();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].ok) << results[0].error;
    // The status line and the log show it as used.
    EXPECT_EQ(results[0].address, "sftp://web@example.net/www/kiosk-3/");
}

}  // namespace
