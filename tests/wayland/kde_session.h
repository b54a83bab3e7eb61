#pragma once
// A headless KWin session of the test's own: an empty system bus, a session
// bus that starts the portal, its KDE backend, the permission store and the
// accessibility bus on demand, PipeWire with WirePlumber, and
// `kwin_wayland --virtual` with XWayland. The KDE backend's dialog takes
// some files of plasma-workspace, unpacked by scripts/setup.sh. Content: an
// X client showing a known picture. Runs as an unprivileged user in private
// namespaces (in_private_session.sh).
#include <memory>
#include <string>

#include "harness.h"
#include "session_parts.h"

namespace wl {

// Where scripts/setup.sh unpacks the KDE dialog's files.
constexpr const char* kKdeDialogFiles = "/var/cache/quorvane/kde-dialog";

class KdeSession {
public:
    static constexpr int kWidth = 1280;
    static constexpr int kHeight = 720;

    KdeSession();
    ~KdeSession();

    const e2e::Environment& env() const { return env_; }
    double startSeconds() const { return startSeconds_; }

    std::string PicturePath() const { return root_ + "/x.png"; }
    static constexpr const char* kPictureTitle = "ImageMagick: x.png";

    // A grant written straight into the permission store, as the KDE
    // backend keeps one for the first output: its token.
    std::string GrantOutput();
    // The same for a window, named as the backend names it (its app id).
    std::string GrantWindow(const std::string& appId);

    // A frame of the grant `token` taken through the portal by GStreamer.
    bool ReferencePicture(int sourceTypes, const std::string& token, const std::string& path);

    // Until the portal and its backend, started on demand, grant a stored
    // grant: the backend refuses while it still sets itself up.
    bool PortalReady();

    // The properties KWin tells of the window whose caption is `caption`
    // ("resourceClass", "desktopFile"...), as "key value" lines.
    std::string WindowInfo(const std::string& caption) const;

private:
    void Start();
    void StartProcess(std::unique_ptr<e2e::Process>& slot, const std::vector<std::string>& argv,
                      const std::string& log, const e2e::Environment& extra = {});
    std::string Grant(const std::string& data);

    std::string root_, home_, runtime_, multiarch_;
    e2e::Environment env_;
    double startSeconds_ = 0;
    int grants_ = 0;
    bool portalReady_ = false;
    SessionBase base_;
    std::unique_ptr<e2e::Process> kwin_, picture_;
};

}  // namespace wl
