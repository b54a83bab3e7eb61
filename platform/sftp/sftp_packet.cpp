#include "platform/sftp/sftp_packet.h"

#include <cstring>

namespace platform::sftp {

namespace {

void PutU32(std::string& out, uint32_t v) {
    const char bytes[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    out.append(bytes, 4);
}

uint32_t GetU32(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return uint32_t{u[0]} << 24 | uint32_t{u[1]} << 16 | uint32_t{u[2]} << 8 | uint32_t{u[3]};
}

}  // namespace

PacketWriter::PacketWriter(uint8_t type) { body_ += static_cast<char>(type); }

PacketWriter& PacketWriter::U8(uint8_t v) {
    body_ += static_cast<char>(v);
    return *this;
}

PacketWriter& PacketWriter::U32(uint32_t v) {
    PutU32(body_, v);
    return *this;
}

PacketWriter& PacketWriter::U64(uint64_t v) {
    PutU32(body_, static_cast<uint32_t>(v >> 32));
    PutU32(body_, static_cast<uint32_t>(v));
    return *this;
}

PacketWriter& PacketWriter::Bytes(const char* data, size_t size) {
    PutU32(body_, static_cast<uint32_t>(size));
    body_.append(data, size);
    return *this;
}

PacketWriter& PacketWriter::Attrs(const Attributes& a) {
    // Extended attributes are never sent.
    const uint32_t flags = a.flags & ~kAttrExtended;
    U32(flags);
    if (flags & kAttrSize) U64(a.size);
    if (flags & kAttrUidGid) U32(a.uid).U32(a.gid);
    if (flags & kAttrPermissions) U32(a.permissions);
    if (flags & kAttrTimes) U32(a.atime).U32(a.mtime);
    return *this;
}

std::string PacketWriter::Frame() const {
    std::string out;
    out.reserve(body_.size() + 4);
    PutU32(out, static_cast<uint32_t>(body_.size()));
    return out + body_;
}

bool PacketReader::Take(size_t n, const char** at) {
    if (!ok_ || body_.size() - at_ < n) {
        ok_ = false;
        return false;
    }
    *at = body_.data() + at_;
    at_ += n;
    return true;
}

uint8_t PacketReader::U8() {
    const char* p;
    return Take(1, &p) ? static_cast<uint8_t>(*p) : 0;
}

uint32_t PacketReader::U32() {
    const char* p;
    return Take(4, &p) ? GetU32(p) : 0;
}

uint64_t PacketReader::U64() {
    uint64_t high = U32();
    return high << 32 | U32();
}

std::string PacketReader::String() {
    uint32_t n = U32();
    const char* p;
    return Take(n, &p) ? std::string(p, n) : std::string();
}

Attributes PacketReader::Attrs() {
    Attributes a;
    a.flags = U32();
    if (a.flags & kAttrSize) a.size = U64();
    if (a.flags & kAttrUidGid) {
        a.uid = U32();
        a.gid = U32();
    }
    if (a.flags & kAttrPermissions) a.permissions = U32();
    if (a.flags & kAttrTimes) {
        a.atime = U32();
        a.mtime = U32();
    }
    if (a.flags & kAttrExtended) {
        for (uint32_t n = U32(); n > 0 && ok_; --n) {
            String();
            String();
        }
    }
    return a;
}

bool TakePacket(std::string& buffer, std::string* body, bool* tooLong) {
    *tooLong = false;
    if (buffer.size() < 4) return false;
    const uint32_t length = GetU32(buffer.data());
    if (length == 0 || length > kMaxPacket) {
        *tooLong = true;
        return false;
    }
    if (buffer.size() - 4 < length) return false;
    body->assign(buffer, 4, length);
    buffer.erase(0, 4 + size_t{length});
    return true;
}

}  // namespace platform::sftp
