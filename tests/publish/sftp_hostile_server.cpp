// An SFTP subsystem for the tests that answers as a hostile server would:
//   endless-folder  a folder whose READDIR never ends, 500 new names a time
//   flood           a reply whose length is 4 GiB, then bytes without end
// It speaks just enough of version 3 to get there.
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/sftp/sftp_packet.h"

using namespace platform::sftp;

namespace {

bool WriteAll(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(1, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string Status(uint32_t id, uint32_t code) {
    return PacketWriter(kStatus).U32(id).U32(code).String("").String("").Frame();
}

std::string Names(uint32_t id, unsigned long* next) {
    PacketWriter names(kName);
    names.U32(id).U32(500);
    Attributes folder;
    folder.flags = kAttrPermissions;
    folder.permissions = 0040755;
    for (int i = 0; i < 500; ++i, ++*next) {
        const std::string name = "pc-" + std::to_string(*next);
        names.String(name).String("drwxr-xr-x 2 web web 4096 Jan 1 00:00 " + name).Attrs(folder);
    }
    return names.Frame();
}

bool Flood() {
    std::string bytes(64 * 1024, 'x');
    if (!WriteAll(std::string("\xff\xff\xff\xff", 4))) return false;
    while (WriteAll(bytes)) {
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    std::string buffer, body;
    unsigned long next = 0;
    char chunk[65536];
    for (;;) {
        bool tooLong = false;
        while (!TakePacket(buffer, &body, &tooLong)) {
            ssize_t n = read(0, chunk, sizeof chunk);
            if (n <= 0 || tooLong) return 0;
            buffer.append(chunk, static_cast<size_t>(n));
        }
        PacketReader r(body);
        const uint8_t type = r.U8();
        if (type == kInit) {
            if (!WriteAll(PacketWriter(kVersion).U32(3).Frame())) return 0;
            continue;
        }
        const uint32_t id = r.U32();
        std::string reply;
        if (mode == "flood") return Flood() ? 0 : 1;
        if (type == kOpendir) reply = PacketWriter(kHandle).U32(id).String("d").Frame();
        else if (type == kReaddir) reply = Names(id, &next);
        else if (type == kClose) reply = Status(id, kOk);
        else reply = Status(id, kOpUnsupported);
        if (!WriteAll(reply)) return 0;
    }
}
