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
// its final "/" gets one; the file names are added to it.
ParsedDestination ParseDestination(const std::string& address);

// The scheme's name as typed: "sftp", "ftps", ...
const char* SchemeName(Scheme scheme);
// The scheme an address starts with, in any case; false when none we know.
bool SchemeOf(const std::string& address, Scheme* scheme);

// The address with a password in it removed; other text unchanged.
std::string WithoutPassword(const std::string& address);

// Percent-decoding of a URL part ("%40" is "@").
std::string PercentDecoded(const std::string& text);

}  // namespace publish
