#pragma once
// Starting the program when the user logs in. The state lives in the
// desktop's own autostart entry and nowhere else.
#include <string>

namespace platform {

class Autostart {
public:
    virtual ~Autostart() = default;
    virtual bool Enabled() = 0;
    // False with the cause in `error` when the entry cannot be written or removed.
    virtual bool Enable(std::string* error) = 0;
    virtual bool Disable(std::string* error) = 0;
};

}  // namespace platform
