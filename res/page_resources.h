#pragma once
// The live page's style sheet and script, from res/live_page.css and
// res/live_page.js, built in; each ends with a NUL.

namespace res {

extern const char kLivePageStyle[];
extern const char kLivePageScript[];
// The page of all PCs: res/fleet_page.css and res/fleet_page.js.
extern const char kFleetStyles[];
extern const char kFleetScript[];
// The archive's page: res/archive_page.css and res/archive_page.js.
extern const char kArchiveStyles[];
extern const char kArchiveScript[];

}  // namespace res
