#pragma once
// The live page's style sheet and script, from res/live_page.css and
// res/live_page.js, built in; each ends with a NUL.

namespace res {

extern const char kLivePageStyle[];
extern const char kLivePageScript[];

}  // namespace res
