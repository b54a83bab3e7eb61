#pragma once
// Percent-encoding of URL parts, one way for every address we build or read.
#include <string>

namespace platform {

// Every byte but the unreserved characters (letters, digits, "-._~") as
// %XX with upper-case hex, as AWS's signing wants it too; with `keepSlash`
// "/" stays, for a whole path.
std::string PercentEncoded(const std::string& text, bool keepSlash = false);

// "%40" is "@"; a "%" not followed by two hex digits stays as it is.
std::string PercentDecoded(const std::string& text);

}  // namespace platform
