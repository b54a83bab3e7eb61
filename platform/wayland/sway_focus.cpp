#include "platform/wayland/sway_focus.h"

#include <json-glib/json-glib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace platform::wayland {

namespace {

constexpr char kMagic[] = "i3-ipc";
constexpr size_t kMagicLength = 6;
constexpr uint32_t kGetTree = 4;

bool WriteAll(int fd, const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        ssize_t n = write(fd, p, size);
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool ReadAll(int fd, void* data, size_t size) {
    auto* p = static_cast<uint8_t*>(data);
    while (size > 0) {
        ssize_t n = read(fd, p, size);
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool Rect(JsonObject* node, const char* member, ClientArea* rect) {
    if (!json_object_has_member(node, member)) return false;
    JsonObject* r = json_object_get_object_member(node, member);
    if (!r) return false;
    rect->x = static_cast<int>(json_object_get_int_member(r, "x"));
    rect->y = static_cast<int>(json_object_get_int_member(r, "y"));
    rect->width = static_cast<int>(json_object_get_int_member(r, "width"));
    rect->height = static_cast<int>(json_object_get_int_member(r, "height"));
    return true;
}

// Depth first through nodes and floating nodes; `output` is the rect of
// the output above the node.
bool FindFocused(JsonObject* node, ClientArea output, ClientArea* area) {
    const char* type = json_object_has_member(node, "type") ? json_object_get_string_member(node, "type") : "";
    if (type && std::strcmp(type, "output") == 0) Rect(node, "rect", &output);
    bool window = type && (std::strcmp(type, "con") == 0 || std::strcmp(type, "floating_con") == 0) &&
                  json_object_has_member(node, "pid");
    if (window && json_object_get_boolean_member(node, "focused")) {
        ClientArea rect, content;
        if (!Rect(node, "rect", &rect) || !Rect(node, "window_rect", &content)) return false;
        *area = ClientArea{rect.x + content.x - output.x, rect.y + content.y - output.y, content.width,
                           content.height};
        return area->width > 0 && area->height > 0;
    }
    for (const char* children : {"nodes", "floating_nodes"}) {
        if (!json_object_has_member(node, children)) continue;
        JsonArray* list = json_object_get_array_member(node, children);
        for (guint i = 0; list && i < json_array_get_length(list); ++i) {
            JsonObject* child = json_array_get_object_element(list, i);
            if (child && FindFocused(child, output, area)) return true;
        }
    }
    return false;
}

}  // namespace

bool FocusedWindowInTree(const std::string& json, ClientArea* area) {
    JsonParser* parser = json_parser_new();
    bool found = false;
    if (json_parser_load_from_data(parser, json.data(), static_cast<gssize>(json.size()), nullptr)) {
        JsonNode* root = json_parser_get_root(parser);
        if (root && JSON_NODE_HOLDS_OBJECT(root)) found = FindFocused(json_node_get_object(root), {}, area);
    }
    g_object_unref(parser);
    return found;
}

bool ReadSwayTree(const std::string& socketPath, std::string* json) {
    return ReadSwayReply(socketPath, kGetTree, json);
}

bool ReadSwayReply(const std::string& socketPath, uint32_t type, std::string* json) {
    sockaddr_un address{};
    if (socketPath.empty() || socketPath.size() >= sizeof address.sun_path) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size());
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    timeval timeout{1, 0};  // sway answers at once or not at all
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    uint8_t header[kMagicLength + 8];
    uint32_t words[2] = {0, type};
    std::memcpy(header, kMagic, kMagicLength);
    std::memcpy(header + kMagicLength, words, sizeof words);
    ok = ok && WriteAll(fd, header, sizeof header) && ReadAll(fd, header, sizeof header) &&
         std::memcmp(header, kMagic, kMagicLength) == 0;
    if (ok) {
        std::memcpy(words, header + kMagicLength, sizeof words);
        // An answer to another question is not the one asked for.
        ok = words[1] == type && words[0] < (64u << 20);
        if (ok) {
            json->resize(words[0]);
            ok = ReadAll(fd, json->data(), json->size());
        }
    }
    close(fd);
    return ok;
}

bool SwayFocusedWindow(const std::string& socketPath, ClientArea* area) {
    std::string json;
    return ReadSwayTree(socketPath, &json) && FocusedWindowInTree(json, area);
}

}  // namespace platform::wayland
