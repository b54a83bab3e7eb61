#pragma once
// The archive's page, `<folder>/index.html`: one self-contained HTML5 file
// (styles and script from res/) that reads the day indexes beside it.
#include <string>

namespace archive {

std::string ComposeArchivePage();
// Replaced atomically; false with the system's words in `failure`.
bool WriteArchivePage(const std::string& folder, std::string* failure);

}  // namespace archive
