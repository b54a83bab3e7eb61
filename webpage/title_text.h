#pragma once
// The page title as the live page shows it. A user types the title with
// markup, as the classic page inserts it as typed; the live page must stay
// valid HTML whatever was typed.
#include <string>

namespace webpage {

// For the heading: the typed text with its phrasing markup (<b>, <i>, <em>,
// <span style=...>, <br> ...) kept and balanced. Any other tag, a '<' that
// begins no tag and an '&' that begins no character reference show as the
// characters they are. Bytes that are no UTF-8 become U+FFFD.
std::string HeadingMarkup(const std::string& typed);

// For <title> and other plain-text places: the same text with the markup
// removed and the rest escaped for HTML text.
std::string TitleText(const std::string& typed);

// `text` escaped for an HTML attribute value in double quotes.
std::string AttributeText(const std::string& text);

}  // namespace webpage
