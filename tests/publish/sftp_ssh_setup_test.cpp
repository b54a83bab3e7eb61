// SFTP reaches the server the way the user's own ssh would: a config alias
// with its own port, user, key and jump host; an account shut in a chroot with
// internal-sftp; a password from the keyring answered through askpass,
// never on a command line or in an environment.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "platform/secret/libsecret_store.h"
#include "publish/upload_worker.h"
#include "servers.h"
#include "tests/page/child_process.h"

namespace {

using namespace publishtest;

// Every process below `parent`, itself not included.
std::vector<pid_t> Descendants(pid_t parent) {
    std::vector<pid_t> found;
    std::vector<pid_t> parents{parent};
    while (!parents.empty()) {
        pid_t p = parents.back();
        parents.pop_back();
        std::istringstream children(
            ReadFile("/proc/" + std::to_string(p) + "/task/" + std::to_string(p) + "/children"));
        for (pid_t c; children >> c;) {
            found.push_back(c);
            parents.push_back(c);
        }
        // Threads other than the main one start children too.
        DIR* tasks = opendir(("/proc/" + std::to_string(p) + "/task").c_str());
        for (dirent* e; tasks && (e = readdir(tasks));) {
            pid_t t = static_cast<pid_t>(std::atoi(e->d_name));
            if (t <= 0 || t == p) continue;
            std::istringstream more(ReadFile("/proc/" + std::to_string(p) + "/task/" + std::to_string(t) + "/children"));
            for (pid_t c; more >> c;) {
                found.push_back(c);
                parents.push_back(c);
            }
        }
        if (tasks) closedir(tasks);
    }
    return found;
}

class SshSetup : public ::testing::Test {
protected:
    void SetUp() override {
        pagetest::AdoptOrphans();
        folder_ = pagetest::MakeTempFolder("quorvane-ssh-setup");
        ASSERT_FALSE(folder_.empty());
        // sshd refuses a chroot below a folder others may write (/tmp): this
        // one is root's and 0755 all the way up.
        char pattern[] = "/run/quorvane-chroot-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        chroot_ = pattern;
        chmod(chroot_.c_str(), 0755);
        ASSERT_EQ(Shell("mkdir -p '" + chroot_ + "/www' && chown nobody '" + chroot_ + "/www'"), 0);
        WriteFile(folder_ + "/cam.jpg", "the picture");
    }
    void TearDown() override {
        worker_.reset();
        ssh_.process.Stop();
        Shell("rm -rf '" + folder_ + "' '" + chroot_ + "'");
    }
    // The account "nobody", kept in the chroot by internal-sftp, with the
    // lines given for how it signs in.
    void StartServer(const std::string& signIn) {
        ssh_.extraConfig = "Match User nobody\n  ChrootDirectory " + chroot_ + "\n  ForceCommand internal-sftp\n" + signIn;
        ASSERT_TRUE(ssh_.Start(folder_ + "/ssh")) << "see " << folder_ << "/ssh/sshd.log";
    }
    publish::UploadResult Upload(const std::string& url, platform::SecretStore* keyring = nullptr) {
        publish::UserEnvironment env;
        env.home = ssh_.home;
        worker_ = std::make_unique<publish::UploadWorker>(ProgramTransfer(), env, keyring);
        publish::UploadSettings s;
        s.url = url;
        s.on = 1;
        worker_->Configure(s);
        worker_->Hand(publish::FileKind::Image, folder_ + "/cam.jpg");
        EXPECT_TRUE(worker_->WaitIdle(std::chrono::seconds(60)));
        std::vector<publish::UploadResult> results = worker_->TakeResults();
        EXPECT_EQ(results.size(), 1u);
        return results.empty() ? publish::UploadResult{} : results[0];
    }

    std::string folder_, chroot_;
    SshServer ssh_;
    std::unique_ptr<publish::UploadWorker> worker_;
};

TEST_F(SshSetup, AConfigAliasGivesThePortUserKeyAndJumpHostOfAChrootedAccount) {
    // nobody's key is its own; the default key in ~/.ssh is root's.
    const std::string key = chroot_ + "/cam_key";
    ASSERT_EQ(Shell("ssh-keygen -q -t ed25519 -N '' -f '" + key + "' && cp '" + key + ".pub' '" + chroot_ +
                    "/keys' && chmod 644 '" + chroot_ + "/keys'"),
              0);
    StartServer("  AuthorizedKeysFile " + chroot_ + "/keys\n");
    const std::string config = ssh_.home + "/.ssh/config";
    WriteFile(config, "Host camhost\n  HostName 127.0.0.1\n  Port " + std::to_string(ssh_.port) +
                          "\n  User nobody\n  IdentityFile " + key + "\n  IdentitiesOnly yes\n  UserKnownHostsFile " +
                          ssh_.home + "/.ssh/known_hosts\n"
                          // What an interactive user may have there, and the session must not take.
                          "  RemoteCommand /bin/false\n  ForkAfterAuthentication yes\n  StdinNull yes\n"
                          "  StrictHostKeyChecking no\n");

    publish::UploadResult r = Upload("sftp://camhost/www/");
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(ReadFile(chroot_ + "/www/cam.jpg"), "the picture");
    struct stat st {};
    ASSERT_EQ(stat((chroot_ + "/www/cam.jpg").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u) << "written as nobody";

    // Through a jump host (here root on the same server) named by the config.
    WriteFile(config, ReadFile(config) + "Host jump\n  HostName 127.0.0.1\n  Port " + std::to_string(ssh_.port) +
                          "\n  User root\n  IdentityFile " + ssh_.home + "/.ssh/id_ed25519\n  UserKnownHostsFile " +
                          ssh_.home + "/.ssh/known_hosts\nHost camhop\n  HostName 127.0.0.1\n  Port " +
                          std::to_string(ssh_.port) + "\n  User nobody\n  IdentityFile " + key +
                          "\n  IdentitiesOnly yes\n  UserKnownHostsFile " + ssh_.home +
                          "/.ssh/known_hosts\n  ProxyJump jump\n");
    unlink((chroot_ + "/www/cam.jpg").c_str());
    publish::UploadResult hop = Upload("sftp://camhop/www/");
    EXPECT_TRUE(hop.ok) << hop.error;
    EXPECT_EQ(ReadFile(chroot_ + "/www/cam.jpg"), "the picture");
    EXPECT_NE(ReadFile(folder_ + "/ssh/sshd.log").find("Accepted publickey for root"), std::string::npos)
        << "the jump host was not used";

    // Shut in the chroot: its root is not the account's to write.
    publish::UploadResult outside = Upload("sftp://camhost/");
    EXPECT_FALSE(outside.ok);
    EXPECT_NE(outside.error.find("permission denied"), std::string::npos) << outside.error;

    // Without the config the alias is no host at all.
    unlink(config.c_str());
    publish::UploadResult none = Upload("sftp://camhost/www/");
    EXPECT_FALSE(none.ok);
    EXPECT_NE(none.error.find("cannot connect"), std::string::npos) << none.error;
    EXPECT_NE(none.error.find("camhost"), std::string::npos) << none.error;
}

class KeyringSsh : public SshSetup {
protected:
    static void SetUpTestSuite() {
        sessionFolder_ = pagetest::MakeTempFolder("quorvane-session");
        session_ = new KeyringSession;
        sessionStarted_ = session_->Start(sessionFolder_);
    }
    static void TearDownTestSuite() {
        delete session_;
        Shell("rm -rf '" + sessionFolder_ + "'");
    }
    static inline std::string sessionFolder_;
    static inline KeyringSession* session_ = nullptr;
    static inline bool sessionStarted_ = false;
};

TEST_F(KeyringSsh, APasswordFromTheKeyringGoesInThroughAskpassOnly) {
    if (AskpassProgram().empty()) GTEST_SKIP() << "the build has no program to answer ssh's prompt";
    ASSERT_TRUE(sessionStarted_) << "no keyring; see " << sessionFolder_;
    const std::string password = "c0rrect-h0rse";
    // nobody's password, seen only by this sshd: a shadow file of its own,
    // bound over the real one in a mount namespace.
    const std::string shadow = folder_ + "/shadow";
    ASSERT_EQ(Shell("grep -v '^nobody:' /etc/shadow > '" + shadow + "' && printf 'nobody:%s:19000:0:99999:7:::\\n' "
                    "\"$(openssl passwd -6 '" + password + "')\" >> '" + shadow + "'"),
              0);
    ssh_.launcher = {"/usr/bin/unshare", "--mount", "--propagation", "private", "/bin/sh", "-c",
                     "mount --bind '" + shadow + "' /etc/shadow && exec \"$0\" \"$@\""};
    StartServer("  PasswordAuthentication yes\n  AuthenticationMethods password\n");
    const std::string url = "sftp://nobody@127.0.0.1:" + std::to_string(ssh_.port) + "/www/";
    platform::LibsecretStore keyring;

    std::string error;
    ASSERT_TRUE(keyring.Store(url, "wrong", &error)) << error;
    publish::UploadResult wrong = Upload(url, &keyring);
    EXPECT_FALSE(wrong.ok);
    EXPECT_NE(wrong.error.find("authentication failed"), std::string::npos) << wrong.error;

    ASSERT_TRUE(keyring.Store(url, password, &error)) << error;
    publish::UploadResult r = Upload(url, &keyring);
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(ReadFile(chroot_ + "/www/cam.jpg"), "the picture");
    // The session stays open between uploads: its ssh is there to look at.
    std::vector<pid_t> ours = Descendants(getpid());
    bool sawSsh = false;
    for (pid_t pid : ours) {
        const std::string base = "/proc/" + std::to_string(pid);
        std::string cmdline = ReadFile(base + "/cmdline"), environ = ReadFile(base + "/environ");
        sawSsh = sawSsh || cmdline.rfind("ssh", 0) == 0;
        EXPECT_EQ(cmdline.find(password), std::string::npos) << "in the command line of " << pid;
        EXPECT_EQ(environ.find(password), std::string::npos) << "in the environment of " << pid;
    }
    EXPECT_TRUE(sawSsh) << "no ssh among " << ours.size() << " children";
    std::string self = ReadFile("/proc/self/environ");
    EXPECT_EQ(self.find(password), std::string::npos);
}

}  // namespace
