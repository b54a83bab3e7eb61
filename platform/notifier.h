#pragma once
// Desktop notifications. Notify returns at once whatever the notification
// server does; without a server nothing happens.
#include <string>

namespace platform {

class Notifier {
public:
    virtual ~Notifier() = default;
    virtual void Notify(const std::string& summary, const std::string& body) = 0;
};

}  // namespace platform
