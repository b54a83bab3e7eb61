#pragma once
// The one address the user gives for uploads, taken apart.
#include <string>

namespace publish {

enum class Scheme { Sftp, Ftp, Ftps, Https, Http, S3 };

struct Destination {
    Scheme scheme = Scheme::Sftp;
    std::string user;
    std::string password;  // typed into the address; never stored with it
    std::string host;      // as in a URL: an IPv6 address keeps its brackets
    int port = 0;          // 0: the scheme's own
    // SFTP, FTP and WebDAV: the folder, starting and ending with "/".
    // S3: the key prefix, ending with "/" unless empty.
    std::string folder;
    std::string bucket;    // S3 only
    // The address as stored and shown: everything but the password.
    std::string address;
};

struct ParsedDestination {
    bool ok = false;
    Destination destination;
    std::string error;  // in plain words, when not ok
};

// Reads "scheme://[user[:password]@]host[:port]/folder/". A folder without
// its final "/" gets one; the file names are added to it. An address with
// a control character in it, even percent-encoded in a user name, password
// or folder, is refused, and no error quotes what comes before the host.
ParsedDestination ParseDestination(const std::string& address);

// The address as it may be shown and logged: without a password, and for
// an address that cannot be read, only its scheme.
std::string ShownAddress(const std::string& address);

// An S3-compatible store's address, "https://host[:port][/path]". Only
// https and http are taken; without a scheme it is https, or http for a
// store on this machine. Empty: AWS itself.
struct ParsedEndpoint {
    bool ok = false;
    std::string url;    // with its scheme
    std::string error;  // in plain words, when not ok
};
ParsedEndpoint ParseEndpoint(const std::string& endpoint);

// localhost, 127.x.x.x or [::1].
bool IsLoopback(const std::string& host);

// The scheme's name as typed: "sftp", "ftps", ...
const char* SchemeName(Scheme scheme);
// The scheme an address starts with, in any case; false when none we know.
bool SchemeOf(const std::string& address, Scheme* scheme);

// The address with a password in it removed; other text unchanged.
std::string WithoutPassword(const std::string& address);

}  // namespace publish
