// The application: reads the options, opens the display, makes sure it is
// the only instance on it, builds the real services and runs the control
// panel until it ends.
#include <FL/Fl.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include <unistd.h>

#include "app/command_line.h"
#include "app/grab_dlg.h"
#include "process/clock.h"
#include "platform/curl/curl_transfer.h"
#include "platform/desktop/autostart_file.h"
#include "platform/desktop/launch_command.h"
#include "platform/dbus/session_bus.h"
#include "platform/desktop/dbus_notifier.h"
#include "platform/desktop/screensaver_watch.h"
#include "platform/desktop/open_in_browser.h"
#include "platform/desktop/single_instance.h"
#include "process/log.h"
#include "process/process_signals.h"
#include "platform/fltk/dialog_view.h"
#include "platform/fltk/display_scale.h"
#include "platform/fltk/file_chooser.h"
#include "platform/fltk/fitting_scale.h"
#include "platform/fltk/icons.h"
#include "platform/fltk/instance_watch.h"
#include "platform/fltk/look.h"
#include "platform/fltk/message_boxes.h"
#include "platform/fltk/raise_window.h"
#include "platform/fltk/timer.h"
#include "platform/fltk/toolkit_prefs.h"
#include "platform/fltk/window_host.h"
#include "platform/registry/registry_file.h"
#include "platform/secret/libsecret_store.h"
#include "process/session_type.h"
#include "platform/sftp/askpass.h"
#include "platform/sftp/sftp_transfer.h"
#include "platform/wayland/portal_screen.h"
#include "platform/x11/x11_screen.h"
#include "publish/fleet_keeper.h"
#include "publish/pinger.h"
#include "publish/upload_worker.h"
#include "res/control_ids.h"
#include "res/dialog_template.h"
#include "settings/grab_settings.h"

// The page of all PCs is listed once in this period. The tests' own build
// of the program sets a shorter one; nothing read at run time changes it.
#ifndef QUORVANE_FLEET_PERIOD_SECONDS
#define QUORVANE_FLEET_PERIOD_SECONDS 60
#endif

namespace {

namespace pf = platform::fltk;
namespace pd = platform::desktop;

// Set while the panel runs: what SIGTERM, SIGHUP or a lost display do
// before the program ends. It never returns.
std::function<void(const std::string& why)> sessionEnd;

// A later start's request to raise the panel (and maybe start), served
// from the panel's own loop.
void ServeLaterStart(pd::Request request, pf::DialogView& panel, app::CGrabDlg& dialog) {
    platform::LogLine("another start: raising the panel");
    pf::RaiseAndFocus(panel.window());
    if (request == pd::Request::RaiseAndStart && !dialog.cycle().grabbing)
        dialog.OnCommand(res::IDC_START_STOP, platform::Notification::Clicked);
}

int RunControlPanel(platform::Screen& screen, platform::wayland::PortalScreen* portal, const app::Options& options,
                    pd::SingleInstance& instance) {
    pf::UseDesktopLook();
    // The resolution's scale, less on a screen too small for the dialogs at it.
    const double scale = pf::FittingScale(pf::DisplayScale());
    const pf::DialogFont font = pf::DialogFontFor(scale);
    Fl_Window::default_xclass(platform::kApplicationTitle);

    platform::DialogModel model;
    app::BuildGrabDialogModel(model);
    pf::DialogView panel(res::GrabDialogTemplate(), model, font);
    panel.window().xclass(platform::kApplicationTitle);
    std::unique_ptr<Fl_RGB_Image> largeIcon = pf::ResourceIcon(res::IDR_MAINFRAME, 32);
    std::unique_ptr<Fl_RGB_Image> smallIcon = pf::ResourceIcon(res::IDR_MAINFRAME, 16);
    panel.SetIcons(largeIcon.get(), smallIcon.get());

    pf::FltkMessageBoxes boxes(font, scale);
    boxes.SetOwner(&panel.window());
    app::CGrabDlg* dialog = nullptr;
    pf::FltkTimer timer([&dialog](unsigned id) {
        if (dialog) dialog->OnTimer(id);
    });
    platform::SystemClock clock;
    pf::FltkFileChooser chooser(boxes);
    chooser.SetOwner(&panel.window());
    platform::FileRegistry registry(platform::DefaultSettingsFilePath());
    pf::FltkWindowHost host(panel, font, scale);
    platform::desktop::DbusNotifier notifier(platform::dbus::SessionBusAddress());
    const char* searchPath = std::getenv("PATH");
    platform::desktop::AutostartFile autostart(
        platform::desktop::DefaultAutostartPath(),
        platform::desktop::LaunchProgram(platform::desktop::RunningExecutable(), searchPath ? searchPath : ""));
    // Uploads run on their own thread with one libcurl handle; the keyring
    // is asked from that thread. Destroyed after the panel, which waits at
    // most 5 s for an upload in progress.
    platform::LibsecretStore keyring;
    const publish::UserEnvironment environment = publish::ProcessEnvironment();
    // sftp:// goes through the user's own ssh, which runs this program
    // again to answer a password prompt; the other schemes through libcurl.
    const std::string askpass = platform::desktop::RunningExecutable();
    auto makeTransfer = [askpass] {
        return std::make_unique<platform::TransferByScheme>(std::make_unique<platform::sftp::SftpTransfer>(askpass),
                                                            std::make_unique<platform::CurlTransfer>());
    };
    // Held by pointer so that the session's end can end them (and their
    // ssh children) before the program goes.
    auto uploads = std::make_unique<publish::UploadWorker>(makeTransfer(), environment, &keyring);
    app::Services services{model, boxes, timer, clock, screen, chooser, registry, host, &notifier, &autostart};
    services.uploads = uploads.get();
    auto fleet = std::make_unique<publish::FleetKeeper>(makeTransfer, environment, &keyring,
                                                        std::chrono::seconds(QUORVANE_FLEET_PERIOD_SECONDS));
    services.fleet = fleet.get();
    services.keyring = &keyring;
    // Listens only once "Pause while locked" is on.
    pd::ScreenSaverWatch locks(platform::dbus::SessionBusAddress(), "");
    services.locks = &locks;
    services.openInBrowser = platform::desktop::OpenInBrowser;
    // Pings have a thread and a connection of their own: a monitor that
    // hangs holds up neither the panel nor the uploads.
    publish::Pinger pinger(std::make_unique<platform::CurlTransfer>());
    services.pinger = &pinger;
    services.pingTest = [](const std::string& address, const std::atomic<bool>& abandon) {
        platform::CurlTransfer transfer;
        return publish::RunPing(transfer, address, false, abandon);
    };
    services.probe = [&environment, &keyring, makeTransfer](const publish::UploadSettings& s,
                                                            const std::string& password,
                                                            const std::atomic<bool>& abandon) {
        return publish::RunProbe(*makeTransfer(), s, environment, &keyring, password, abandon);
    };
    app::ProgramValues values;

    {
        // The constructor loads the settings; its messages come before the window.
        app::CGrabDlg grabDialog(services, values, settings::HomeDirectory());
        dialog = &grabDialog;
        panel.SetCommandHandler([&grabDialog](int id, platform::Notification n) { grabDialog.OnCommand(id, n); });
        panel.SetCancelHandler([&grabDialog] { grabDialog.OnCancel(); });
        // No window menu on X11: the About item is a right-click menu and F1.
        const std::string aboutText = res::LoadString(res::IDS_ABOUTBOX);
        if (!aboutText.empty())
            panel.SetSystemMenu(aboutText, res::IDM_ABOUTBOX,
                                [&grabDialog](unsigned command) { grabDialog.OnSysCommand(command); });
        // Filled before it shows, as a dialog is; Show gives Browse the focus.
        grabDialog.OnInitDialog();
        Fl_Window& w = panel.window();
        w.position(Fl::x() + (Fl::w() - w.w()) / 2, Fl::y() + (Fl::h() - w.h()) / 2);
        panel.Show(options.minimized);
        // Before any Start: the desktop's question stays with the panel.
        // Not with a panel started iconified: GNOME attaches the question to
        // it, and the panel then stays on screen, in the published picture.
        if (portal && !options.minimized) {
            char handle[32];
            std::snprintf(handle, sizeof handle, "x11:%lx", static_cast<unsigned long>(fl_xid(&w)));
            portal->SetParentWindow(handle);
        }
        // From here on a session's end stores what the panel holds.
        sessionEnd = [&grabDialog, &uploads, &fleet](const std::string& why) {
            grabDialog.OnSessionEnd(why);
            fleet.reset();
            // Its ssh child is ended, one that ignores the end of its input too.
            uploads->Close(std::chrono::milliseconds(2000));
            uploads.reset();
            platform::LogLine("stopped: " + why);
            _exit(0);
        };
        if (options.start) grabDialog.OnCommand(res::IDC_START_STOP, platform::Notification::Clicked);
        // A shortcut's pause or resume leaves the panel where it is.
        pf::InstanceWatch laterStarts(instance, [&grabDialog](pd::Request request) {
            if (request != pd::Request::Pause && request != pd::Request::Resume) return false;
            grabDialog.RequestPause(request == pd::Request::Pause);
            return true;
        });
        // Nested loops (boxes, choosers) run inside Fl::wait; only here
        // is no box open, so only here are later starts served.
        while (!panel.Ended() && panel.window().shown()) {
            Fl::wait();
            for (pd::Request request : laterStarts.TakeRequests())
                if (!panel.Ended()) ServeLaterStart(request, panel, grabDialog);
        }
        dialog = nullptr;
        sessionEnd = nullptr;
    }
    return 0;
}

// Read on the interface thread's loop, nested loops (boxes, choosers) too.
void OnSessionEndSignal(int fd, void*) {
    const std::string name = platform::TakeSessionEndSignal(fd);
    if (name.empty()) return;
    if (sessionEnd) sessionEnd(name);
    platform::LogLine("stopped: " + name);
    _exit(0);
}

// A logout: the X server goes, and with it every connection to it. Xlib
// ends the process when this returns, so it does not.
int OnDisplayLost(Display*) {
    const std::string why = "the X display went away";
    if (sessionEnd) sessionEnd(why);
    platform::LogLine("stopped: " + why);
    _exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    // Before any thread, so that every one of them inherits the rules.
    platform::PrepareProcessSignals();
    // Run by our own ssh child to answer its password prompt: nothing else.
    if (const char* socket = std::getenv(platform::sftp::kAskpassSocketVariable))
        return platform::sftp::AskpassMain(socket, argc > 1 ? argv[1] : "");
    std::setlocale(LC_ALL, "");
    const app::Options options = app::ParseCommandLine(argc, argv);
    int exitCode = 0;
    if (app::AnswerWithoutPanel(options, &exitCode)) return exitCode;
    platform::SetVerboseLog(options.verbose);
    // Every file of ours under our own folders, the toolkit's too.
    pf::ReadToolkitOptionsFrom(platform::ConfigHome() + "/quorvane");
    // FLTK would end the process with its own words; say ours instead.
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fputs("quorvane: cannot open the X display; set DISPLAY\n", stderr);
        return 1;
    }
    fl_open_display(display);
    // After FLTK's own, which would end the process without a word.
    XSetIOErrorHandler(OnDisplayLost);
    pd::SingleInstance instance(pd::InstanceFolder(), pd::InstanceName(DisplayString(display)));
    const bool toRunning = options.pause || options.resume;
    if (instance.Claim() == pd::SingleInstance::Role::Second) {
        pd::Request request = options.pause    ? pd::Request::Pause
                              : options.resume ? pd::Request::Resume
                              : options.start  ? pd::Request::RaiseAndStart
                                               : pd::Request::Raise;
        bool answered = instance.Ask(request, 10);
        return answered ? 0 : 1;
    }
    if (toRunning) {
        std::fprintf(stderr, "quorvane: no running instance on %s to %s\n", DisplayString(display),
                     options.pause ? "pause" : "resume");
        return 1;
    }
    // The panel's from here on, before any thread starts: the panel's loop
    // serves them.
    platform::BlockSessionEndSignals();
    const int sessionEndSignals = platform::OpenSessionEndSignals();
    if (sessionEndSignals >= 0) Fl::add_fd(sessionEndSignals, FL_READ, OnSessionEndSignal);
    // The capture has its own connection, with its own error handler.
    std::unique_ptr<platform::X11Screen> screen = platform::X11Screen::Open(DisplayString(display));
    if (!screen) {
        std::fputs("quorvane: cannot open the X display; set DISPLAY\n", stderr);
        return 1;
    }
    // In a Wayland session the X root is XWayland's own, black: the desktop's
    // screen-cast portal gives the picture, the X screen still draws the text.
    if (platform::IsWaylandSession()) {
        platform::wayland::PortalScreen portal(std::move(screen));
        return RunControlPanel(portal, &portal, options, instance);
    }
    return RunControlPanel(*screen, nullptr, options, instance);
}
