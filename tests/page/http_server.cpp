#include "http_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include "child_process.h"

namespace pagetest {

namespace {

// Reads the server's first line, "Serving HTTP on 127.0.0.1 port N ...".
int ReadPort(int fd, double seconds) {
    std::string line;
    double deadline = Now() + seconds;
    while (line.find('\n') == std::string::npos) {
        int left = static_cast<int>((deadline - Now()) * 1000);
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || poll(&p, 1, left) <= 0) return 0;
        char buf[256];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) return 0;
        line.append(buf, static_cast<size_t>(n));
    }
    size_t at = line.find(" port ");
    return at == std::string::npos ? 0 : atoi(line.c_str() + at + 6);
}

}  // namespace

HttpServer::HttpServer(const std::string& folder) {
    Argv argv({"/usr/bin/python3", "-u", "-m", "http.server", "--bind", "127.0.0.1", "--directory",
               folder, "0"});
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    AdoptOrphans();
    pid_ = fork();
    if (pid_ == 0) {
        setpgid(0, 0);
        dup2(out[1], 1);
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, 2);  // one log line per request
        execv(argv.get()[0], argv.get());
        _exit(127);
    }
    if (pid_ > 0) setpgid(pid_, pid_);  // before any kill of the group
    close(out[1]);
    out_ = out[0];
    if (pid_ > 0) port_ = ReadPort(out_, 60);  // generous: a loaded machine starts it slowly
}

HttpServer::~HttpServer() {
    StopGroup(pid_, SIGTERM, 5);
    if (out_ >= 0) close(out_);
}

std::string HttpServer::Url(const std::string& name) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + name;
}

}  // namespace pagetest
