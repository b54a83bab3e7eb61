#pragma once
// The screen in a Wayland session: the desktop's ScreenCast portal grants
// one screen (or window), PipeWire streams it, and a capture copies the
// newest frame. The panel runs under XWayland, so the X screen still draws
// the stamped text and names the foreground X window.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/screen.h"
#include "platform/wayland/frame_watch.h"
#include "platform/wayland/shared_output.h"
#include "platform/x11/x11_screen.h"

typedef struct _GMainContext GMainContext;
typedef struct _GDBusConnection GDBusConnection;

namespace platform::wayland {

class PipeWireStream;
struct StillPicture;

extern const char* const kCastCancelledMessage;
extern const char* const kCastRefusedMessage;
extern const char* const kCastEndedMessage;
extern const char* const kCastFailedMessage;  // followed by the detail
// A cast that gives no picture; "%d" is the seconds waited.
std::string CastSilentMessage(int seconds);

class PortalScreen : public Screen {
public:
    explicit PortalScreen(std::unique_ptr<X11Screen> local);
    ~PortalScreen() override;

    // The panel's window, so that the desktop's dialog stays with it:
    // "x11:<hex XID>".
    void SetParentWindow(const std::string& handle);

    WindowHandle ForegroundWindow() override;
    WindowHandle DesktopWindow() override;
    bool GetClientArea(WindowHandle window, ClientArea* area) override;
    std::unique_ptr<Bitmap> CreateCompatibleBitmap(int width, int height) override;
    bool CopyToBitmap(Bitmap& bitmap, const ClientArea& area) override;
    bool GetSystemPalette(Palette& palette) override;
    TextSize GetTextExtent(const std::string& text) override;
    void TextOut(Bitmap& bitmap, int x, int y, const std::string& text) override;
    // sway's windows from its tree; other desktops' portals tell none.
    WindowListing ListWindows(std::vector<WindowRecord>* windows) override;
    // Within a capture, the listing waits for a frame it can tie to sway's
    // tree and holds that frame for the copy until the thaw.
    void FreezeScreen() override;
    void ThawScreen() override;

    // The shared output, once the desktop said which (its name on sway).
    bool ListMonitors(std::vector<MonitorRecord>* monitors) override;
    bool DesktopPlace(ClientArea* place) override;
    // From the damage the cast's buffers carry, where the compositor sends it.
    bool TakeChangedAreas(std::vector<ClientArea>* areas) override;

    void BeginGrabbing(const GrabRequest& request) override;
    void EndGrabbing() override;
    GrabEvents TakeGrabEvents() override;

private:
    void Run(GrabRequest request, std::string parentWindow);
    WindowListing ListWindowsOfTheFrame(const std::string& sway, std::vector<WindowRecord>* windows, bool* pinned);
    WindowListing TiedListing(const std::string& sway, std::vector<WindowRecord>* windows);
    // Ends a tie under way or not taken, and lets go of the frame it pinned.
    void DropTie();
    void Fail(const std::string& message);
    bool StillInstead();
    void WatchPictures();
    void TakeStill(GDBusConnection* connection, const std::string& parentWindow);
    void ResolveSharedOutput();
    // A window that cannot be cut from the shared output: told once.
    bool WindowNotShared(const std::string& text);

    std::unique_ptr<X11Screen> local_;
    std::unique_ptr<PipeWireStream> stream_;
    std::string parentWindow_;
    std::thread worker_;
    GMainContext* context_ = nullptr;
    std::atomic<bool> stop_{false};
    std::atomic<bool> streaming_{false};
    std::atomic<bool> sessionClosed_{false};
    std::atomic<bool> windowSource_{false};
    std::atomic<bool> windowsOffered_{false};  // the desktop's dialog lets the user pick a window
    bool frozen_ = false;  // the interface thread's, like the two below
    bool pinned_ = false;
    // A capture's tie of its frame to sway's tree, on a thread of its own:
    // it reads the tree for up to seconds, and the panel must not wait.
    // The result is the thread's until tieDone_, then the interface thread's.
    struct TieResult {
        WindowListing listing = WindowListing::Failed;
        std::vector<WindowRecord> windows;
        bool pinned = false;  // the stream holds the tied frame
        int64_t doneMs = 0;
    };
    std::thread tie_;
    TieResult tieResult_;
    std::atomic<bool> tieDone_{false};
    std::atomic<bool> tieStop_{false};
    bool endTold_ = false;
    bool silentTold_ = false;
    FrameWatch watch_;  // the interface thread's
    bool watchStarted_ = false;
    int intervalSeconds_ = 0;
    // What a foreground grab took last: 0 output, 1 X window, 2 sway's, 3 the picked window.
    int lastSource_ = -1;
    ClientArea swayFocus_;
    std::string swayFocusOutput_;  // the output holding sway's focused window
    SharedOutput shared_;          // set by the worker before streaming_, then the interface thread's
    std::string grantNotice_;      // what to tell of the grant, at the next look
    std::string windowNoticeTold_;
    std::chrono::steady_clock::time_point streamStart_;  // set before streaming_
    std::atomic<int64_t> startedAtMs_{0};                 // the same, for the watch
    // The Screenshot portal gave no picture without a question: not asked
    // again while the program runs.
    std::atomic<bool> stillUnavailable_{false};
    bool stillUnavailableTold_ = false;  // the worker's
    bool stillTold_ = false;             // the worker's, for this session
    std::atomic<int64_t> stillAtMs_{0};  // steady clock of the newest still picture; 0 none
    std::mutex mutex_;
    std::condition_variable stillDone_;
    // Guarded by mutex_:
    GrabEvents pending_;
    bool stillPending_ = false;  // asked of the worker, not answered yet
    bool stillFresh_ = false;    // an answer no capture has used yet
    std::unique_ptr<StillPicture> still_;
};

}  // namespace platform::wayland
