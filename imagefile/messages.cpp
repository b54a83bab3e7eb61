#include "imagefile/messages.h"

namespace imagefile {

std::string OpenFailedMessage(const std::string& path) {
    return "Unable to open file " + path + " for writing";
}

}  // namespace imagefile
