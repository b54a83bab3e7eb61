#pragma once
// SFTP version 3 packets: the numbers on the wire and the one place that
// frames a packet (length, type, request id) and takes one apart.
#include <cstdint>
#include <string>

namespace platform::sftp {

enum PacketType : uint8_t {
    kInit = 1, kVersion = 2, kOpen = 3, kClose = 4, kRead = 5, kWrite = 6, kLstat = 7, kFstat = 8,
    kSetstat = 9, kFsetstat = 10, kOpendir = 11, kReaddir = 12, kRemove = 13, kMkdir = 14, kRmdir = 15,
    kRealpath = 16, kStat = 17, kRename = 18,
    kStatus = 101, kHandle = 102, kData = 103, kName = 104, kAttrs = 105,
    kExtended = 200, kExtendedReply = 201,
};

enum OpenFlags : uint32_t { kOpenRead = 1, kOpenWrite = 2, kOpenAppend = 4, kOpenCreate = 8, kOpenTruncate = 0x10,
                            kOpenExclusive = 0x20 };

enum StatusCode : uint32_t {
    kOk = 0, kEof = 1, kNoSuchFile = 2, kPermissionDenied = 3, kFailure = 4, kBadMessage = 5,
    kNoConnection = 6, kConnectionLost = 7, kOpUnsupported = 8,
};

enum AttrFlags : uint32_t { kAttrSize = 1, kAttrUidGid = 2, kAttrPermissions = 4, kAttrTimes = 8,
                            kAttrExtended = 0x80000000u };

struct Attributes {
    uint32_t flags = 0;
    uint64_t size = 0;
    uint32_t uid = 0, gid = 0;
    uint32_t permissions = 0;
    uint32_t atime = 0, mtime = 0;
};

// The body of one packet, built field by field. Frame() puts the length in
// front: a packet is only ever sent through it.
class PacketWriter {
public:
    explicit PacketWriter(uint8_t type);
    PacketWriter& U8(uint8_t v);
    PacketWriter& U32(uint32_t v);
    PacketWriter& U64(uint64_t v);
    PacketWriter& Bytes(const char* data, size_t size);  // as an SSH string: length, then bytes
    PacketWriter& String(const std::string& s) { return Bytes(s.data(), s.size()); }
    PacketWriter& Attrs(const Attributes& a);
    // The packet as it goes on the wire.
    std::string Frame() const;

private:
    std::string body_;
};

// Reads the fields of a packet's body (type first); any read past the end
// makes ok() false for good, so a short packet is found once, at the end.
class PacketReader {
public:
    explicit PacketReader(std::string body) : body_(std::move(body)) {}
    uint8_t U8();
    uint32_t U32();
    uint64_t U64();
    std::string String();
    Attributes Attrs();
    bool ok() const { return ok_; }
    bool AtEnd() const { return at_ >= body_.size(); }

private:
    bool Take(size_t n, const char** at);
    std::string body_;
    size_t at_ = 0;
    bool ok_ = true;
};

// The largest packet we accept; OpenSSH's server sends at most 256 KiB.
constexpr uint32_t kMaxPacket = 1024 * 1024;

// Takes whole packets off the front of `buffer`: true with `body` (type and
// the rest) when one is complete; `tooLong` when its length is beyond reason.
bool TakePacket(std::string& buffer, std::string* body, bool* tooLong);

}  // namespace platform::sftp
