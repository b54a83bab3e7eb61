#include "webpage/metrics_file.h"

#include <cstdio>

#include "webpage/page_writer.h"

namespace webpage {

namespace {

// A label's value: backslash, quote and line feed escaped, as the format
// asks.
std::string LabelValue(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\') out += "\\\\";
        else if (c == '"') out += "\\\"";
        else if (c == '\n') out += "\\n";
        else out += c;
    }
    return out;
}

// Seconds with three decimals, whatever the locale's decimal sign.
std::string Seconds(int64_t milliseconds) {
    if (milliseconds < 0) milliseconds = 0;
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%03lld", static_cast<long long>(milliseconds / 1000),
                  static_cast<long long>(milliseconds % 1000));
    return text;
}

void Metric(std::string& out, const char* name, const char* type, const char* help) {
    out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
}

void Sample(std::string& out, const std::string& series, const std::string& value) {
    out += series + " " + value + "\n";
}

}  // namespace

std::string ComposeMetrics(const MetricsValues& v) {
    std::string out;
    Metric(out, "quorvane_last_image_timestamp_seconds", "gauge",
           "When the last image was written, in seconds since 1970 (0 before the first).");
    Sample(out, "quorvane_last_image_timestamp_seconds", std::to_string(v.lastImage));
    Metric(out, "quorvane_interval_seconds", "gauge", "Seconds between images.");
    Sample(out, "quorvane_interval_seconds", std::to_string(v.intervalSeconds));
    Metric(out, "quorvane_image_bytes", "gauge", "Size of the last image written.");
    Sample(out, "quorvane_image_bytes", std::to_string(v.imageBytes));
    Metric(out, "quorvane_cycle_duration_seconds", "gauge", "How long the capture and write of the last image took.");
    Sample(out, "quorvane_cycle_duration_seconds", Seconds(v.cycleMilliseconds));
    Metric(out, "quorvane_state", "gauge", "1 for the state the publisher is in.");
    // A failing publisher is still grabbing: its failures are counted below.
    const bool paused = v.state == PublishState::Paused;
    const bool stopped = v.state == PublishState::Stopped;
    Sample(out, "quorvane_state{state=\"grabbing\"}", !paused && !stopped ? "1" : "0");
    Sample(out, "quorvane_state{state=\"stopped\"}", stopped ? "1" : "0");
    Sample(out, "quorvane_state{state=\"paused\"}", paused ? "1" : "0");
    Metric(out, "quorvane_screen_blank", "gauge", "1 when the last picture was of one colour.");
    Sample(out, "quorvane_screen_blank", v.screenBlank ? "1" : "0");
    Metric(out, "quorvane_screen_unchanged_seconds", "gauge",
           "How long the picture, caption and date stamp left out, has stayed the same.");
    Sample(out, "quorvane_screen_unchanged_seconds", std::to_string(v.unchangedSeconds));
    Metric(out, "quorvane_image_failures_total", "counter", "Images that could not be written since the start.");
    Sample(out, "quorvane_image_failures_total", std::to_string(v.imageFailures));
    Metric(out, "quorvane_upload_failures_total", "counter", "Uploads that failed since the start.");
    Sample(out, "quorvane_upload_failures_total", std::to_string(v.uploadFailures));
    Metric(out, "quorvane_build_info", "gauge", "The program's version, as a label; always 1.");
    Sample(out, "quorvane_build_info{version=\"" + LabelValue(v.version) + "\"}", "1");
    return out;
}

int WriteMetricsFile(const std::string& path, const MetricsValues& values, std::string* failure) {
    return WritePublishedFile(path, ComposeMetrics(values), failure, false);
}

}  // namespace webpage
