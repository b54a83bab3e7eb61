#pragma once
// The names an upload address may hold, so that many PCs share one address
// and each writes to a folder of its own: "%h" is this PC, "%u" the user.
#include <string>

namespace publish {

struct AddressNames {
    std::string host;  // short, lower-case, letters, digits, '-' and '_' only
    std::string user;  // the login name
};

// The PC's and the user's names as the system has them now.
AddressNames ThisPcNames();

// "Lab-PC07.example.net" is "lab-pc07"; anything else than a letter, a
// digit, '-' or '_' becomes '-'. An empty name is "pc".
std::string ShortHostName(const std::string& nodeName);

// The address with "%h" and "%u" put in. A user name is percent-encoded
// where it holds more than letters, digits and "-._~", so no name can add
// a server, a port or a folder to the address.
std::string ExpandAddress(const std::string& address, const AddressNames& names);

// True when the address's last folder is "%h" ("s3://b/screens/%h/").
bool EndsInHostFolder(const std::string& address);

}  // namespace publish
