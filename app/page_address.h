#pragma once
// The address "Open page" opens: the uploaded page where the user said
// viewers find it, else the page on disk.
#include <string>

#include "publish/address_names.h"
#include "publish/upload_settings.h"

namespace app {

// With uploads on and a public address given: that address, with the page's
// file name added when it ends in "/", and "%h" and "%u" put in as in the
// upload address. Otherwise a file:// URL of `pagePath`.
std::string PageAddress(const std::string& pagePath, const publish::UploadSettings& upload,
                        const publish::AddressNames& names);

// What "Open page" tells when the pointer rests on it: the folder a web
// server should serve, or a warning when that folder is the home folder
// (`homeDir`, with its trailing "/"), which would put every file in it on the web.
std::string OpenPageTip(const std::string& pageFolder, const std::string& homeDir);

}  // namespace app
