// The upload address taken apart, and the requests built from it.
#include <gtest/gtest.h>

#include "publish/credentials.h"
#include "publish/destination.h"
#include "publish/upload_plan.h"

namespace {

using publish::Scheme;

TEST(UploadDestination, ReadsEachScheme) {
    struct Case {
        const char* text;
        Scheme scheme;
        const char* user;
        const char* password;
        const char* host;
        int port;
        const char* folder;
        const char* bucket;
        const char* address;
    } cases[] = {
        {"sftp://cam@example.net/www/", Scheme::Sftp, "cam", "", "example.net", 0, "/www/", "", "sftp://cam@example.net/www/"},
        // The user and port of an ssh config alias.
        {"sftp://camhost/www/", Scheme::Sftp, "", "", "camhost", 0, "/www/", "", "sftp://camhost/www/"},
        {"SFTP://cam@example.net:2222/www", Scheme::Sftp, "cam", "", "example.net", 2222, "/www/", "",
         "SFTP://cam@example.net:2222/www"},
        {"ftps://ann:p%40ss:w@ftp.example.net/cam/", Scheme::Ftps, "ann", "p@ss:w", "ftp.example.net", 0, "/cam/", "",
         "ftps://ann@ftp.example.net/cam/"},
        {"ftp://ann@[2001:db8::1]:21/", Scheme::Ftp, "ann", "", "[2001:db8::1]", 21, "/", "", "ftp://ann@[2001:db8::1]:21/"},
        {"https://dav.example.net/dav/cam/", Scheme::Https, "", "", "dav.example.net", 0, "/dav/cam/", "",
         "https://dav.example.net/dav/cam/"},
        {"http://nas.local:8080", Scheme::Http, "", "", "nas.local", 8080, "/", "", "http://nas.local:8080"},
        {"s3://my-bucket/cams/desk/", Scheme::S3, "", "", "", 0, "cams/desk/", "my-bucket", "s3://my-bucket/cams/desk/"},
        {"s3://my-bucket", Scheme::S3, "", "", "", 0, "", "my-bucket", "s3://my-bucket"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        publish::ParsedDestination p = publish::ParseDestination(c.text);
        ASSERT_TRUE(p.ok) << p.error;
        const publish::Destination& d = p.destination;
        EXPECT_EQ(d.scheme, c.scheme);
        EXPECT_EQ(d.user, c.user);
        EXPECT_EQ(d.password, c.password);
        EXPECT_EQ(d.host, c.host);
        EXPECT_EQ(d.port, c.port);
        EXPECT_EQ(d.folder, c.folder);
        EXPECT_EQ(d.bucket, c.bucket);
        EXPECT_EQ(d.address, c.address);
    }
}

TEST(UploadDestination, RefusesWhatItCannotUseInPlainWords) {
    struct Case {
        const char* text;
        const char* said;
    } cases[] = {
        {"", "No upload address"},
        {"example.net/www/", "must start with sftp://"},
        {"scp://cam@example.net/www/", "cannot use \"scp://\""},
        {"sftp://cam@example.net:99999/", "not a number from 1 to 65535"},
        {"https://example.net:x/", "not a number"},
        {"https:///dav/", "names no server"},
        {"s3:///prefix/", "names no bucket"},
        {"s3://key:secret@bucket/", "keys come from the AWS settings"},
        {"https://example.net/dav/?x=1", "takes no"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        publish::ParsedDestination p = publish::ParseDestination(c.text);
        EXPECT_FALSE(p.ok);
        EXPECT_NE(p.error.find(c.said), std::string::npos) << p.error;
    }
}

TEST(UploadDestination, APasswordIsTakenOutOfTheAddress) {
    const char* cases[][2] = {
        {"ftps://ann:secret@example.net/cam/", "ftps://ann@example.net/cam/"},
        {"https://ann:se:cret@example.net/", "https://ann@example.net/"},
        {"https://ann@example.net/a:b@c/", "https://ann@example.net/a:b@c/"},
        {"https://example.net:8443/dav/", "https://example.net:8443/dav/"},
    };
    for (auto& c : cases) EXPECT_EQ(publish::WithoutPassword(c[0]), c[1]) << c[0];
}

publish::Credentials Keys() {
    publish::Credentials c;
    c.ok = true;
    c.region = "eu-west-1";
    c.security.user = "cam";
    return c;
}

publish::RemoteFile Jpeg() { return {"desk cam.jpg", "image/jpeg", "abc", ""}; }

TEST(UploadPlan, EachSchemeReplacesTheFileInOneStep) {
    auto plan = [](const char* address, const std::string& endpoint = "") {
        return publish::PlanUpload(publish::ParseDestination(address).destination, endpoint, Keys(), Jpeg());
    };
    // SFTP: a hidden name, then renamed over the old file.
    auto sftp = plan("sftp://cam@example.net:2222/var/www/");
    ASSERT_EQ(sftp.size(), 1u);
    EXPECT_EQ(sftp[0].url, "sftp://example.net:2222/var/www/.desk%20cam.jpg.upload");
    EXPECT_TRUE(sftp[0].upload);
    EXPECT_EQ(sftp[0].body, "abc");
    EXPECT_EQ(sftp[0].replaces, "desk cam.jpg");
    EXPECT_TRUE(sftp[0].postQuote.empty());

    auto ftp = plan("ftp://cam@example.net/cam/");
    ASSERT_EQ(ftp.size(), 1u);
    EXPECT_EQ(ftp[0].url, "ftp://example.net/cam/.desk%20cam.jpg.upload");
    EXPECT_EQ(ftp[0].postQuote, (std::vector<std::string>{"RNFR .desk cam.jpg.upload", "RNTO desk cam.jpg"}));

    auto dav = plan("https://example.net/dav/");
    ASSERT_EQ(dav.size(), 2u);
    EXPECT_EQ(dav[0].url, "https://example.net/dav/.desk%20cam.jpg.upload");
    EXPECT_EQ(dav[0].headers, (std::vector<std::string>{"Content-Type: image/jpeg", "Cache-Control: no-cache"}));
    EXPECT_EQ(dav[1].method, "MOVE");
    EXPECT_FALSE(dav[1].upload);
    EXPECT_EQ(dav[1].headers,
              (std::vector<std::string>{"Destination: https://example.net/dav/desk%20cam.jpg", "Overwrite: T"}));

    // S3: one PUT under the final key, the body's hash signed with it.
    auto aws = plan("s3://bucket/cams/");
    ASSERT_EQ(aws.size(), 1u);
    EXPECT_EQ(aws[0].url, "https://bucket.s3.eu-west-1.amazonaws.com/cams/desk%20cam.jpg");
    EXPECT_EQ(aws[0].headers,
              (std::vector<std::string>{"Content-Type: image/jpeg", "Cache-Control: no-cache",
                                        "x-amz-content-sha256: "
                                        "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"}));
    // An S3-compatible store: path-style.
    auto store = plan("s3://bucket/cams/", "https://store.example.net:9000/");
    EXPECT_EQ(store[0].url, "https://store.example.net:9000/bucket/cams/desk%20cam.jpg");
    // The one text for a request without a body is the hash of no bytes.
    EXPECT_EQ(publish::BodySha256(""), publish::kEmptyBodySha256);
}

TEST(UploadPlan, ContentTypesByExtension) {
    EXPECT_EQ(publish::ContentTypeFor("a.jpg"), "image/jpeg");
    EXPECT_EQ(publish::ContentTypeFor("a.BMP"), "image/bmp");
    EXPECT_EQ(publish::ContentTypeFor("Quorvane.html"), "text/html");
}

TEST(UploadCredentials, AwsProfiles) {
    const std::string file =
        "# keys\n[default]\naws_access_key_id = AKDEFAULT\naws_secret_access_key=secret1\n\n"
        "[cam]\r\naws_access_key_id=AKCAM\r\naws_secret_access_key = secret2\r\naws_session_token = tok\r\n"
        "[half]\naws_access_key_id=AKHALF\n";
    struct Case {
        const char* profile;
        bool found;
        const char* key;
        const char* secret;
        const char* token;
    } cases[] = {
        {"default", true, "AKDEFAULT", "secret1", ""},
        {"cam", true, "AKCAM", "secret2", "tok"},
        {"half", false, "", "", ""},
        {"none", false, "", "", ""},
    };
    for (const Case& c : cases) {
        std::string key, secret, token;
        EXPECT_EQ(publish::ReadAwsProfile(file, c.profile, &key, &secret, &token), c.found) << c.profile;
        if (!c.found) continue;
        EXPECT_EQ(key, c.key);
        EXPECT_EQ(secret, c.secret);
        EXPECT_EQ(token, c.token);
    }
}

class OnePassword : public platform::SecretStore {
public:
    bool Lookup(const std::string& address, std::string* password) override {
        asked = address;
        if (address != "ftps://ann@example.net/cam/" && address != "sftp://cam@example.net/www/") return false;
        *password = "from-keyring";
        return true;
    }
    bool Store(const std::string&, const std::string&, std::string*) override { return false; }
    std::string asked;
};

TEST(UploadCredentials, EachSchemeLooksWhereItShould) {
    publish::UserEnvironment env;
    env.home = "/nonexistent-home";
    env.awsCredentialsFile = "/nonexistent-home/.aws/credentials";
    OnePassword keyring;
    publish::UploadSettings s;
    auto resolve = [&](const char* address) {
        return publish::ResolveCredentials(publish::ParseDestination(address).destination, s, env, &keyring);
    };
    publish::Credentials ftps = resolve("ftps://ann@example.net/cam/");
    EXPECT_TRUE(ftps.ok);
    EXPECT_EQ(keyring.asked, "ftps://ann@example.net/cam/");
    EXPECT_EQ(ftps.security.password, "from-keyring");
    EXPECT_FALSE(ftps.security.useNetrc);

    publish::Credentials ftp = resolve("ftp://bob@example.net/");
    EXPECT_TRUE(ftp.security.requireTls);
    EXPECT_TRUE(ftp.security.useNetrc) << "no keyring entry: ~/.netrc";

    // SFTP: ssh finds its own keys; the keyring's password is offered when asked.
    publish::Credentials sftp = resolve("sftp://cam@example.net/www/");
    EXPECT_TRUE(sftp.ok);
    EXPECT_EQ(sftp.security.sshFolder, "/nonexistent-home/.ssh");
    EXPECT_EQ(keyring.asked, "sftp://cam@example.net/www/");
    EXPECT_EQ(sftp.security.password, "from-keyring");

    publish::Credentials s3 = resolve("s3://bucket/");
    EXPECT_FALSE(s3.ok);
    EXPECT_NE(s3.error.find("AWS_ACCESS_KEY_ID"), std::string::npos);
    env.awsAccessKey = "AKENV";
    env.awsSecretKey = "envsecret";
    env.awsRegion = "ap-south-1";
    s3 = resolve("s3://bucket/");
    EXPECT_TRUE(s3.ok);
    EXPECT_EQ(s3.security.user, "AKENV");
    EXPECT_EQ(s3.security.awsSigV4, "aws:amz:ap-south-1:s3");
    s.region = "eu-central-1";
    EXPECT_EQ(resolve("s3://bucket/").security.awsSigV4, "aws:amz:eu-central-1:s3");
}

}  // namespace
