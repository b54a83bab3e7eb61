#pragma once
// The small indexes the archive's page reads: a day's pictures, and the
// days there are. Each as JSON for pages over HTTP and as a script calling
// one function for pages opened from disk, where a page may load a script
// but not read a file:
//
//   2026-12-25/index.json  {"day": "2026-12-25", "bytes": 412345, "pictures": ["08-00-00.jpg", ...]}
//   2026-12-25/index.js    quorvaneArchiveDay({...});
//   days.json              {"days": ["2026-12-24", "2026-12-25"]}
//   days.js                quorvaneArchiveDays({...});
#include <cstdint>
#include <string>
#include <vector>

namespace archive {

// `bytes`: the pictures' sizes together, so that a size cap need not read
// every picture's size at each start.
std::string ComposeDayJson(const std::string& day, const std::vector<std::string>& pictures, uint64_t bytes);
std::string ComposeDaysJson(const std::vector<std::string>& days);

// Writes `<folder>/<json name>` and the script beside it, each replaced
// atomically, the JSON last. False with the system's words in `failure`.
bool WriteDayIndex(const std::string& dayFolder, const std::string& day, const std::vector<std::string>& pictures,
                   uint64_t bytes, std::string* failure);
// The bytes a day folder's index gives; false when it has none.
bool ReadDayBytes(const std::string& dayFolder, uint64_t* bytes);
bool WriteDaysIndex(const std::string& folder, const std::vector<std::string>& days, std::string* failure);

}  // namespace archive
