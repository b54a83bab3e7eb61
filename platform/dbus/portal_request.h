#pragma once
// Requests to the desktop portals over GDBus. A portal answers a request
// later, with a Response signal on a Request object whose path the caller
// can predict; the signal is subscribed before the call so that a fast
// answer is never missed.
#include <gio/gio.h>

#include <atomic>
#include <string>
#include <vector>

namespace platform::dbus {

constexpr const char* kPortalBusName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalObjectPath = "/org/freedesktop/portal/desktop";

// An a{sv} dictionary, the options and results of every portal call.
class VardictBuilder {
public:
    VardictBuilder();
    ~VardictBuilder();
    VardictBuilder(const VardictBuilder&) = delete;
    VardictBuilder& operator=(const VardictBuilder&) = delete;
    // Takes the floating reference of `value`.
    VardictBuilder& Add(const char* key, GVariant* value);
    GVariant* End();  // floating; the builder is empty again

private:
    GVariantBuilder builder_;
};

// A token unique in this process, for handle_token and session_handle_token.
std::string NewHandleToken();

// The portal's answer: code 0 granted, 1 cancelled by the user, 2 refused
// or failed. `error` is set when the call itself failed (no portal, no such
// interface, a bad argument); `stopped` when the wait was given up.
struct PortalResponse {
    PortalResponse() = default;
    ~PortalResponse();
    PortalResponse(PortalResponse&& other) noexcept;
    PortalResponse& operator=(PortalResponse&& other) noexcept;
    PortalResponse(const PortalResponse&) = delete;
    PortalResponse& operator=(const PortalResponse&) = delete;

    uint32_t code = 2;
    GVariant* results = nullptr;  // a{sv}, owned; null when there was no response
    std::string error;
    bool stopped = false;
    bool timedOut = false;  // no answer within the time given; the request was closed

    bool Granted() const { return error.empty() && !stopped && code == 0; }
    // A string result, empty when missing.
    std::string String(const char* key) const;
};

// Calls `method` of `interface` on the portal object with `arguments`
// (floating references, taken) followed by `options`, to which the
// handle_token is added. Waits in the thread-default main context until
// the response arrives or `stop` becomes true; whoever sets `stop` wakes
// that context. With `timeoutMs` (>= 0) an answer that takes longer is
// given up too: the request is closed and `timedOut` set.
PortalResponse CallPortalRequest(GDBusConnection* connection, const char* interface,
                                 const char* method, const std::vector<GVariant*>& arguments,
                                 VardictBuilder& options, const std::atomic<bool>& stop,
                                 int timeoutMs = -1);

// The D-Bus error text of a failed call, and frees it.
std::string TakeErrorText(GError* error);

}  // namespace platform::dbus
