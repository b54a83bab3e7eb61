// An SFTP subsystem for the tests: OpenSSH's own sftp-server, with the
// extensions named on the command line left out of its version reply, as
// an older or other server would answer. Everything else passes unchanged.
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <string>
#include <thread>

#include "platform/sftp/sftp_packet.h"

using namespace platform::sftp;

namespace {

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

void Copy(int from, int to) {
    char buffer[65536];
    for (ssize_t n; (n = read(from, buffer, sizeof buffer)) > 0;)
        if (!WriteAll(to, std::string(buffer, static_cast<size_t>(n)))) break;
    close(to);
}

}  // namespace

int main(int argc, char** argv) {
    std::set<std::string> hidden(argv + 1, argv + argc);
    int toServer[2], fromServer[2];
    if (pipe(toServer) != 0 || pipe(fromServer) != 0) return 1;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(toServer[0], 0);
        dup2(fromServer[1], 1);
        close(toServer[1]);
        close(fromServer[0]);
        execl("/usr/lib/openssh/sftp-server", "sftp-server", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(toServer[0]);
    close(fromServer[1]);
    std::thread up([&] { Copy(0, toServer[1]); });
    up.detach();

    // The first packet is the version reply: rebuilt without the hidden ones.
    std::string buffer, body;
    bool tooLong = false;
    char chunk[65536];
    while (!TakePacket(buffer, &body, &tooLong)) {
        ssize_t n = read(fromServer[0], chunk, sizeof chunk);
        if (n <= 0 || tooLong) return 1;
        buffer.append(chunk, static_cast<size_t>(n));
    }
    PacketReader r(body);
    PacketWriter version(r.U8());
    version.U32(r.U32());
    while (r.ok() && !r.AtEnd()) {
        std::string name = r.String(), data = r.String();
        if (r.ok() && !hidden.count(name)) version.String(name).String(data);
    }
    if (!WriteAll(1, version.Frame() + buffer)) return 1;
    Copy(fromServer[0], 1);
    int status = 0;
    waitpid(pid, &status, 0);
    return 0;
}
