#pragma once
// A local web server over one folder (python3 -m http.server on a port the
// kernel picks), started and stopped by its PID.
#include <sys/types.h>

#include <string>

namespace pagetest {

class HttpServer {
public:
    // Serves `folder` on 127.0.0.1; port() is 0 when it did not start.
    explicit HttpServer(const std::string& folder);
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;
    ~HttpServer();

    int port() const { return port_; }
    std::string Url(const std::string& name) const;

private:
    pid_t pid_ = -1;
    int out_ = -1;  // the server's stdout, where it names its port
    int port_ = 0;
};

}  // namespace pagetest
