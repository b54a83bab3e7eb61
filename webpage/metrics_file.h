#pragma once
// The metrics file: the publisher's health in Prometheus' text format, for
// node_exporter's textfile collector (a file named *.prom in the folder the
// collector reads). Every metric has its HELP and TYPE lines and a base
// unit in its name; the whole file is replaced at once after each cycle, so
// the collector never reads half of it.
#include <cstdint>
#include <string>

#include "webpage/status_file.h"

namespace webpage {

struct MetricsValues {
    int64_t lastImage = 0;       // time(): when the last image was written; 0 none yet
    int32_t intervalSeconds = 0;
    uint64_t imageBytes = 0;     // of the last image
    int64_t cycleMilliseconds = 0;  // capture and write of the last image
    PublishState state = PublishState::Stopped;
    bool screenBlank = false;    // the last picture was one colour
    int64_t unchangedSeconds = 0;  // how long the picture has been the same
    uint64_t imageFailures = 0;  // images not written, since the program started
    uint64_t uploadFailures = 0;  // uploads that failed, since then
    std::string version;
};

// The file's text, ending in a newline.
std::string ComposeMetrics(const MetricsValues& values);

// Replaces the file at `path` (temporary name, rename). 1 when written; on
// a failure `failure` gets the system's words.
int WriteMetricsFile(const std::string& path, const MetricsValues& values, std::string* failure = nullptr);

}  // namespace webpage
