#include "publish/credentials.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "publish/upload_check.h"
#include "settings/grab_settings.h"

namespace publish {

namespace {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string Trimmed(const std::string& text) {
    size_t start = text.find_first_not_of(" \t\r");
    if (start == std::string::npos) return "";
    size_t end = text.find_last_not_of(" \t\r");
    return text.substr(start, end - start + 1);
}

// Keys and tokens go into request headers: a space or control character
// there would end one early.
bool IsPrintableWord(const std::string& text) {
    for (unsigned char c : text)
        if (c <= 0x20 || c >= 0x7F) return false;
    return true;
}

bool HasControl(const std::string& text) {
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

void S3Credentials(const UploadSettings& s, const UserEnvironment& env, Credentials& c) {
    std::string access = env.awsAccessKey, secret = env.awsSecretKey, token = env.awsSessionToken;
    std::string profile = s.profile.empty() ? "default" : s.profile;
    // A profile named in the dialog wins over the environment's keys.
    if (!s.profile.empty() || access.empty() || secret.empty()) {
        std::ifstream in(env.awsCredentialsFile);
        std::stringstream text;
        text << in.rdbuf();
        token.clear();
        if (!ReadAwsProfile(text.str(), profile, &access, &secret, &token)) {
            c.error = "No S3 keys: set AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY, or put the profile [" + profile +
                      "] with aws_access_key_id and aws_secret_access_key in ~/.aws/credentials.";
            return;
        }
    }
    c.region = !s.region.empty() ? s.region : !env.awsRegion.empty() ? env.awsRegion : "us-east-1";
    if (!IsRegionName(c.region)) {
        c.error = std::string("The S3 region") + (s.region.empty() ? " from AWS_REGION" : "") +
                  " is refused: a region is letters, digits and \"-\".";
        return;
    }
    if (!IsPrintableWord(access) || !IsPrintableWord(secret) || !IsPrintableWord(token)) {
        c.error = "The S3 keys of [" + profile + "] are refused: they hold a space or a control character.";
        return;
    }
    c.security.user = access;
    c.security.password = secret;
    c.security.awsSigV4 = "aws:amz:" + c.region + ":s3";
    c.sessionToken = token;
    c.ok = true;
}

}  // namespace

UserEnvironment ProcessEnvironment() {
    UserEnvironment env;
    env.home = settings::HomeDirectory();
    if (env.home.size() > 1 && env.home.back() == '/') env.home.pop_back();
    env.sshAgent = !Env("SSH_AUTH_SOCK").empty();
    env.awsAccessKey = Env("AWS_ACCESS_KEY_ID");
    env.awsSecretKey = Env("AWS_SECRET_ACCESS_KEY");
    env.awsSessionToken = Env("AWS_SESSION_TOKEN");
    env.awsCredentialsFile = Env("AWS_SHARED_CREDENTIALS_FILE");
    if (env.awsCredentialsFile.empty()) env.awsCredentialsFile = env.home + "/.aws/credentials";
    env.awsRegion = Env("AWS_REGION");
    if (env.awsRegion.empty()) env.awsRegion = Env("AWS_DEFAULT_REGION");
    env.names = ThisPcNames();
    return env;
}

bool ReadAwsProfile(const std::string& fileText, const std::string& profile, std::string* accessKey,
                    std::string* secretKey, std::string* sessionToken) {
    std::istringstream lines(fileText);
    std::string line;
    bool inProfile = false;
    std::string access, secret, token;
    while (std::getline(lines, line)) {
        line = Trimmed(line);
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line.front() == '[' && line.back() == ']') {
            inProfile = Trimmed(line.substr(1, line.size() - 2)) == profile;
            continue;
        }
        size_t eq = line.find('=');
        if (!inProfile || eq == std::string::npos) continue;
        std::string name = Trimmed(line.substr(0, eq)), value = Trimmed(line.substr(eq + 1));
        if (name == "aws_access_key_id") access = value;
        else if (name == "aws_secret_access_key") secret = value;
        else if (name == "aws_session_token") token = value;
    }
    if (access.empty() || secret.empty()) return false;
    *accessKey = access;
    *secretKey = secret;
    *sessionToken = token;
    return true;
}

Credentials ResolveCredentials(const Destination& d, const UploadSettings& s, const UserEnvironment& env,
                               platform::SecretStore* keyring) {
    Credentials c;
    c.security.caFile = s.caFile;
    switch (d.scheme) {
        case Scheme::Sftp:
            // ssh finds the keys, the agent and the host keys itself; a
            // password is offered only when the server asks for one.
            c.security.user = d.user;
            c.security.sshFolder = env.home + "/.ssh";
            c.security.password = d.password;
            if (c.security.password.empty() && keyring) keyring->Lookup(d.address, &c.security.password);
            c.ok = true;
            break;
        case Scheme::S3:
            S3Credentials(s, env, c);
            break;
        default:
            // FTP and WebDAV: the keyring's password for this address, else
            // whatever ~/.netrc has for the host (curl reads it).
            c.security.user = d.user;
            c.security.requireTls = d.scheme == Scheme::Ftp || d.scheme == Scheme::Ftps;
            // vsftpd 3.0 (Debian 12's) breaks off a good share of TLS 1.3
            // data connections with a 426; TLS 1.2 uploads go through.
            c.security.tls12Max = d.scheme == Scheme::Ftp || d.scheme == Scheme::Ftps;
            // A password written into the stored address by hand still works.
            c.security.password = d.password;
            if (c.security.password.empty() && (!keyring || !keyring->Lookup(d.address, &c.security.password))) {
                c.security.useNetrc = true;
                c.security.netrcFile = env.home + "/.netrc";
            }
            // A line break in a password would end the login command early.
            if (HasControl(c.security.password)) {
                c.error = "The password for " + d.address + " holds a line break or another control character.";
                return c;
            }
            c.ok = true;
            break;
    }
    return c;
}

}  // namespace publish
