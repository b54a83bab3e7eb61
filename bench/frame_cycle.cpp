// The cost of one grab cycle on a private Xvfb, at 1920x1080 and 3840x2160:
// the cycle as the program does it (capture with caption and date stamp,
// JPEG at quality 60), the previous path (server pixmap, pixel buffer copy,
// RGB image, JCS_RGB), and a minimal program doing the same work (MIT-SHM
// read of the root, RGB conversion, JCS_RGB, write). CPU counts this
// process and the X server. Then the real program grabs every 5 s: its
// peak RSS after 5 cycles, its RSS before Start and after Stop, and the
// CPU it and the X server spend while it grabs.
//
// Usage: frame_cycle [cycles at 1080p] (4K runs a quarter as many), split
// into rounds; the table gives medians over the rounds.
// frame_cycle --cadence [cycles [rounds [1080p|4k]]]: the real program (panel shown, then
// iconified, then iconified without caption and date stamp, then that with
// "Keep a page of all PCs" on) against the
// minimal program, both at one image every 5 s and both renaming a new file
// over the image;
// QUORVANE_BENCH_EXE names another build of the program to run instead.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <dirent.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <jpeglib.h>

#include "bench/cadence.h"
#include "bench/desktop_picture.h"
#include "bench/median.h"
#include "bench/minimal_program.h"
#include "grab/capture.h"
#include "imagefile/image_writer.h"
#include "imagefile/jpeg_writer.h"
#include "imagefile/rgb_convert.h"
#include "process/clock.h"
#include "platform/x11/x11_screen.h"
#include "platform/x11/xvfb_server.h"

namespace {

constexpr int kQuality = bench::kMinimalQuality;
using bench::DirectReference;
using bench::Median;
using bench::PaintDesktop;
using bench::ProcessCpu;
using bench::RemoveTree;
using bench::Seconds;
using bench::Segment;
using bench::TempFolder;
using bench::WaitFor;
const char* const kCaption = "Quorvane - Page Title";

// A field of /proc/PID/status in kB ("VmRSS", "VmHWM").
long StatusKb(pid_t pid, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, field.size() + 1, field + ":") == 0) return std::atol(line.c_str() + field.size() + 1);
    }
    return -1;
}

class QuietHost : public imagefile::ImageWriteHost {
public:
    void StopGrabbing() override {}
    void ShowMessage(const std::string& text) override { std::fprintf(stderr, "writer: %s\n", text.c_str()); }
    int JpegQuality() override { return kQuality; }
};

grab::CaptureInputs Stamped() {
    grab::CaptureInputs inputs;
    inputs.grabForeground = false;
    inputs.addText = true;
    inputs.captionText = kCaption;
    inputs.addDateStamp = true;
    return inputs;
}

// JCS_RGB compression of packed rows, one row a call, to a plain file.
bool EncodeRgb(const std::string& path, const uint8_t* rgb, int width, int height) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, out);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, kQuality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb + size_t{cinfo.next_scanline} * 3 * static_cast<size_t>(width));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return std::fclose(out) == 0;
}

// The minimal program: one segment for all cycles, the root read into it,
// converted into one RGB buffer, compressed.
class Reference {
public:
    Reference(const std::string& display, int width, int height, std::string path)
        : display_(XOpenDisplay(display.c_str())), width_(width), height_(height), path_(std::move(path)) {
        int screen = DefaultScreen(display_);
        image_ = XShmCreateImage(display_, DefaultVisual(display_, screen), 24, ZPixmap, nullptr, nullptr,
                                 static_cast<unsigned>(width), static_cast<unsigned>(height));
        segment_ = std::make_unique<Segment>(display_, static_cast<size_t>(image_->bytes_per_line) * image_->height);
        image_->data = segment_->info.shmaddr;
        image_->obdata = reinterpret_cast<char*>(&segment_->info);
        rgb_.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    }
    ~Reference() {
        image_->data = nullptr;
        XDestroyImage(image_);
        segment_.reset();
        XCloseDisplay(display_);
    }
    bool Cycle() {
        if (!XShmGetImage(display_, DefaultRootWindow(display_), image_, 0, 0, AllPlanes)) return false;
        for (int y = 0; y < height_; ++y) {
            const uint8_t* from = reinterpret_cast<const uint8_t*>(image_->data) + static_cast<size_t>(y) * image_->bytes_per_line;
            uint8_t* to = rgb_.data() + static_cast<size_t>(y) * 3 * static_cast<size_t>(width_);
            for (int x = 0; x < width_; ++x, from += 4, to += 3) {
                to[0] = from[2];
                to[1] = from[1];
                to[2] = from[0];
            }
        }
        return EncodeRgb(path_, rgb_.data(), width_, height_);
    }

private:
    Display* display_;
    int width_, height_;
    std::string path_;
    XImage* image_;
    std::unique_ptr<Segment> segment_;
    std::vector<uint8_t> rgb_;
};

// The path before the frame was encoded where it lies: a server pixmap the
// caption is drawn on, read through a segment that only grows, copied into
// a pixel buffer, converted into an RGB image, compressed as JCS_RGB.
class PreviousPath {
public:
    PreviousPath(const std::string& display, int width, int height, std::string path)
        : display_(XOpenDisplay(display.c_str())), width_(width), height_(height), path_(std::move(path)) {
        Window root = DefaultRootWindow(display_);
        XGCValues values;
        values.subwindow_mode = IncludeInferiors;
        values.graphics_exposures = False;
        gc_ = XCreateGC(display_, root, GCSubwindowMode | GCGraphicsExposures, &values);
        char** missing = nullptr;
        int count = 0;
        char* fallback = nullptr;
        fonts_ = XCreateFontSet(display_, "-misc-fixed-medium-r-semicondensed--13-*-*-*-*-*-*-*,fixed", &missing,
                                &count, &fallback);
        if (missing) XFreeStringList(missing);
    }
    ~PreviousPath() {
        segment_.reset();
        if (fonts_) XFreeFontSet(display_, fonts_);
        XFreeGC(display_, gc_);
        XCloseDisplay(display_);
    }
    bool Cycle(platform::Clock& clock) {
        int screen = DefaultScreen(display_);
        Window root = RootWindow(display_, screen);
        Pixmap pixmap = XCreatePixmap(display_, root, static_cast<unsigned>(width_), static_cast<unsigned>(height_), 24);
        XCopyArea(display_, root, pixmap, gc_, 0, 0, static_cast<unsigned>(width_), static_cast<unsigned>(height_), 0, 0);
        if (fonts_) {
            XSetForeground(display_, gc_, BlackPixel(display_, screen));
            XSetBackground(display_, gc_, WhitePixel(display_, screen));
            std::string stamp = clock.FormatLocal(clock.Now(), grab::kDateStampFormat);
            int y = height_ / 2;
            Xutf8DrawImageString(display_, pixmap, fonts_, gc_, 0, y, kCaption, static_cast<int>(std::strlen(kCaption)));
            XRectangle ink, logical;
            Xutf8TextExtents(fonts_, stamp.data(), static_cast<int>(stamp.size()), &ink, &logical);
            Xutf8DrawImageString(display_, pixmap, fonts_, gc_, width_ - logical.width, y, stamp.data(),
                                 static_cast<int>(stamp.size()));
        }
        XImage* image = XShmCreateImage(display_, DefaultVisual(display_, screen), 24, ZPixmap, nullptr, nullptr,
                                        static_cast<unsigned>(width_), static_cast<unsigned>(height_));
        size_t bytes = static_cast<size_t>(image->bytes_per_line) * image->height;
        if (!segment_ || segmentBytes_ < bytes) {
            segment_.reset();
            segment_ = std::make_unique<Segment>(display_, bytes);
            segmentBytes_ = bytes;
        }
        image->data = segment_->info.shmaddr;
        image->obdata = reinterpret_cast<char*>(&segment_->info);
        bool ok = XShmGetImage(display_, pixmap, image, 0, 0, AllPlanes);
        XFreePixmap(display_, pixmap);
        XFlush(display_);

        platform::BitmapDescription d;
        d.bmWidth = width_;
        d.bmHeight = height_;
        d.bmWidthBytes = width_ * 4;
        d.bmBitsPixel = 32;
        d.redMask = 0xFF0000;
        d.greenMask = 0xFF00;
        d.blueMask = 0xFF;
        imagefile::RgbImage rgb;
        {
            std::vector<uint8_t> buffer(static_cast<size_t>(d.bmWidthBytes) * static_cast<size_t>(height_));
            for (int y = 0; y < height_; ++y) {
                std::memcpy(buffer.data() + static_cast<size_t>(y) * static_cast<size_t>(d.bmWidthBytes),
                            image->data + static_cast<size_t>(y) * image->bytes_per_line, static_cast<size_t>(d.bmWidthBytes));
            }
            platform::Palette palette{};
            imagefile::ConvertToRgb(d, buffer.data(), palette, rgb);
        }
        image->data = nullptr;
        XDestroyImage(image);
        QuietHost host;
        return ok && imagefile::WriteJpegFile(path_, kQuality, rgb, host) == imagefile::kJpegWritten;
    }

private:
    Display* display_;
    int width_, height_;
    std::string path_;
    GC gc_;
    XFontSet fonts_ = nullptr;
    std::unique_ptr<Segment> segment_;
    size_t segmentBytes_ = 0;
};

// Seconds per cycle of one round.
struct Cost {
    double cpu = 0;     // this process
    double server = 0;  // the X server
    double wall = 0;
    double Total() const { return cpu + server; }
};

Cost Measure(pid_t server, int cycles, const std::function<bool()>& cycle) {
    double wall = Seconds(CLOCK_MONOTONIC), cpu = Seconds(CLOCK_PROCESS_CPUTIME_ID), serverCpu = ProcessCpu(server);
    for (int i = 0; i < cycles; ++i) {
        if (!cycle()) {
            std::fprintf(stderr, "a cycle failed\n");
            std::exit(1);
        }
    }
    Cost cost;
    cost.wall = (Seconds(CLOCK_MONOTONIC) - wall) / cycles;
    cost.cpu = (Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu) / cycles;
    cost.server = (ProcessCpu(server) - serverCpu) / cycles;
    return cost;
}

// Medians over the rounds; the ratio is the median of each round's ratio
// to the reference's cost in the same round.
void PrintCosts(const char* name, const std::vector<Cost>& costs, const std::vector<Cost>& reference) {
    std::vector<double> cpu, server, total, wall, ratio;
    for (size_t i = 0; i < costs.size(); ++i) {
        cpu.push_back(costs[i].cpu);
        server.push_back(costs[i].server);
        total.push_back(costs[i].Total());
        wall.push_back(costs[i].wall);
        ratio.push_back(costs[i].Total() / reference[i].Total());
    }
    std::printf("  %-10s cpu %7.1f ms  server %6.1f ms  cpu+server %7.1f ms  wall %7.1f ms  ratio %.2f\n", name,
                1e3 * Median(cpu), 1e3 * Median(server), 1e3 * Median(total), 1e3 * Median(wall), Median(ratio));
}

// Grabbing every 5 s at quality 60. `stamped`: the caption and the date
// stamp drawn on each image, work the minimal program does not do.
// `fleet`: "Keep a page of all PCs" on, so a small copy and a status file
// go with each image.
std::string Settings(const std::string& pagePath, bool stamped = true, bool fleet = false) {
    const std::string flag = stamped ? "hex:01,00,00,00" : "hex:00,00,00,00";
    return "REGEDIT4\n\n[HKEY_USERS\\Software\\.1k4r3]\n"
           "\"Edit Title\"=\"Quorvane - Page Title\"\n"
           "\"Pathname\"=\"" + pagePath + "\"\n"
           "\"Password\"=\"" + kCaption + "\"\n"
           "\"Add text\"=" + flag + "\n"
           "\"DateStamp\"=" + flag + "\n"
           "\"User freq\"=hex:05,00,00,00\n"
           "\"User pos\"=hex:02\n"
           "\"User format\"=hex:00\n"
           "\"User size\"=hex:04\n"
           "\"User fore\"=hex:00\n"
           "\"User time\"=hex:00\n"
           "\"Bitmap hdr\"=hex:00\n"
           "\"User quality\"=hex:3c\n" +
           std::string(fleet ? "\"Fleet page\"=hex:01,00,00,00\n" : "");
}

std::string RunXdotool(const std::string& display, const std::string& args) {
    std::string command = "DISPLAY=" + display + " xdotool " + args + " 2>/dev/null";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        pclose(pipe);
    }
    return out;
}

// The installed program on this display, grabbing the whole screen every
// 5 s with caption and date stamp at quality 60.
void RealProgram(const platform::XvfbServer& server, const std::string& folder) {
    bench::PrivateHome(folder, Settings(bench::CadencePage(folder)));
    std::unique_ptr<platform::ChildProcess> program = platform::ChildProcess::Start({QUORVANE_EXE}, server.display());
    std::string window;
    WaitFor([&] { return !(window = RunXdotool(server.display(), "search --onlyvisible --name '^Quorvane$'")).empty(); }, 15);
    if (!program || window.empty()) {
        std::printf("  program: did not start\n");
        return;
    }
    window = window.substr(0, window.find('\n'));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    pid_t pid = program->pid();
    long startRss = StatusKb(pid, "VmRSS");
    RunXdotool(server.display(), "windowfocus --sync " + window + " key alt+g");

    bench::ImageWrites writes(bench::CadenceImage(folder));
    auto nextWrite = [&] { return writes.Next(); };
    double wall0 = 0, cpu0 = 0;
    int cycles = 0;
    for (; cycles < 5; ++cycles) {
        if (!WaitFor(nextWrite, 12)) break;
        if (cycles == 0) {
            wall0 = Seconds(CLOCK_MONOTONIC);
            cpu0 = ProcessCpu(pid) + ProcessCpu(server.pid());
        }
    }
    double idle = (ProcessCpu(pid) + ProcessCpu(server.pid()) - cpu0) / (Seconds(CLOCK_MONOTONIC) - wall0);
    long peak = StatusKb(pid, "VmHWM");
    RunXdotool(server.display(), "key alt+g");
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    long stoppedRss = StatusKb(pid, "VmRSS");
    if (cycles < 5) std::printf("  program: only %d cycles\n", cycles);
    std::printf("  program: VmHWM after 5 cycles %.1f MB; VmRSS before Start %.1f MB, after Stop %.1f MB; "
                "CPU while grabbing (program + X server) %.3f %% of a core\n",
                peak / 1024.0, startRss / 1024.0, stoppedRss / 1024.0, 100 * idle);
}

// The real program and the minimal one at the program's own cadence, one
// image every 5 s: CPU of the process and of the X server per cycle, over
// whole intervals, so the panel's ticks and redraws between the images count.
// Rounds of all in turn, so that a change in the machine's load hits all
// alike; medians over the rounds.
void CadenceSize(int width, int height, int cycles, int rounds) {
    std::unique_ptr<platform::XvfbServer> server = bench::XvfbOrExit(width, height);
    Display* painter = XOpenDisplay(server->display().c_str());
    PaintDesktop(painter, width, height);
    std::string folder = TempFolder();
    std::unique_ptr<platform::ChildProcess> manager = bench::WindowManager(*server, folder);
    const std::string page = bench::CadencePage(folder);
    const std::string stampedSettings = Settings(page), plainSettings = Settings(page, false),
                      fleetSettings = Settings(page, false, true);
    std::vector<double> reference, shown, iconified, plain, fleet, ratio;
    for (int round = 0; round < rounds; ++round) {
        reference.push_back(1e3 * bench::MinimalAtCadence(*server, folder, width, height, cycles));
        shown.push_back(1e3 * bench::ProgramAtCadence(*server, folder, stampedSettings, false, cycles));
        iconified.push_back(1e3 * bench::ProgramAtCadence(*server, folder, stampedSettings, true, cycles));
        plain.push_back(1e3 * bench::ProgramAtCadence(*server, folder, plainSettings, true, cycles));
        fleet.push_back(1e3 * bench::ProgramAtCadence(*server, folder, fleetSettings, true, cycles));
        ratio.push_back(fleet.back() / reference.back());
        std::printf("  round %d: minimal %6.2f ms, program shown %6.2f ms, iconified %6.2f ms, "
                    "iconified without caption and stamp %6.2f ms, the same with a page of all PCs %6.2f ms\n",
                    round + 1, reference.back(), shown.back(), iconified.back(), plain.back(), fleet.back());
    }
    std::printf("%dx%d, one image every %d s, %d rounds of %d cycles, CPU per cycle with the X server's, medians:\n"
                "  minimal %6.2f ms   program, panel shown %6.2f ms   program, panel iconified %6.2f ms\n"
                "  program, iconified, without caption and stamp (the minimal program's work) %6.2f ms\n"
                "  the same with \"Keep a page of all PCs\" on %6.2f ms, %.2f times the minimal program\n",
                width, height, bench::kCadenceSeconds, rounds, cycles, Median(reference), Median(shown), Median(iconified),
                Median(plain), Median(fleet), Median(ratio));
    manager.reset();
    XCloseDisplay(painter);
    RemoveTree(folder);
}

void RunSize(int width, int height, int cycles) {
    std::unique_ptr<platform::XvfbServer> server = bench::XvfbOrExit(width, height);
    Display* painter = XOpenDisplay(server->display().c_str());
    PaintDesktop(painter, width, height);
    std::string folder = TempFolder();
    {
        std::unique_ptr<platform::X11Screen> screen = platform::X11Screen::Open(server->display().c_str());
        platform::SystemClock clock;
        platform::Palette palette{};
        QuietHost host;
        grab::CaptureInputs inputs = Stamped();
        std::string programPath = folder + "/program.jpg";
        auto program = [&] {
            grab::CapturedFrame frame;
            if (grab::CaptureFrame(*screen, clock, inputs, frame, palette) != 0) return false;
            return imagefile::WriteImageFile(programPath, frame.description, *frame.bitmap, palette, 0, host) == 1;
        };
        PreviousPath previous(server->display(), width, height, folder + "/previous.jpg");
        Reference reference(server->display(), width, height, folder + "/reference.jpg");
        auto previousCycle = [&] { return previous.Cycle(clock); };
        auto referenceCycle = [&] { return reference.Cycle(); };

        // Rounds of each in turn, so drift in the machine's load hits all
        // three alike; the first cycle of each only warms up.
        Measure(server->pid(), 1, program);
        Measure(server->pid(), 1, previousCycle);
        Measure(server->pid(), 1, referenceCycle);
        const int rounds = 9;
        const int perRound = (cycles + rounds - 1) / rounds;
        std::vector<Cost> programCosts, previousCosts, referenceCosts;
        for (int round = 0; round < rounds; ++round) {
            programCosts.push_back(Measure(server->pid(), perRound, program));
            previousCosts.push_back(Measure(server->pid(), perRound, previousCycle));
            referenceCosts.push_back(Measure(server->pid(), perRound, referenceCycle));
        }
        std::printf("%dx%d, %d rounds of %d cycles each, medians\n", width, height, rounds, perRound);
        PrintCosts("program", programCosts, referenceCosts);
        PrintCosts("previous", previousCosts, referenceCosts);
        PrintCosts("reference", referenceCosts, referenceCosts);
    }
    RealProgram(*server, folder);
    XCloseDisplay(painter);
    RemoveTree(folder);
}

}  // namespace

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc > 1 && std::strcmp(argv[1], "--cadence") == 0) {
        const int cycles = argc > 2 ? std::max(1, std::atoi(argv[2])) : 6;
        const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
        const std::string only = argc > 4 ? argv[4] : "";
        if (only != "4k") CadenceSize(1920, 1080, cycles, rounds);
        if (only != "1080p") CadenceSize(3840, 2160, cycles, rounds);
        return 0;
    }
    int cycles = argc > 1 ? std::atoi(argv[1]) : 72;
    if (cycles < 9) cycles = 9;
    setvbuf(stdout, nullptr, _IOLBF, 0);
    RunSize(1920, 1080, cycles);
    RunSize(3840, 2160, cycles / 4 < 9 ? 9 : cycles / 4);
    return 0;
}
