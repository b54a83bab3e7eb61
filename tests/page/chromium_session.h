#pragma once
// Headless Chromium driven over its DevTools pipe: one page, JavaScript
// evaluated in it. Started in a process group of its own and stopped by it.
#include <sys/types.h>

#include <string>

namespace pagetest {

class ChromiumSession {
public:
    ChromiumSession();
    ChromiumSession(const ChromiumSession&) = delete;
    ChromiumSession& operator=(const ChromiumSession&) = delete;
    ~ChromiumSession();

    // Opens `url` in a new page; false when the browser did not answer.
    bool Open(const std::string& url);
    // The same in a window of this size, with `before` run in the page
    // ahead of its own scripts (to watch what they do).
    bool Open(const std::string& url, int width, int height, const std::string& before = "");
    // The string an expression gives in the page, empty on any failure.
    std::string Evaluate(const std::string& expression);

private:
    int Send(const std::string& method, const std::string& params, bool inPage);
    // The reply to request `id`, or empty when none came in time.
    std::string Reply(int id, double seconds);
    void Close();

    pid_t pid_ = -1;
    int toBrowser_ = -1;
    int fromBrowser_ = -1;
    std::string profile_;
    std::string pending_;  // bytes read past the last whole message
    std::string session_;
    int nextId_ = 1;
};

}  // namespace pagetest
