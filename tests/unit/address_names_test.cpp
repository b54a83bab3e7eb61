// "%h" and "%u" in an upload address: what each PC puts in, and that a
// name can never change which server or folder the address means.
#include <gtest/gtest.h>

#include <memory>

#include "publish/address_names.h"
#include "publish/destination.h"
#include "publish/upload_check.h"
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

}

// A login name is confined as the host name is, for every scheme: it can
// add no server, port or folder, and "." or ".." cannot climb out.
TEST(AddressNames, ALoginNameStaysInsideItsFolder) {
    const struct {
        const char* user;
        const char* folder;  // "" : refused
    } users[] = {
        {"ann", "ann"},
        {"q/../../esc", "q-..-..-esc"},
        {"eve@evil.example:22/x", "eve-evil.example-22-x"},
        {"a%2F..%2Fb", "a-2F..-2Fb"},
        {"j.doe_2", "j.doe_2"},
        {"zoë", "zo--"},
        {"..", ""},
        {".", ""},
        {"", ""},
    };
    const char* addresses[] = {"sftp://web@example.net/www/up/%u/", "ftps://example.net/www/up/%u/",
                               "https://dav.example.net/www/up/%u/", "s3://lab/www/up/%u/"};
    for (const auto& u : users) {
        for (const char* address : addresses) {
            SCOPED_TRACE(std::string(u.user) + " in " + address);
            const publish::AddressNames names{"pc", u.user};
            publish::UploadSettings s;
            s.url = address;
            s.on = 1;
            publish::CheckedUpload checked = publish::CheckUpload(s, names);
            if (!*u.folder) {
                EXPECT_FALSE(checked.ok);
                EXPECT_NE(checked.error.find("login name"), std::string::npos) << checked.error;
                // Even where no check is made, nothing climbs out.
                EXPECT_EQ(publish::ExpandAddress(address, names).find("/up/./"), std::string::npos);
                EXPECT_EQ(publish::ExpandAddress(address, names).find("/up/../"), std::string::npos);
                continue;
            }
            ASSERT_TRUE(checked.ok) << checked.error;
            const publish::Destination& d = checked.destination;
            EXPECT_EQ(d.scheme == publish::Scheme::S3 ? d.bucket : d.host,
                      d.scheme == publish::Scheme::S3 ? "lab" : (d.scheme == publish::Scheme::Https ? "dav.example.net" : "example.net"));
            EXPECT_EQ(d.port, 0);
            const std::string folder = std::string(d.scheme == publish::Scheme::S3 ? "" : "/") + "www/up/" + u.folder + "/";
            EXPECT_EQ(d.folder, folder);
        }
    }
    // Only an address that uses "%u" is refused for the name.
    publish::UploadSettings s;
    s.url = "sftp://example.net/www/%h/";
    EXPECT_TRUE(publish::CheckUpload(s, publish::AddressNames{"pc", ".."}).ok);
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
