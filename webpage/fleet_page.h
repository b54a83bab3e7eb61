#pragma once
// The page of all PCs kept in the folder above theirs: one tile per PC
// folder; the page's script reads each PC's status file for the rest.
#include <string>
#include <vector>

#include "webpage/status_file.h"

namespace webpage {

constexpr const char* kFleetPageName = "index.html";

// A folder a PC can have made for itself: letters, digits, '-' and '_',
// at most 63 of them. Others (hidden ones, a web server's own) are no PC.
bool IsPcFolderName(const std::string& name);

// The same folders in any order give the same bytes, so PCs that write it
// without talking to each other write the same page. Names that are no PC
// folder are left out.
std::string ComposeFleetPage(const std::vector<std::string>& folders);

// The PC folders among `names`, sorted and each once.
std::vector<std::string> PcFolders(const std::vector<std::string>& names);

}  // namespace webpage
