#include "webpage/status_file.h"

#include <ctime>

#include "webpage/page_writer.h"
#include "text/percent_encoding.h"
#include "text/utf8.h"

namespace webpage {

namespace {

// A JSON string: quotes, backslashes and controls escaped; bytes that are
// no UTF-8 become U+FFFD, so every reader parses it.
std::string JsonString(const std::string& text) {
    static const char* hex = "0123456789abcdef";
    std::string out = "\"";
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            ++i;
        } else if (c < 0x20 || c == 0x7f) {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
            ++i;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
        } else {
            Utf8Step step = DecodeUtf8(text, i);
            if (step.valid) out.append(text, i, step.length);
            else out += "\\ufffd";
            i += step.length;
        }
    }
    return out + "\"";
}

// Only with a screen area in force: without one the file is as it was.
std::string AreaMember(const PublishStatus& s) {
    if (s.area.empty()) return "";
    return ", \"area\": {\"value\": " + JsonString(s.area) + ", \"monitor\": " + JsonString(s.areaMonitor) +
           ", \"width\": " + std::to_string(s.areaWidth) + ", \"height\": " + std::to_string(s.areaHeight) + "}";
}

std::string Time(int64_t t) { return t > 0 ? "\"" + UtcTimestamp(t) + "\"" : std::string("null"); }

std::string WatchFields(const PublishStatus& s) {
    return std::string(", \"ok\": ") + (s.ok ? "true" : "false") + ", \"stale_after\": " + Time(s.staleAfter) +
           ", \"screen\": " + JsonString(s.screen) + ", \"screen_since\": " + Time(s.screenSince);
}

}  // namespace

const char* StateName(PublishState state) {
    switch (state) {
        case PublishState::Grabbing:
            return "grabbing";
        case PublishState::Paused:
            return "paused";
        case PublishState::Failing:
            return "failing";
        case PublishState::Stopped:
            break;
    }
    return "stopped";
}

void SetState(PublishStatus& status, PublishState state, int64_t now) {
    if (status.state != state || status.since == 0) status.since = now;
    status.state = state;
}

std::string UtcTimestamp(int64_t seconds) {
    time_t t = static_cast<time_t>(seconds);
    struct tm parts {};
    char text[32];
    if (!gmtime_r(&t, &parts) || !strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts)) return "";
    return text;
}

std::string ComposeStatusJson(const PublishStatus& s) {
    auto time = [](int64_t t) { return t > 0 ? "\"" + UtcTimestamp(t) + "\"" : std::string("null"); };
    return std::string("{\"state\": \"") + StateName(s.state) + "\", \"updated\": " + time(s.updated) +
           ", \"interval\": " + std::to_string(s.intervalSeconds) + ", \"image\": " + JsonString(s.image) +
           ", \"width\": " + std::to_string(s.width) + ", \"height\": " + std::to_string(s.height) +
           ", \"bytes\": " + std::to_string(s.bytes) + ", \"host\": " + JsonString(s.host) +
           ", \"version\": " + JsonString(s.version) + ", \"since\": " + time(s.since) + ", \"page\": " + JsonString(s.page) +
           // The names as links, so that a name whose bytes are no UTF-8 is linked to all the same.
           ", \"page_href\": " + JsonString(platform::PercentEncoded(s.page)) +
           ", \"image_href\": " + JsonString(platform::PercentEncoded(s.image)) +
           (s.watched ? WatchFields(s) : std::string()) + AreaMember(s) +
           // Only while there is a reason: every other status keeps its bytes.
           (s.reason.empty() ? std::string()
                             : ", \"reason\": " + JsonString(s.reason) + ", \"back\": " + time(s.back)) +
           "}\n";
}

std::string ComposeStatusScript(const PublishStatus& s) {
    std::string json = ComposeStatusJson(s);
    json.pop_back();
    return "quorvaneStatus(" + json + ");\n";
}

int WriteStatusFiles(const std::string& folder, const PublishStatus& status, std::string* failure) {
    // Rewritten with every image, as the image is: no sync (see the page's).
    return WritePublishedFile(folder + kStatusScriptName, ComposeStatusScript(status), failure, false) &&
           WritePublishedFile(folder + kStatusFileName, ComposeStatusJson(status), failure, false);
}

}  // namespace webpage
