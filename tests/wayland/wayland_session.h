#pragma once
// A headless Wayland session of the test's own: its D-Bus, PipeWire with
// WirePlumber, sway on the headless backend with XWayland, and the portal
// with its wlroots backend. Known content on the output: a background
// picture, an X client and a native Wayland client showing pictures, and a
// small X window that repaints itself so that the cast keeps sending frames.
// Runs as an unprivileged user in private namespaces (in_private_session.sh).
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"

struct _XDisplay;

namespace wl {

constexpr int kOutputWidth = 1280;
constexpr int kOutputHeight = 720;

// Where the repainting X window sits on the output; pixel checks skip it.
struct Rect {
    int x, y, width, height;
    bool Contains(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }
};
constexpr Rect kTicker{kOutputWidth - 48, kOutputHeight - 48, 32, 32};
// Where sway puts an X window of class "QvProbe".
constexpr Rect kProbe{760, 40, 240, 160};
// Where the probe window's popup shows, when it has one.
constexpr Rect kPopup{300, 500, 120, 80};

// With a second output: HEADLESS-2 right of the first, a picture of its
// own as background, a ticker in its corner (in its own coordinates), and
// where an X window of class "QvSecond" goes (in the desktop's).
constexpr Rect kSecondOutput{kOutputWidth, 0, 1024, 768};
constexpr Rect kSecondTicker{1024 - 48, 768 - 48, 32, 32};
constexpr Rect kSecondProbe{kOutputWidth + 200, 100, 300, 200};

// An X window of known colour that the X server paints itself, of class
// "QvProbe" (sway puts it at kProbe).
class ProbeWindow {
public:
    static constexpr unsigned long kColour = 0x3366cc;
    // A menu of the same client: an override-redirect window at kPopup.
    static constexpr unsigned long kPopupColour = 0x33cc66;
    explicit ProbeWindow(bool withPopup = false);
    ~ProbeWindow();
    ProbeWindow(const ProbeWindow&) = delete;
    ProbeWindow& operator=(const ProbeWindow&) = delete;
    // The X server paints it anew in `colour`.
    void Repaint(unsigned long colour);

private:
    ::_XDisplay* display_;  // Display, without Xlib in this header
    unsigned long window_ = 0;
};

class WaylandSession {
public:
    // `twoOutputs`: HEADLESS-2 beside HEADLESS-1, and the chooser picks it.
    explicit WaylandSession(bool twoOutputs = false);
    ~WaylandSession();

    // The session's variables, also set in this process's own environment.
    const e2e::Environment& env() const { return env_; }
    const std::string& home() const { return home_; }

    // The chooser the portal runs: "pick" answers the output, "cancel"
    // answers nothing, as a person closing the dialog would.
    void SetChooser(const std::string& mode);
    int ChooserCalls() const;

    void StopPortals();
    void StartPortals();
    // Ends the portal's backend as a compositor dropping a cast would; the
    // frontend stays.
    void StopCastBackend();

    // Until a window whose name holds `name` is in sway's tree.
    bool WaitForWindow(const std::string& name) const;
    // Stops and resumes the session manager: a new cast is never linked to
    // its consumer and sends no frame, as some portals do on a still screen.
    void PauseSessionManager(bool pause);
    // A sway command, such as a focus change; waits until it is done.
    void Sway(const std::string& command) const;

    // The processes a screen cast keeps busy, by name.
    std::vector<std::pair<std::string, pid_t>> CastChain() const;

    // grim's picture of the output as packed RGB, rows top first.
    std::string ReferenceRgb(const std::string& output = "HEADLESS-1") const;
    std::string ReferencePath() const { return root_ + "/grim.png"; }

private:
    void Start();
    void StartProcess(std::unique_ptr<e2e::Process>& slot, const std::vector<std::string>& argv,
                      const std::string& log, const e2e::Environment& extra = {});
    bool PortalOwned() const;

    bool twoOutputs_ = false;
    std::string root_, home_, runtime_;
    e2e::Environment env_;
    std::unique_ptr<e2e::Process> dbus_, pipewire_, wireplumber_, sway_, castBackend_, portal_, ticker_;
    std::unique_ptr<e2e::Process> xPicture_, waylandPicture_, secondTicker_;
};

// Packed RGB of an image file through ImageMagick, and its size.
std::string ImageRgb(const std::string& path, int* width, int* height);
// Pixels that differ between two packed RGB pictures; -1 when their sizes differ.
int DifferingRgb(const std::string& a, const std::string& b);
// The largest difference of one channel; 256 when the sizes differ.
int MaxChannelError(const std::string& a, const std::string& b);
// The w x h part at (x, y) of a packed RGB picture `width` pixels wide.
std::string CutRgb(const std::string& rgb, int width, int x, int y, int w, int h);

}  // namespace wl
