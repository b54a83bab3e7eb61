#pragma once
// The status file: what a live page, a page of many PCs and a monitoring
// check read to tell a live publisher from a stale one. It lies beside the
// image as Quorvane.json:
//
//   {"state": "grabbing", "updated": "2026-12-25T12:03:05Z", "interval": 5,
//    "image": "Quorvane.jpg", "width": 1920, "height": 1080, "bytes": 412345,
//    "host": "pc1", "version": "2.1.0", "since": "2026-12-25T12:00:00Z",
//    "page": "cam.html", "page_href": "cam.html", "image_href": "Quorvane.jpg"}
//
// state     "grabbing", "paused", "stopped" or "failing" (the last image or
//           page could not be written; the picture is old)
// updated   when the image named was written; null before the first one
// interval  seconds between pictures
// width, height, bytes   of that image (0 before the first one)
// since     when the state began (for "Stopped at", "Paused since")
// page      the page's file name in the same folder
// page_href, image_href   the page's and the image's names percent-encoded,
//           as a page of many PCs links to them: a name that is no UTF-8
//           (its bytes shown as U+FFFD in `page`) is reached all the same
//
// With watching on (a warning, a ping or a metrics file) four more follow:
//
//   ..., "ok": true, "stale_after": "2026-12-25T12:03:15Z", "screen": "shown",
//   "screen_since": "2026-12-25T12:00:00Z"}
//
// ok            the last cycle wrote its image, its uploads are not failing
//               and no warning is in force
// stale_after   when the picture is late: the next image's due time plus
//               one interval; null before the first image
// screen        "shown", "blank", "unchanged" or "paused"
// screen_since  when the screen began to show that (the first blank frame,
//               the first frame of the unchanged picture)
// reason    only while paused for a reason the viewer should read: "hours"
//           outside the publishing hours (last, after any of the above)
// back      with "reason": when the hours open again (null if never)
//
// With a screen area in force one more follows (before "reason"):
//
//   ..., "area": {"value": "monitor:DP-1", "monitor": "DP-1", "width": 1920, "height": 1080}}
//
// area          its value ("monitor:NAME", "region:X,Y,W,H"), the monitor
//               taken ("" for a region) and the size of that monitor or
//               region (0 while it is not there)
// Times are UTC, ISO 8601, to the second.
//
// Beside it, Quorvane.js holds the same data as one call,
// `quorvaneStatus({...});`, for pages opened from disk, where a page may
// load a script but not read a file.
//
// Who writes it: the grab cycle (app/grab_dlg_cycle.cpp) through
// CGrabDlg::SetPublishState(state) and after each image. Each write
// replaces both files atomically: a reader sees the old or the new whole.
#include <cstdint>
#include <string>

namespace webpage {

constexpr const char* kStatusFileName = "Quorvane.json";
constexpr const char* kStatusScriptName = "Quorvane.js";

enum class PublishState { Grabbing, Paused, Stopped, Failing };

// "grabbing", "paused", "stopped", "failing".
const char* StateName(PublishState state);

struct PublishStatus {
    PublishState state = PublishState::Stopped;
    int64_t since = 0;    // time(): when `state` began
    int64_t updated = 0;  // time(): when the image was written; 0 for none yet
    int32_t intervalSeconds = 0;
    std::string image;    // the image's file name, no folder
    int32_t width = 0, height = 0;
    uint64_t bytes = 0;
    std::string host;
    std::string version;
    std::string page;     // the page's file name, no folder
    std::string reason;   // "hours" while paused outside the publishing hours
    int64_t back = 0;     // time(): when the hours open again; 0 for none

    // Watching: the four fields are written only when `watched`.
    bool watched = false;
    bool ok = false;
    int64_t staleAfter = 0;      // time(); 0 for none yet
    std::string screen = "shown";
    int64_t screenSince = 0;     // time(); 0 for none yet

    // The screen area: written only when `area` is not empty.
    std::string area;     // the "Screen area" value in force
    std::string areaMonitor;
    int32_t areaWidth = 0, areaHeight = 0;
};

// Changes the state; `since` moves only when the state is a new one.
void SetState(PublishStatus& status, PublishState state, int64_t now);

// "2026-12-25T12:03:05Z".
std::string UtcTimestamp(int64_t seconds);

// The JSON object, on one line, ending in a newline.
std::string ComposeStatusJson(const PublishStatus& status);
// The same as a script: "quorvaneStatus(<json>);\n".
std::string ComposeStatusScript(const PublishStatus& status);

// Writes both files into `folder` (ending in "/"), the JSON last, so that a
// reader of it finds the script current too. 1 when both were written; on
// a failure `failure` gets the system's words.
int WriteStatusFiles(const std::string& folder, const PublishStatus& status, std::string* failure = nullptr);

}  // namespace webpage
