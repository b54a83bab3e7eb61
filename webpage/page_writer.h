#pragma once
// The HTML page that shows the image, reloads itself and states the rate.
#include <cstdint>
#include <string>

namespace webpage {

constexpr const char* linkAddress = "https://quorvane.example/";

struct PageInputs {
    int32_t intervalSeconds = 0;
    std::string pageTitle;    // inserted as typed
    std::string imageSource;  // "./" + base name + extension
    int displaySize = 4;      // selection of the size list; outside 0..4 shows the actual size
    int32_t rateCount = 0;
    std::string unitText;  // display text of the unit list's selection
};

std::string ComposeWebPage(const PageInputs& inputs);
// 1 when the page was written and closed, 0 when not; silent either way.
// `failure`, when given, gets the system's words for the cause.
int WriteWebPage(const std::string& pagePath, const PageInputs& inputs, std::string* failure = nullptr);
// Puts `bytes` at `path` by replacement, as WriteWebPage does the page.
// `sync`: its data reaches the disk before the rename (for files written
// rarely; one rewritten every cycle needs none), and a file that holds the
// bytes already is left as it is.
int WritePublishedFile(const std::string& path, const std::string& bytes, std::string* failure = nullptr,
                       bool sync = true);

}  // namespace webpage
