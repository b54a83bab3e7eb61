#pragma once
// A headless GNOME Shell session of the test's own: an empty system bus
// (the shell makes proxies for logind and UPower there), a session bus that
// starts the portal, its GNOME backend, the permission store and the
// accessibility bus on demand, PipeWire with WirePlumber, and
// `gnome-shell --headless --virtual-monitor` with XWayland. Content: an X
// client showing a known picture. Runs as an unprivileged user in private
// namespaces (in_private_session.sh).
#include <memory>
#include <string>

#include "harness.h"
#include "session_parts.h"

namespace wl {

class GnomeSession {
public:
    static constexpr int kWidth = 1280;
    static constexpr int kHeight = 720;

    // `twoMonitors`: a second virtual monitor of 1024x768 right of the
    // first (at 1280,0), with the X client's picture on it.
    explicit GnomeSession(bool twoMonitors = false);
    static constexpr int kSecondWidth = 1024;
    static constexpr int kSecondHeight = 768;
    // Where the picture shows on the second monitor, in the desktop's pixels.
    static constexpr int kSecondPictureX = kWidth + 100, kSecondPictureY = 100;
    ~GnomeSession();

    const e2e::Environment& env() const { return env_; }
    // Seconds from the first process to a shell that takes input.
    double startSeconds() const { return startSeconds_; }

    // The picture the X client shows, and its window's title.
    std::string PicturePath() const { return root_ + "/x.png"; }
    static constexpr const char* kPictureTitle = "ImageMagick: x.png";
    void ClosePicture();
    void ShowPicture();

    // Answers the portal's dialog in the background: picks the entry
    // holding `item` and presses `button` ("Share", "Cancel"), after
    // looking at it for `thinkSeconds`.
    void AnswerChooser(const std::string& item, const std::string& button, int thinkSeconds = 0);
    // Waits for the answer; true when the button was pressed. `log` gets
    // what the helper saw.
    bool ChooserAnswered(std::string* log);

    // A frame of the grant `token` taken through the portal by GStreamer.
    bool ReferencePicture(int sourceTypes, const std::string& token, const std::string& path);

    // Stops and resumes the session manager: a new cast is never linked to
    // its consumer and sends no frame.
    void PauseSessionManager(bool pause);

    // Ends the portal and its backend, as a new login would find them.
    void StopPortals();

private:
    void Start();
    void StartProcess(std::unique_ptr<e2e::Process>& slot, const std::vector<std::string>& argv,
                      const std::string& log);
    bool ShellStarted() const;

    bool twoMonitors_ = false;
    std::string root_, home_, runtime_;
    e2e::Environment env_;
    double startSeconds_ = 0;
    int answers_ = 0;
    SessionBase base_;
    std::unique_ptr<e2e::Process> shell_, picture_, answer_;
};

// The helpers in_private_session.sh copies beside the test program.
std::string SessionTool(const std::string& name);

}  // namespace wl
