// Values that could change what a request does or what a log line says:
// control characters, bytes that are not UTF-8, a password split by "/",
// an endpoint of another protocol. Each is refused in words that name the
// value and quote nothing secret; the text that is shown is one safe line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "process/log.h"
#include "text/safe_line.h"
#include "publish/credentials.h"
#include "publish/destination.h"
#include "publish/upload_check.h"
#include "publish/upload_plan.h"

namespace {

TEST(SafeLine, MakesOneLineOfValidUtf8) {
    const std::string ellipsis = "\u2026";
    struct Case {
        std::string text;
        std::string shown;
    } cases[] = {
        {"plain words, caf\u00e9 \u00b7 \u2603", "plain words, caf\u00e9 \u00b7 \u2603"},
        {"a\r\nb", "a\\x0D\\x0Ab"},
        {"bell\a esc\x1b[31m del\x7f", "bell\\x07 esc\\x1B[31m del\\x7F"},
        {"tab\there", "tab\\x09here"},
        {std::string("nul\0end", 7), "nul\\x00end"},
        {"c1 \xc2\x9b" "2J", "c1 \\x9B2J"},
        {"bad \xff\xfe utf8", "bad \ufffd\ufffd utf8"},
        {"cut \xe2\x82", "cut \ufffd\ufffd"},
        {"overlong \xc0\xaf", "overlong \ufffd\ufffd"},
        {"surrogate \xed\xa0\x80", "surrogate \ufffd\ufffd\ufffd"},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::SafeLine(c.text), c.shown) << c.shown;

    // Long text is cut at a character, within the limit, and says so.
    std::string snowmen;
    for (int i = 0; i < 40; ++i) snowmen += "\u2603";  // three bytes each
    std::string cut = platform::SafeLine(snowmen, 20);
    EXPECT_LE(cut.size(), 20u);
    EXPECT_EQ(cut, "\u2603\u2603\u2603\u2603\u2603" + ellipsis);
    EXPECT_TRUE(platform::IsUtf8(cut));
    EXPECT_EQ(platform::SafeLine(std::string(20, 'x'), 20), std::string(20, 'x'));
    EXPECT_EQ(platform::SafeLine(std::string(5000, '\n')).size(), platform::kSafeLineLimit - 4 + ellipsis.size());
}

TEST(SafeLine, TheLogWritesOneStampedLinePerCall) {
    char path[] = "/tmp/quorvane-log-XXXXXX";
    int file = mkstemp(path);
    ASSERT_GE(file, 0);
    int saved = dup(STDERR_FILENO);
    dup2(file, STDERR_FILENO);
    platform::LogLine("Cannot upload: the server said \r\n2026-01-01 00:00:00 quorvane: forged\x1b]0;title\a \xff");
    dup2(saved, STDERR_FILENO);
    close(saved);
    char buffer[4096];
    ssize_t n = pread(file, buffer, sizeof buffer, 0);
    close(file);
    unlink(path);
    ASSERT_GT(n, 0);
    std::string log(buffer, static_cast<size_t>(n));
    EXPECT_EQ(log.find('\n'), log.size() - 1) << log;
    EXPECT_EQ(log.find('\x1b'), std::string::npos) << log;
    EXPECT_TRUE(platform::IsUtf8(log));
    EXPECT_NE(log.find("said \\x0D\\x0A2026-01-01"), std::string::npos) << log;
}

TEST(UploadValues, AddressesThatWouldSplitARequestAreRefused) {
    struct Case {
        std::string text;
        const char* said;
    } cases[] = {
        {"https://example.net/dav\r\nX-Injected: 1/", "control character"},
        {"ftp://anonymous@127.0.0.1/www/\n", "control character"},
        {"ftp://anonymous@127.0.0.1/www%0D%0AMKD%20x/", "folder holds a line break"},
        {"ftp://ann:pa%0D%0APASS%20x@127.0.0.1/www/", "user name or password"},
        {"sftp://cam%00@127.0.0.1/www/", "user name or password"},
        {"https://example.net/dav\xff/", "not valid UTF-8"},
        {"ftp://anonymous@127.0.0.1/\xc0\xafwww/", "not valid UTF-8"},
        {"http://127.0.0.1: +8080/", "port is not a number"},
        {"http://127.0.0.1:+8080/", "port is not a number"},
        {"http://127.0.0.1:8080 /", "port is not a number"},
        {"http://127.0.0.1:0x50/", "port is not a number"},
        {"http://127.0.0.1:080800/", "port is not a number"},
        {"https://exa mple.net/", "holds characters no server name has"},
        {"https://[::1/", "not closed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::SafeLine(c.text));
        publish::ParsedDestination p = publish::ParseDestination(c.text);
        EXPECT_FALSE(p.ok);
        EXPECT_NE(p.error.find(c.said), std::string::npos) << p.error;
        EXPECT_EQ(platform::SafeLine(p.error), p.error) << "the message itself is not one safe line";
    }
    // What may still be written: a port of up to five digits, "@" and ":" in a folder.
    for (const char* fine : {"http://127.0.0.1:08080/", "https://ann@example.net/a:b@c/", "https://[::1]:8443/dav/"})
        EXPECT_TRUE(publish::ParseDestination(fine).ok) << fine;
}

TEST(UploadValues, NoMessageQuotesWhatComesBeforeTheHost) {
    // Addresses whose user name or password the user split with a "/" or
    // broke otherwise: the user "zed" and the password's pieces "Qx7" and
    // "Secret9" must show nowhere.
    const char* cases[] = {
        "http://zed:Qx7/Secret9@127.0.0.1/dav/",
        "https://zed:Secret9/Qx7@example.net:8443/dav/",
        "ftp://zed:Qx7:Secret9/@example.net/",
        "ftps://zed:Secret9@exa mple.net/",
        "https://zed:Secret9@example.net:Qx7/",
        "zed:Secret9@example.net://dav/",
        "https://zed:Qx7\r\nSecret9@example.net/",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(platform::SafeLine(text));
        publish::ParsedDestination p = publish::ParseDestination(text);
        ASSERT_FALSE(p.ok);
        const std::string shown = publish::ShownAddress(text);
        for (const std::string& words : {p.error, shown}) {
            for (const char* secret : {"Secret9", "Qx7", "zed"})
                EXPECT_EQ(words.find(secret), std::string::npos) << words;
        }
    }
    publish::ParsedDestination split = publish::ParseDestination(cases[0]);
    EXPECT_EQ(split.error.rfind("Not a valid address (http://", 0), 0u) << split.error;
    EXPECT_NE(split.error.find("%2F"), std::string::npos) << split.error;
    // The host is named when it can be told.
    publish::ParsedDestination port = publish::ParseDestination("https://zed:Secret9@example.net:Qx7/");
    EXPECT_NE(port.error.find("(https://example.net"), std::string::npos) << port.error;
}

TEST(UploadValues, EachS3ValueHoldsOnlyWhatItMay) {
    struct Case {
        const char* region;
        const char* profile;
        const char* endpoint;
        const char* said;  // nullptr: taken, and `endpoint` gives this URL
        const char* url;
    } cases[] = {
        {"eu-west-1", "cam.desk", "https://store.example.net:9000/", nullptr, "https://store.example.net:9000/"},
        {"", "", "http://10.0.0.5:9000", nullptr, "http://10.0.0.5:9000"},
        {"", "", "127.0.0.1:9000", nullptr, "http://127.0.0.1:9000"},
        {"", "", "store.example.net", nullptr, "https://store.example.net"},
        {"", "", "", nullptr, ""},
        {"eu-west-1\r\nX-Injected: 1", "", "", "S3 region", nullptr},
        {"eu_west", "", "", "S3 region", nullptr},
        {"", "cam]\n[default", "", "S3 profile", nullptr},
        {"", "", "file:///srv/folder", "must start with https://", nullptr},
        {"", "", "dict://127.0.0.1:2628", "must start with https://", nullptr},
        {"", "", "gopher://127.0.0.1/", "must start with https://", nullptr},
        {"", "", "https://key:secret@store.example.net/", "takes no user name", nullptr},
        {"", "", "https://store.example.net/\r\nHost: x", "control character", nullptr},
        {"", "", "https://store.example.net: 9000/", "port is not a number", nullptr},
        {"", "", "https://store.example.net/?x", "takes no", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::SafeLine(std::string(c.region) + " " + c.profile + " " + c.endpoint));
        publish::UploadSettings s;
        s.url = "s3://cam/www/";
        s.region = c.region;
        s.profile = c.profile;
        s.endpoint = c.endpoint;
        publish::CheckedUpload checked = publish::CheckUpload(s, publish::AddressNames{});
        EXPECT_EQ(checked.ok, c.said == nullptr) << checked.error;
        if (c.said) {
            EXPECT_NE(checked.error.find(c.said), std::string::npos) << checked.error;
            EXPECT_EQ(platform::SafeLine(checked.error), checked.error);
        } else {
            EXPECT_EQ(checked.endpoint, c.url);
        }
    }
    // Values a scheme does not use are not its concern.
    publish::UploadSettings dav;
    dav.url = "https://example.net/dav/";
    dav.region = "bad\r\nregion";
    EXPECT_TRUE(publish::CheckUpload(dav, publish::AddressNames{}).ok);
}

TEST(UploadValues, KeysAndPasswordsThatWouldSplitAHeaderOrCommandAreRefused) {
    publish::UserEnvironment env;
    env.home = "/nonexistent-home";
    env.awsCredentialsFile = "/nonexistent-home/.aws/credentials";
    publish::UploadSettings s;
    auto s3 = publish::ParseDestination("s3://cam/www/").destination;
    struct Case {
        const char* access;
        const char* secret;
        const char* region;
        const char* said;
    } cases[] = {
        {"AKID", "secret", "eu-west-1", nullptr},
        {"AKID\r\nX-Injected: 1", "secret", "", "hold a space or a control character"},
        {"AKID", "sec ret", "", "hold a space or a control character"},
        {"AKID", "secret", "eu-west-1\nx", "AWS_REGION"},
    };
    for (const Case& c : cases) {
        env.awsAccessKey = c.access;
        env.awsSecretKey = c.secret;
        env.awsRegion = c.region;
        publish::Credentials got = publish::ResolveCredentials(s3, s, env, nullptr);
        EXPECT_EQ(got.ok, c.said == nullptr) << got.error;
        if (c.said) {
            EXPECT_NE(got.error.find(c.said), std::string::npos) << got.error;
        }
    }

    class Keyring : public platform::SecretStore {
    public:
        bool Lookup(const std::string&, std::string* password) override {
            *password = "pass\r\nDELE cam.jpg";
            return true;
        }
        bool Store(const std::string&, const std::string&, std::string*) override { return false; }
    } keyring;
    publish::Credentials ftp =
        publish::ResolveCredentials(publish::ParseDestination("ftp://ann@127.0.0.1/www/").destination, s, env, &keyring);
    EXPECT_FALSE(ftp.ok);
    EXPECT_NE(ftp.error.find("line break"), std::string::npos) << ftp.error;
    EXPECT_EQ(ftp.error.find("DELE"), std::string::npos) << ftp.error;
}

TEST(UploadValues, LocalFileNamesAreSentAsTheyAreOrNotAtAll) {
    publish::Credentials keys;
    keys.ok = true;
    auto plan = [&](const char* address, const std::string& name) {
        return publish::PlanUpload(publish::ParseDestination(address).destination, "", keys,
                                   {name, "text/html", "<html></html>"});
    };
    // Never decoded: "%41" is three characters of the name.
    auto ftp = plan("ftp://ann@127.0.0.1/www/", "cam%41.html");
    ASSERT_EQ(ftp.size(), 1u);
    EXPECT_EQ(ftp[0].url, "ftp://127.0.0.1/www/.cam%2541.html.upload");
    EXPECT_EQ(ftp[0].postQuote, (std::vector<std::string>{"RNFR .cam%41.html.upload", "RNTO cam%41.html"}));
    auto sftp = plan("sftp://ann@127.0.0.1/www/", "a%0D%0Ab.html");
    ASSERT_EQ(sftp.size(), 1u);
    EXPECT_EQ(sftp[0].url, "sftp://127.0.0.1/www/.a%250D%250Ab.html.upload");
    EXPECT_EQ(sftp[0].replaces, "a%0D%0Ab.html");
    // A real line break or NUL: no request for any scheme.
    for (const char* address :
         {"ftp://ann@127.0.0.1/www/", "ftps://ann@127.0.0.1/www/", "sftp://ann@127.0.0.1/www/",
          "https://127.0.0.1/dav/", "http://127.0.0.1/dav/", "s3://cam/www/"}) {
        for (const std::string& name : {std::string("a\r\nMKD injected\r\nb.html"), std::string("cam\n.jpg"),
                                        std::string("cam\0.jpg", 8)}) {
            EXPECT_TRUE(plan(address, name).empty()) << address;
            EXPECT_FALSE(publish::FileNameProblem(name).empty());
        }
    }
}

}  // namespace
