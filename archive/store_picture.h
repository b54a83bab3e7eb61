#pragma once
// Puts the image just written into the archive without encoding it again:
// a hard link where the archive is on the same file system, else a copy.
// Either way the archived name appears whole or not at all.
#include <string>

namespace archive {

enum class StoredBy { Link, Copy };

// `mayLink` false forces a copy: a file that may later be rewritten in
// place must not share its bytes with the archive. On failure `failure`
// gets the system's words and nothing is left under `target`.
bool StorePicture(const std::string& source, const std::string& target, bool mayLink, StoredBy* how,
                  std::string* failure);

}  // namespace archive
