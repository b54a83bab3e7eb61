#include "servers.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/curl/curl_transfer.h"
#include "platform/sftp/sftp_transfer.h"
#include "tests/page/child_process.h"

namespace publishtest {

namespace {

bool PortOpen(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool open = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    return open;
}

size_t Append(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

}  // namespace

std::string AskpassProgram() { return QUORVANE_PROGRAM; }

std::unique_ptr<platform::Transfer> ProgramTransfer() {
    return std::make_unique<platform::TransferByScheme>(
        std::make_unique<platform::sftp::SftpTransfer>(AskpassProgram()), std::make_unique<platform::CurlTransfer>());
}

int FreePort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t length = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    close(fd);
    return ntohs(a.sin_port);
}

int Shell(const std::string& command) {
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

bool Server::Start(const std::vector<std::string>& argv, const std::string& log, int port) {
    return Start(argv, log, [port] { return PortOpen(port); });
}

bool Server::Start(const std::vector<std::string>& argv, const std::string& log, const std::function<bool()>& ready) {
    pagetest::Argv args(argv);
    int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        dup2(out, 1);
        dup2(out, 2);
        execv(args.get()[0], args.get());
        _exit(127);
    }
    close(out);
    if (pid < 0) return false;
    pid_ = pid;
    double deadline = pagetest::Now() + 15;
    while (pagetest::Now() < deadline) {
        if (ready()) return true;
        if (pagetest::WaitForExit(pid_, 0.05)) {
            pid_ = -1;
            return false;
        }
    }
    Stop();
    return false;
}

void Server::Stop() {
    if (pid_ > 0) pagetest::StopGroup(pid_, SIGTERM, 5);
    pid_ = -1;
}

bool SshServer::Start(const std::string& folder, int atPort) {
    root = folder;
    home = folder + "/home";
    port = atPort ? atPort : FreePort();
    mkdir("/run/sshd", 0755);
    if (Shell("mkdir -p '" + home + "/.ssh' && ssh-keygen -q -t ed25519 -N '' -f '" + root +
              "/host_key' && ssh-keygen -q -t ed25519 -N '' -f '" + home + "/.ssh/id_ed25519' && cp '" + home +
              "/.ssh/id_ed25519.pub' '" + root + "/authorized_keys'") != 0)
        return false;
    WriteFile(root + "/sshd_config", "Port " + std::to_string(port) +
                                         "\nListenAddress 127.0.0.1\nHostKey " + root +
                                         "/host_key\nAuthorizedKeysFile " + root +
                                         "/authorized_keys\nPasswordAuthentication no\nKbdInteractiveAuthentication "
                                         "no\nUsePAM no\nStrictModes no\nPidFile " + root +
                                         "/sshd.pid\nSubsystem sftp " + subsystem + "\n" + extraConfig);
    WriteFile(home + "/.ssh/known_hosts", HostKeyLine() + "\n");
    return Run();
}

bool SshServer::Run() {
    std::vector<std::string> argv = launcher;
    for (const char* a : {"/usr/sbin/sshd", "-D", "-e", "-f"}) argv.push_back(a);
    argv.push_back(root + "/sshd_config");
    return process.Start(argv, root + "/sshd.log", port);
}

std::string SshServer::HostKeyLine() const {
    std::string key = ReadFile(root + "/host_key.pub");
    key = key.substr(0, key.find(' ', key.find(' ') + 1));
    return "[127.0.0.1]:" + std::to_string(port) + " " + key;
}

std::string SshServer::Fingerprint() const {
    FILE* p = popen(("ssh-keygen -l -E sha256 -f '" + root + "/host_key.pub'").c_str(), "r");
    char line[512] = "";
    if (p) {
        if (!fgets(line, sizeof line, p)) line[0] = 0;
        pclose(p);
    }
    std::istringstream words(line);
    std::string bits, fingerprint;
    words >> bits >> fingerprint;
    return fingerprint;
}

std::string SshServer::Url(const std::string& remoteFolder) const {
    return "sftp://root@127.0.0.1:" + std::to_string(port) + remoteFolder;
}

bool TestCa::Make(const std::string& folder) {
    caFile = folder + "/ca.pem";
    certFile = folder + "/server.pem";
    keyFile = folder + "/server.key";
    std::string f = "'" + folder + "'";
    return Shell("mkdir -p " + f + " && cd " + f +
                 " && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj "
                 "'/CN=Quorvane test CA' -keyout ca.key -out ca.pem 2>/dev/null"
                 " && openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj '/CN=127.0.0.1' "
                 "-keyout server.key -out server.csr 2>/dev/null"
                 " && printf 'subjectAltName=IP:127.0.0.1\\n' > ext.cnf"
                 " && openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 "
                 "-extfile ext.cnf -out server.pem 2>/dev/null") == 0;
}

bool DavServer::Start(const std::string& folder, const std::string& servedFolder) {
    root = folder;
    served = servedFolder.empty() ? folder + "/www" : servedFolder;
    port = FreePort();
    if (!ca.Make(folder) || Shell("mkdir -p '" + served + "' '" + root + "/body'") != 0) return false;
    std::string auth;
    if (!user.empty()) {
        if (Shell("printf '%s:%s\\n' '" + user + "' \"$(openssl passwd -apr1 '" + password + "')\" > '" + root +
                  "/htpasswd'") != 0)
            return false;
        auth = "      auth_basic cam;\n      auth_basic_user_file " + root + "/htpasswd;\n";
    }
    WriteFile(root + "/nginx.conf",
              std::string(listing ? "load_module /usr/lib/nginx/modules/ngx_http_dav_ext_module.so;\n" : "") +
                  "user root;\nworker_processes 1;\ndaemon off;\npid " + root + "/nginx.pid;\nerror_log " + root +
                  "/error.log;\nevents { worker_connections 64; }\nhttp {\n  access_log off;\n"
                  "  client_body_temp_path " + served + "/.body;\n  proxy_temp_path " + root + "/body;\n"
                  "  fastcgi_temp_path " + root + "/body;\n  uwsgi_temp_path " + root + "/body;\n"
                  "  scgi_temp_path " + root + "/body;\n  client_max_body_size 64m;\n"
                  "  types { image/jpeg jpg; text/html html; image/bmp bmp; }\n"
                  "  server {\n    listen 127.0.0.1:" + std::to_string(port) + " ssl;\n"
                  "    ssl_certificate " + ca.certFile + ";\n    ssl_certificate_key " + ca.keyFile + ";\n"
                  "    location /dav/ {\n      alias " + served + "/;\n"
                  "      dav_methods PUT DELETE MOVE;\n      create_full_put_path on;\n" +
                  std::string(listing ? "      dav_ext_methods PROPFIND OPTIONS;\n" : "") +
                  "      dav_access user:rw group:r all:r;\n" + auth + "    }\n  }\n}\n");
    return process.Start({"/usr/sbin/nginx", "-p", root, "-c", root + "/nginx.conf"}, root + "/nginx.log", port);
}

bool FtpServer::Start(const std::string& folder, bool tls) {
    root = folder;
    www = folder + "/ftp/www";
    port = FreePort();
    // vsftpd refuses a chroot it can write to: the root is root's, www is the
    // anonymous user's (the ftp account that Debian's vsftpd package makes).
    if ((tls && !ca.Make(folder)) ||
        Shell("mkdir -p '" + www + "' '" + root + "/empty' && chmod 755 '" + root + "/ftp' && chown ftp '" +
              www + "'") != 0)
        return false;
    std::string conf = "listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\nlisten_port=" + std::to_string(port) +
                       "\nbackground=NO\nrun_as_launching_user=NO\nseccomp_sandbox=NO\nisolate=NO\n"
                       "isolate_network=NO\nanonymous_enable=YES\nlocal_enable=NO\nwrite_enable=YES\n"
                       "anon_upload_enable=YES\nanon_mkdir_write_enable=YES\nanon_other_write_enable=YES\n"
                       "anon_umask=022\nftp_username=ftp\nno_anon_password=NO\nanon_root=" + root +
                       "/ftp\nsecure_chroot_dir=" + root +
                       "/empty\npasv_enable=YES\npasv_address=127.0.0.1\nconnect_from_port_20=NO\n"
                       "xferlog_enable=NO\nvsftpd_log_file=" + root + "/vsftpd.log\n";
    if (tls)
        conf += "ssl_enable=YES\nallow_anon_ssl=YES\nforce_anon_logins_ssl=YES\nforce_anon_data_ssl=YES\n"
                "require_ssl_reuse=NO\nstrict_ssl_read_eof=NO\nssl_ciphers=HIGH\nrsa_cert_file=" + ca.certFile +
                "\nrsa_private_key_file=" + ca.keyFile + "\n" + (implicit ? "implicit_ssl=YES\n" : "");
    WriteFile(root + "/vsftpd.conf", conf);
    return process.Start({"/usr/sbin/vsftpd", root + "/vsftpd.conf"}, root + "/ftp.log", port);
}

bool S3Server::Start(const std::string& folder) {
    root = folder;
    port = FreePort();
    Shell("mkdir -p '" + root + "/data'");
    return process.Start({"/usr/bin/node", QUORVANE_SOURCE_DIR "/tests/publish/s3_server.js",
                          QUORVANE_NPM_DIR "/node_modules/@20minutes/s3rver", std::to_string(port), root + "/data"},
                         root + "/s3.log", port);
}

SilentServer::SilentServer() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listener_, 16);
    socklen_t length = sizeof a;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &length);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] {
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            if (poll(&p, 1, 50) == 1) {
                int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0) accepted_.push_back(fd);
            }
        }
    });
}

SilentServer::~SilentServer() {
    stop_ = true;
    thread_.join();
    for (int fd : accepted_) close(fd);
    close(listener_);
}

bool KeyringSession::Start(const std::string& folder) {
    root = folder;
    Shell("mkdir -p '" + root + "/data' '" + root + "/run' && chmod 700 '" + root + "/run'");
    const std::string address = "unix:path=" + root + "/bus";
    if (!bus.Start({"/usr/bin/dbus-daemon", "--session", "--nofork", "--address=" + address}, root + "/bus.log",
                   [this] { return access((root + "/bus").c_str(), F_OK) == 0; }))
        return false;
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root + "/run").c_str(), 1);
    // The keyring's password comes on standard input; the login keyring is
    // made with it, unlocked.
    WriteFile(root + "/password", "quorvane-test");
    return keyring.Start({"/bin/sh", "-c", "exec /usr/bin/gnome-keyring-daemon --foreground --unlock "
                                           "--components=secrets < '" + root + "/password'"},
                         root + "/keyring.log", [] {
                             return Shell("dbus-send --session --print-reply --dest=org.freedesktop.DBus / "
                                          "org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets "
                                          "2>/dev/null | grep -q true") == 0;
                         });
}

bool HttpGet(const std::string& url, const std::string& caFile, std::string* body, long* status) {
    CURL* h = curl_easy_init();
    body->clear();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, Append);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, body);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT, 10L);
    if (!caFile.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, caFile.c_str());
    CURLcode code = curl_easy_perform(h);
    long answer = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &answer);
    curl_easy_cleanup(h);
    if (status) *status = answer;
    return code == CURLE_OK && answer == 200;
}

bool ReadLocal(const std::string& path, std::string* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream text;
    text << in.rdbuf();
    *bytes = text.str();
    return true;
}

}  // namespace publishtest
