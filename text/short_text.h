#pragma once
// A one-line text shortened to a width: its start always shows, as that
// says what happened. A long path or address loses its middle first (its
// start and its file or host part stay); what still does not fit is cut at
// the end. Each cut is marked with an ellipsis.
#include <functional>
#include <string>

namespace platform {

using TextWidth = std::function<double(const std::string& text)>;

// `text` when it fits `width` as `measure` counts it, else the shortened
// form; never splits a UTF-8 sequence.
std::string ShortenToFit(const std::string& text, double width, const TextWidth& measure);

}  // namespace platform
