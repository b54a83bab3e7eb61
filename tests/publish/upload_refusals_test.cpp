// Credentials and trust: SSH host keys that are not known, FTP without TLS,
// wrong S3 keys and an HTTPS server whose CA is not given are refused, and
// nothing reaches the server; an SSH agent stands in for a key file.
#include <gtest/gtest.h>

#include <memory>

#include "platform/curl/curl_transfer.h"
#include "publish/upload_worker.h"
#include "servers.h"
#include "tests/page/child_process.h"

namespace {

using namespace publishtest;
using publish::FileKind;
using publish::UploadResult;

class Refusals : public ::testing::Test {
protected:
    void SetUp() override {
        pagetest::AdoptOrphans();
        folder_ = pagetest::MakeTempFolder("quorvane-refuse");
        ASSERT_FALSE(folder_.empty());
        Shell("mkdir -p '" + folder_ + "/local'");
        local_ = folder_ + "/local/cam.jpg";
        WriteFile(local_, "not really a picture, but bytes to send\n");
    }
    void TearDown() override { Shell("rm -rf '" + folder_ + "'"); }

    UploadResult UploadOnce(const publish::UploadSettings& settings, const publish::UserEnvironment& env) {
        publish::UploadWorker worker(ProgramTransfer(), env);
        publish::UploadSettings on = settings;
        on.on = 1;
        worker.Configure(on);
        worker.Hand(FileKind::Image, local_);
        EXPECT_TRUE(worker.WaitIdle(std::chrono::seconds(60)));
        std::vector<UploadResult> results = worker.TakeResults();
        EXPECT_EQ(results.size(), 1u);
        return results.empty() ? UploadResult{} : results[0];
    }
    bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

    std::string folder_, local_;
};

TEST_F(Refusals, AnSshHostKeyThatIsNotKnownIsRefusedWithItsFingerprint) {
    SshServer ssh;
    ASSERT_TRUE(ssh.Start(folder_));
    const std::string knownHosts = ssh.home + "/.ssh/known_hosts";
    const std::string port = std::to_string(ssh.port);
    // Another server's key under this address stands for a changed key.
    std::string otherKey = ReadFile(ssh.home + "/.ssh/id_ed25519.pub");
    otherKey = otherKey.substr(0, otherKey.find(' ', otherKey.find(' ') + 1));
    // A known_hosts text with its names hashed, as HashKnownHosts writes it.
    auto hashed = [&](const std::string& text) {
        const std::string file = folder_ + "/hashed_known_hosts";
        WriteFile(file, text);
        Shell("ssh-keygen -q -H -f '" + file + "' >/dev/null 2>&1");
        const std::string result = ReadFile(file);
        EXPECT_EQ(result.rfind("|1|", 0), 0u) << result;
        return result;
    };
    struct Case {
        const char* name;
        std::string knownHostsText;
        std::vector<std::string> said;
    } cases[] = {
        {"no entry",
         "",
         {"is not in ~/.ssh/known_hosts", "ssh-keyscan -p " + port + " -t ed25519 127.0.0.1",
          "ssh: No ED25519 host key is known for [127.0.0.1]:" + port}},
        {"another key",
         "[127.0.0.1]:" + port + " " + otherKey + "\n",
         {"is not the one in ~/.ssh/known_hosts", "ssh-keygen -R '[127.0.0.1]:" + port + "'", "ssh-keyscan",
          "ssh: Host key for [127.0.0.1]:" + port + " has changed and you have requested strict checking"}},
        // Hashed names (HashKnownHosts) hide the host, not the key.
        {"another key under a hashed name",
         hashed("[127.0.0.1]:" + port + " " + otherKey + "\n"),
         {"is not the one in ~/.ssh/known_hosts", "has changed"}},
    };
    publish::UserEnvironment env;
    env.home = ssh.home;
    publish::UploadSettings settings;
    settings.url = ssh.Url(folder_ + "/www/");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(knownHosts, c.knownHostsText);
        UploadResult r = UploadOnce(settings, env);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find(ssh.Fingerprint()), std::string::npos) << r.error;
        EXPECT_NE(r.error.find("ssh-ed25519"), std::string::npos) << r.error;
        for (const std::string& words : c.said) EXPECT_NE(r.error.find(words), std::string::npos) << r.error;
        EXPECT_EQ(ReadFile(knownHosts), c.knownHostsText) << "the key was added";
        EXPECT_FALSE(Exists(folder_ + "/www")) << "something reached the server";
    }
    // The line ssh-keyscan would add makes it pass, hashed or not.
    for (const std::string& line : {ssh.HostKeyLine() + "\n", hashed(ssh.HostKeyLine() + "\n")}) {
        SCOPED_TRACE(line);
        WriteFile(knownHosts, line);
        UploadResult r = UploadOnce(settings, env);
        EXPECT_TRUE(r.ok) << r.error;
    }
}

// An address that names an alias of the ssh config: the advice names the
// host and port ssh-keyscan can reach, and the command it gives works.
TEST_F(Refusals, TheHostKeyAdviceForAConfigAliasGivesACommandThatWorks) {
    SshServer ssh;
    ASSERT_TRUE(ssh.Start(folder_));
    const std::string port = std::to_string(ssh.port);
    const std::string knownHosts = ssh.home + "/.ssh/known_hosts";
    WriteFile(ssh.home + "/.ssh/config", "Host camhost\n  HostName 127.0.0.1\n  Port " + port + "\n  User root\n");
    std::string otherKey = ReadFile(ssh.home + "/.ssh/id_ed25519.pub");
    otherKey = otherKey.substr(0, otherKey.find(' ', otherKey.find(' ') + 1));
    publish::UserEnvironment env;
    env.home = ssh.home;
    publish::UploadSettings settings;
    settings.url = "sftp://camhost" + folder_ + "/www/";
    const std::string scan = "ssh-keyscan -p " + port + " -t ed25519 127.0.0.1 >> ~/.ssh/known_hosts";
    WriteFile(knownHosts, "[127.0.0.1]:" + port + " " + otherKey + "\n");
    UploadResult changed = UploadOnce(settings, env);
    EXPECT_NE(changed.error.find("ssh-keygen -R '[127.0.0.1]:" + port + "' and add the new one with " + scan),
              std::string::npos)
        << changed.error;
    WriteFile(knownHosts, "");
    UploadResult unknown = UploadOnce(settings, env);
    ASSERT_FALSE(unknown.ok);
    const size_t at = unknown.error.find(scan);
    ASSERT_NE(at, std::string::npos) << unknown.error;
    // Run as the user would, in that home.
    Shell("HOME='" + ssh.home + "' sh -c '" + scan + "' 2>/dev/null");
    UploadResult trusted = UploadOnce(settings, env);
    EXPECT_TRUE(trusted.ok) << trusted.error;
}

TEST_F(Refusals, FtpWithoutTlsSendsNothing) {
    FtpServer ftp;
    ASSERT_TRUE(ftp.Start(folder_, false));
    WriteFile(folder_ + "/.netrc", "machine 127.0.0.1 login anonymous password cam@example.net\n");
    publish::UserEnvironment env;
    env.home = folder_;
    publish::UploadSettings settings;
    settings.url = ftp.Url();
    UploadResult r = UploadOnce(settings, env);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("offers no TLS"), std::string::npos) << r.error;
    EXPECT_FALSE(Exists(ftp.www + "/cam.jpg"));
    EXPECT_FALSE(Exists(ftp.www + "/.cam.jpg.upload"));
}

TEST_F(Refusals, S3RefusesWrongKeys) {
    S3Server s3;
    ASSERT_TRUE(s3.Start(folder_));
    publish::UploadSettings settings;
    settings.url = "s3://cam/www/";
    settings.endpoint = s3.Endpoint();
    struct Case {
        const char* key;
        const char* secret;
        const char* said;
    } cases[] = {
        {kS3Key, "not-the-secret", "signature we calculated does not match"},
        {"NOSUCHKEY", kS3Secret, "Access Key Id you provided does not exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        publish::UserEnvironment env;
        env.home = folder_;
        env.awsAccessKey = c.key;
        env.awsSecretKey = c.secret;
        UploadResult r = UploadOnce(settings, env);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find("403"), std::string::npos) << r.error;
        EXPECT_NE(r.error.find(c.said), std::string::npos) << r.error;
        std::string body;
        EXPECT_FALSE(HttpGet(s3.Endpoint() + "/cam/www/cam.jpg", "", &body));
    }
}

TEST_F(Refusals, HttpsChecksTheCertificateAgainstTheGivenCa) {
    DavServer dav;
    ASSERT_TRUE(dav.Start(folder_));
    publish::UserEnvironment env;
    env.home = folder_;
    publish::UploadSettings settings;
    settings.url = dav.Url();
    UploadResult r = UploadOnce(settings, env);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("certificate"), std::string::npos) << r.error;
    EXPECT_FALSE(Exists(dav.served + "/cam.jpg"));
    settings.caFile = dav.ca.caFile;
    r = UploadOnce(settings, env);
    EXPECT_TRUE(r.ok) << r.error;
}

TEST_F(Refusals, SftpSignsInThroughTheAgentWhenThereIsNoKeyFile) {
    SshServer ssh;
    ASSERT_TRUE(ssh.Start(folder_));
    const std::string key = ssh.home + "/.ssh/id_ed25519", agentKey = folder_ + "/agent_key";
    ASSERT_EQ(Shell("mv '" + key + "' '" + agentKey + "' && rm '" + key + ".pub'"), 0);
    publish::UserEnvironment env;
    env.home = ssh.home;
    publish::UploadSettings settings;
    settings.url = ssh.Url(folder_ + "/www/");
    UploadResult none = UploadOnce(settings, env);
    EXPECT_FALSE(none.ok);
    EXPECT_NE(none.error.find("authentication failed"), std::string::npos) << none.error;
    EXPECT_NE(none.error.find("Permission denied (publickey)"), std::string::npos) << none.error;

    const std::string socket = folder_ + "/agent.sock";
    Server agent;
    ASSERT_TRUE(agent.Start({"/usr/bin/ssh-agent", "-D", "-a", socket}, folder_ + "/agent.log",
                            [&] { return access(socket.c_str(), F_OK) == 0; }));
    ASSERT_EQ(Shell("SSH_AUTH_SOCK='" + socket + "' ssh-add -q '" + agentKey + "'"), 0);
    setenv("SSH_AUTH_SOCK", socket.c_str(), 1);
    env.sshAgent = true;
    UploadResult r = UploadOnce(settings, env);
    unsetenv("SSH_AUTH_SOCK");
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(ReadFile(folder_ + "/www/cam.jpg"), ReadFile(local_));
}

}  // namespace
