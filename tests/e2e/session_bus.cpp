#include "session_bus.h"

#include <sstream>
#include <stdexcept>

namespace e2e {

SessionBus::SessionBus(const std::string& folder) : folder_(folder) {
    const std::string socket = folder + "/bus";
    WriteFile(folder + "/bus.conf",
              "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
              " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
              "<busconfig>\n"
              "  <type>session</type>\n"
              "  <listen>unix:path=" + socket + "</listen>\n"
              "  <auth>EXTERNAL</auth>\n"
              "  <policy context=\"default\">\n"
              "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
              "    <allow eavesdrop=\"true\"/>\n"
              "    <allow own=\"*\"/>\n"
              "  </policy>\n"
              "</busconfig>\n");
    daemon_ = std::make_unique<Process>(
        std::vector<std::string>{"dbus-daemon", "--config-file=" + folder + "/bus.conf", "--nofork", "--nopidfile"},
        Environment{}, folder + "/bus.log");
    if (!WaitUntil([&] { return FileExists(socket); }, 10)) throw std::runtime_error("dbus-daemon did not start");
    address_ = "unix:path=" + socket;
}

SessionBus::~SessionBus() {
    recorder_.reset();
    daemon_.reset();
}

bool SessionBus::StartRecorder(bool hang) {
    const std::string record = folder_ + "/notifications";
    std::vector<std::string> argv = {NOTIFICATION_RECORDER, record};
    if (hang) argv.push_back("--hang");
    recorder_ = std::make_unique<Process>(argv, Environment{env()}, folder_ + "/recorder.log");
    return WaitUntil([&] { return FileExists(record + ".ready"); }, 10);
}

void SessionBus::StopRecorder() { recorder_.reset(); }

std::vector<std::string> SessionBus::Received() const {
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(folder_ + "/notifications"));
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

}  // namespace e2e
