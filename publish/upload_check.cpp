#include "publish/upload_check.h"

#include <cctype>

#include "text/safe_line.h"

namespace publish {

namespace {

// Short enough for a message; safe to show.
std::string Quoted(const std::string& value) { return "\"" + platform::SafeLine(value, 60) + "\""; }

bool IsProfileName(const std::string& profile) {
    for (unsigned char c : profile)
        if (!std::isalnum(c) && c != '-' && c != '_' && c != '.' && c != '@' && c != '+') return false;
    return true;
}

bool HasControl(const std::string& text) {
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

}  // namespace

bool IsRegionName(const std::string& region) {
    if (region.empty()) return false;
    for (unsigned char c : region)
        if (!std::isalnum(c) && c != '-') return false;
    return true;
}

std::string FileNameProblem(const std::string& name) {
    if (name.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
        return "the file name " + Quoted(name) + " holds a line break; rename the page or image";
    return "";
}

CheckedUpload CheckUpload(const UploadSettings& s, const AddressNames& names) {
    CheckedUpload checked;
    if (std::string problem = NameProblem(s.url, names); !problem.empty()) {
        checked.error = problem;
        return checked;
    }
    ParsedDestination parsed = ParseDestination(ExpandAddress(s.url, names));
    if (!parsed.ok) {
        checked.error = parsed.error;
        return checked;
    }
    checked.destination = parsed.destination;
    const Scheme scheme = parsed.destination.scheme;
    if (scheme == Scheme::S3) {
        if (!s.region.empty() && !IsRegionName(s.region)) {
            checked.refused = CheckedUpload::Value::Region;
            checked.error = "The S3 region " + Quoted(s.region) + " is refused: a region is letters, digits and \"-\".";
            return checked;
        }
        if (!IsProfileName(s.profile)) {
            checked.refused = CheckedUpload::Value::Profile;
            checked.error = "The S3 profile " + Quoted(s.profile) +
                            " is refused: a profile is letters, digits and \"-\", \"_\", \".\", \"@\", \"+\".";
            return checked;
        }
        ParsedEndpoint endpoint = ParseEndpoint(s.endpoint);
        if (!endpoint.ok) {
            checked.refused = CheckedUpload::Value::Endpoint;
            checked.error = endpoint.error;
            return checked;
        }
        checked.endpoint = endpoint.url;
    }
    if (scheme != Scheme::Sftp && (HasControl(s.caFile) || !platform::IsUtf8(s.caFile))) {
        checked.refused = CheckedUpload::Value::CaFile;
        checked.error = "The CA file " + Quoted(s.caFile) + " is refused: its name holds a control character.";
        return checked;
    }
    checked.ok = true;
    return checked;
}

}  // namespace publish
