#pragma once
// The archive's copy at the upload destination: `archive/` beside the page,
// with the local archive's names (day folders, pictures, indexes, page),
// and its retention by listing and removing what is there.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/transfer.h"
#include "publish/credentials.h"
#include "publish/destination.h"
#include "publish/upload_plan.h"

namespace publish {

constexpr const char* kRemoteArchiveFolder = "archive/";

// SFTP, WebDAV and S3 can be listed, so only they keep an archive.
bool KeepsRemoteArchive(Scheme scheme);

// The destination's folder for a file of the archive named `relative`
// ("2026-12-25/08-00-00.jpg", "days.json"), and the name in it; false for
// a name that is not of the archive's forms.
bool ArchivePlace(const Destination& page, const std::string& relative, Destination* folder, std::string* name);

// The requests for one archive file: WebDAV first makes the folders
// (MKCOL; one that is there already answers 405, which is fine), the
// others make them as they upload.
std::vector<platform::TransferRequest> PlanArchiveUpload(const Destination& page, const std::string& endpoint,
                                                         const Credentials& c, const std::string& relative,
                                                         const RemoteFile& file);
// A failed request of such a plan that does no harm: a folder already there.
bool HarmlessArchiveFailure(const platform::TransferRequest& request, const platform::TransferResult& done);

struct RemoteRetention {
    bool done = false;     // the whole pass ran (not stopped, nothing failed to list)
    int removedDays = 0;
    int64_t removedFiles = 0;
    std::string failure;   // the first thing that failed
};

// Removes the day folders under `archive/` older than `keepDays` (0: none)
// counted back from the day number `today`: in each only the names of the
// archive's own forms, then the folder when nothing else was in it. Every
// removal is checked. `yield` is asked between requests; true stops the
// pass (to be run again later).
RemoteRetention RetainRemoteArchive(platform::Transfer& transfer, const Destination& page,
                                    const std::string& endpoint, const Credentials& c, int keepDays,
                                    int64_t today, const std::atomic<bool>& abandon,
                                    const std::function<bool()>& yield);

}  // namespace publish
