#pragma once
// Script and styles of the pages we write, built in from files in res/.

namespace res {

extern const char kFleetScript[];  // res/fleet_page.js
extern const char kFleetStyles[];  // res/fleet_page.css

}  // namespace res
