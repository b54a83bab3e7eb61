#include "publish/archive_remote.h"

#include "archive/archive_names.h"
#include "publish/fleet_listing.h"
#include "publish/upload_result.h"

namespace publish {

namespace {

using platform::TransferRequest;
using platform::TransferResult;

Destination Below(const Destination& d, const std::string& folder) {
    Destination below = d;
    below.folder += folder;
    return below;
}

TransferRequest Base(const Credentials& c, const std::string& url) {
    TransferRequest r;
    r.url = url;
    r.security = c.security;
    return r;
}

std::vector<std::string> S3Headers(const Credentials& c) {
    std::vector<std::string> headers = {std::string("x-amz-content-sha256: ") + kEmptyBodySha256};
    if (!c.sessionToken.empty()) headers.push_back("x-amz-security-token: " + c.sessionToken);
    return headers;
}

// The request that removes the file `name` in the folder `d`.
TransferRequest RemoveFile(const Destination& d, const std::string& endpoint, const Credentials& c,
                           const std::string& name) {
    TransferRequest r = Base(c, FileUrl(d, endpoint, c.region, name));
    if (d.scheme == Scheme::Sftp) {
        r.remove = true;
    } else {
        r.method = "DELETE";
        if (d.scheme == Scheme::S3) r.headers = S3Headers(c);
    }
    return r;
}

// The folder itself, once empty. An S3 store has no folders to remove.
bool RemoveFolder(const Destination& d, const std::string& endpoint, const Credentials& c, TransferRequest* r) {
    if (d.scheme == Scheme::S3) return false;
    *r = Base(c, FileUrl(d, endpoint, c.region, ""));
    if (d.scheme == Scheme::Sftp) {
        r->url.pop_back();
        r->removeFolder = true;
    } else {
        r->method = "DELETE";
    }
    return true;
}

// A removal that found nothing left to remove did its job.
bool Removed(const Destination& d, const TransferResult& done) {
    if (done.ok) return true;
    return d.scheme != Scheme::Sftp && done.status == 404;
}

}  // namespace

bool KeepsRemoteArchive(Scheme scheme) {
    return scheme == Scheme::Sftp || scheme == Scheme::Https || scheme == Scheme::Http || scheme == Scheme::S3;
}

bool ArchivePlace(const Destination& page, const std::string& relative, Destination* folder, std::string* name) {
    const size_t slash = relative.find('/');
    if (slash == std::string::npos) {
        const bool top = relative == archive::kDaysIndexName || relative == archive::kDaysScriptName ||
                         relative == archive::kPageName;
        if (!top) return false;
        *folder = Below(page, kRemoteArchiveFolder);
        *name = relative;
        return true;
    }
    const std::string day = relative.substr(0, slash);
    const std::string file = relative.substr(slash + 1);
    if (!archive::IsDayName(day) || !archive::IsOwnDayEntry(file) || file.find('/') != std::string::npos) return false;
    *folder = Below(page, std::string(kRemoteArchiveFolder) + day + "/");
    *name = file;
    return true;
}

std::vector<TransferRequest> PlanArchiveUpload(const Destination& page, const std::string& endpoint,
                                               const Credentials& c, const std::string& relative,
                                               const RemoteFile& file) {
    std::vector<TransferRequest> plan;
    Destination folder;
    std::string name;
    if (!KeepsRemoteArchive(page.scheme) || !ArchivePlace(page, relative, &folder, &name)) return plan;
    RemoteFile placed = file;
    placed.name = name;
    std::vector<TransferRequest> upload = PlanUpload(folder, endpoint, c, placed);
    if (upload.empty()) return plan;
    if (page.scheme == Scheme::Https || page.scheme == Scheme::Http) {
        // Each folder from the archive's own down to the file's.
        const std::string own = kRemoteArchiveFolder;
        const std::string day = folder.folder.substr(page.folder.size() + own.size());
        Destination made = page;
        for (const std::string& part : {own, day}) {
            if (part.empty()) continue;
            made.folder += part;
            TransferRequest mkcol = Base(c, FileUrl(made, endpoint, c.region, ""));
            mkcol.method = "MKCOL";
            plan.push_back(mkcol);
        }
    }
    plan.insert(plan.end(), upload.begin(), upload.end());
    return plan;
}

bool HarmlessArchiveFailure(const TransferRequest& request, const TransferResult& done) {
    return request.method == "MKCOL" && done.status == 405;
}

RemoteRetention RetainRemoteArchive(platform::Transfer& transfer, const Destination& page,
                                    const std::string& endpoint, const Credentials& c, int keepDays,
                                    int64_t today, const std::atomic<bool>& abandon,
                                    const std::function<bool()>& yield) {
    RemoteRetention outcome;
    if (keepDays <= 0 || !KeepsRemoteArchive(page.scheme)) {
        outcome.done = true;
        return outcome;
    }
    const Destination top = Below(page, kRemoteArchiveFolder);
    std::vector<std::string> days, files;
    std::string error;
    // No archive there yet is nothing to keep, not a failure.
    bool missing = false;
    if (!ListFolderEntries(transfer, top, endpoint, c, abandon, &days, nullptr, &error, &missing)) {
        if (missing) {
            outcome.done = true;
            return outcome;
        }
        outcome.failure = "the archive at the destination cannot be listed: " + error;
        return outcome;
    }
    bool stopped = false;
    auto failed = [&](const std::string& what) {
        if (outcome.failure.empty()) outcome.failure = what;
    };
    for (const std::string& day : days) {
        if (!archive::IsDayName(day) || today - archive::DayNumber(day) < keepDays) continue;
        if (yield && yield()) {
            stopped = true;
            break;
        }
        const Destination folder = Below(top, day + "/");
        std::vector<std::string> inner;
        if (!ListFolderEntries(transfer, folder, endpoint, c, abandon, &inner, &files, &error)) {
            failed("the archive's day " + day + " at the destination cannot be listed: " + error);
            continue;
        }
        bool foreign = !inner.empty();
        bool left = false;
        for (const std::string& name : files) {
            if (!archive::IsOwnDayEntry(name)) {
                foreign = true;
                continue;
            }
            if (yield && yield()) {
                stopped = true;
                break;
            }
            TransferResult done = transfer.Perform(RemoveFile(folder, endpoint, c, name), abandon);
            if (Removed(folder, done)) {
                ++outcome.removedFiles;
            } else {
                left = true;
                failed("cannot remove " + day + "/" + name + " from the archive at the destination: " +
                       FailureText(folder, done));
            }
        }
        if (stopped) break;
        if (left) continue;
        TransferRequest removeFolder;
        if (foreign || !RemoveFolder(folder, endpoint, c, &removeFolder)) {
            // What someone else put there stays, and so does its folder.
            if (!foreign) ++outcome.removedDays;
            continue;
        }
        TransferResult done = transfer.Perform(removeFolder, abandon);
        if (Removed(folder, done)) ++outcome.removedDays;
        else failed("cannot remove the day folder " + day + " from the archive at the destination: " +
                    FailureText(folder, done));
    }
    outcome.done = !stopped && outcome.failure.empty();
    return outcome;
}

}  // namespace publish
