#pragma once
// The names an upload address may hold, so that many PCs share one address
// and each writes to a folder of its own: "%h" is this PC, "%u" the user.
#include <string>

namespace publish {

struct AddressNames {
    std::string host;  // short, lower-case, letters, digits, '-' and '_' only
    std::string user;  // the login name as the system has it
};

// The PC's and the user's names as the system has them now.
AddressNames ThisPcNames();

// "Lab-PC07.example.net" is "lab-pc07"; anything else than a letter, a
// digit, '-' or '_' becomes '-'. An empty name is "pc".
std::string ShortHostName(const std::string& nodeName);

// The login name as "%u" puts it in: anything else than a letter, a digit,
// '-', '_' or '.' becomes '-', so no name can add a server, a port or a
// folder to an address or a path. "", "." and ".." name no folder of their
// own and come out as "-"; NameProblem tells of them.
std::string FolderUserName(const std::string& login);

// The address or path with "%h" and "%u" put in, for every scheme and for
// the local page alike.
std::string ExpandAddress(const std::string& address, const AddressNames& names);

// Why `address` cannot be used on this PC: it holds "%u" and the login
// name is one that names no folder of its own. Empty when it can.
std::string NameProblem(const std::string& address, const AddressNames& names);

// Makes the folders of `used` (a path with the names filled in) that come
// from a name in `pattern`, from the first one down: "/srv/www/%h/x.html"
// makes "/srv/www/lab-pc07/"; the folders before the first name must be
// there. False with the system's words when one cannot be made.
bool MakeNamedFolders(const std::string& pattern, const std::string& used, std::string* failure);

// True when the address's last folder is "%h" ("s3://b/screens/%h/").
bool EndsInHostFolder(const std::string& address);

}  // namespace publish
