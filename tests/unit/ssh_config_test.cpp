// Which ssh configuration the ssh child reads when $HOME is not the
// account's home (sudo -E, a service with a HOME of its own): the one in
// $HOME/.ssh, asked of the real ssh with -G, which resolves it without
// connecting anywhere.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/sftp/ssh_command.h"
#include "temp_files.h"

namespace {

// ssh -G with the child's own options: the settings it would connect with.
std::string Resolved(const platform::sftp::SshCommand& command, const std::string& folder) {
    std::string line = "ssh -G";
    for (size_t i = 1; i < command.argv.size(); ++i) line += " '" + command.argv[i] + "'";
    const std::string out = folder + "/resolved";
    if (std::system((line + " > '" + out + "' 2>&1").c_str()) != 0) return "";
    std::ifstream in(out);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(SshConfig, AHomeOfItsOwnHasItsConfigRead) {
    testfiles::TempFolder temp;
    const std::string ssh = temp.path() + "/home/.ssh";
    std::filesystem::create_directories(ssh);
    chmod(ssh.c_str(), 0700);
    platform::sftp::SshTarget target;
    target.host = "camhost";
    target.sshFolder = ssh;
    struct Case {
        const char* name;
        bool config;           // $HOME/.ssh/config exists
        const char* resolved;  // a line ssh -G prints
    } cases[] = {
        {"its config", true, "hostname 127.0.0.7"},
        {"none: not the account's either", false, "hostname camhost"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(ssh + "/config");
        if (c.config) {
            std::ofstream(ssh + "/config") << "Host camhost\n  HostName 127.0.0.7\n  Port 2299\n";
            chmod((ssh + "/config").c_str(), 0600);
        }
        platform::sftp::SshCommand command = platform::sftp::BuildSshCommand(target, "/nonexistent-account/.ssh", {});
        const std::string resolved = Resolved(command, temp.path());
        EXPECT_NE(resolved.find(c.resolved), std::string::npos) << resolved;
        if (c.config) {
            EXPECT_NE(resolved.find("port 2299"), std::string::npos) << resolved;
        }
        EXPECT_NE(resolved.find(ssh + "/known_hosts"), std::string::npos) << resolved;
        // Never the account's own, and without one here the system's still counts.
        auto f = std::find(command.argv.begin(), command.argv.end(), "-F");
        ASSERT_NE(f, command.argv.end());
        const bool system = std::filesystem::exists("/etc/ssh/ssh_config");
        EXPECT_EQ(f[1], c.config ? ssh + "/config" : system ? "/etc/ssh/ssh_config" : "none");
    }
}

}  // namespace
