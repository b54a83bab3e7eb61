#pragma once
// The ping address an uptime monitor gives, checked as upload addresses
// are, and its two forms: the address as it is after a good cycle, and its
// failure form after a bad one. An address whose query holds `status=` (an
// Uptime Kuma push address) has its status made "down" with a `msg`; any
// other (healthchecks.io and its clones) gets "/fail" after its path.
#include <cstddef>
#include <string>

namespace publish {

// Longer is no address a monitor hands out, and would only fill the log.
constexpr size_t kLongestPingAddress = 2048;
// The reason a failure form carries, before its encoding.
constexpr size_t kLongestPingReason = 200;

struct CheckedPing {
    bool ok = false;
    std::string error;  // in plain words, when not ok; never quotes a password
};

// http:// or https://, a server's name, no control character (not even
// percent-encoded), no blank, valid UTF-8, at most kLongestPingAddress bytes.
CheckedPing CheckPingAddress(const std::string& address);

// The address as messages show it: without a password; for an address
// that is refused, only its scheme.
std::string ShownPingAddress(const std::string& address);

// The failure form of a checked address with `reason` (made one line,
// shortened and percent-encoded). A "#" part is left off: it is never sent.
std::string FailureAddress(const std::string& address, const std::string& reason);

}  // namespace publish
