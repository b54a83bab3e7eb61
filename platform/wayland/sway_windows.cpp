#include "platform/wayland/sway_windows.h"

#include <json-glib/json-glib.h>

#include <algorithm>
#include <cstring>

namespace platform::wayland {

namespace {

const char* Text(JsonObject* node, const char* member) {
    if (!json_object_has_member(node, member)) return "";
    JsonNode* value = json_object_get_member(node, member);
    if (!value || !JSON_NODE_HOLDS_VALUE(value) || json_node_get_value_type(value) != G_TYPE_STRING) return "";
    return json_node_get_string(value);
}

bool Flag(JsonObject* node, const char* member, bool missing) {
    if (!json_object_has_member(node, member)) return missing;
    JsonNode* value = json_object_get_member(node, member);
    return value && JSON_NODE_HOLDS_VALUE(value) && json_node_get_boolean(value);
}

bool Rect(JsonObject* node, ClientArea* rect) {
    if (!json_object_has_member(node, "rect")) return false;
    JsonObject* r = json_object_get_object_member(node, "rect");
    if (!r) return false;
    *rect = ClientArea{static_cast<int>(json_object_get_int_member(r, "x")),
                       static_cast<int>(json_object_get_int_member(r, "y")),
                       static_cast<int>(json_object_get_int_member(r, "width")),
                       static_cast<int>(json_object_get_int_member(r, "height"))};
    return true;
}

void Collect(JsonObject* node, ClientArea output, std::vector<WindowRecord>* windows, std::vector<int64_t>* ids) {
    const char* type = Text(node, "type");
    if (std::strcmp(type, "output") == 0) Rect(node, &output);
    bool window = (std::strcmp(type, "con") == 0 || std::strcmp(type, "floating_con") == 0) &&
                  json_object_has_member(node, "pid");
    ClientArea rect;
    if (window && Flag(node, "visible", true) && Rect(node, &rect)) {
        WindowRecord record;
        record.area = ClientArea{rect.x - output.x, rect.y - output.y, rect.width, rect.height};
        record.title = Text(node, "name");
        record.foreground = Flag(node, "focused", false);
        record.client = static_cast<unsigned long>(json_object_get_int_member(node, "pid"));
        JsonObject* x = json_object_has_member(node, "window_properties")
                            ? json_object_get_object_member(node, "window_properties")
                            : nullptr;
        if (x) {
            record.windowClass = Text(x, "class");
            record.instance = Text(x, "instance");
            // sway has put the type both inside the properties and beside them.
            record.notification = std::strcmp(Text(x, "window_type"), "notification") == 0 ||
                                  std::strcmp(Text(node, "window_type"), "notification") == 0;
        } else {
            record.windowClass = record.instance = Text(node, "app_id");
        }
        windows->push_back(record);
        if (ids) ids->push_back(json_object_has_member(node, "id") ? json_object_get_int_member(node, "id") : -1);
    }
    for (const char* children : {"nodes", "floating_nodes"}) {
        if (!json_object_has_member(node, children)) continue;
        JsonArray* list = json_object_get_array_member(node, children);
        for (guint i = 0; list && i < json_array_get_length(list); ++i) {
            JsonObject* child = json_array_get_object_element(list, i);
            if (child) Collect(child, output, windows, ids);
        }
    }
}

}  // namespace

bool WindowsInTree(const std::string& json, std::vector<WindowRecord>* windows, std::vector<int64_t>* ids) {
    JsonParser* parser = json_parser_new();
    bool parsed = json_parser_load_from_data(parser, json.data(), static_cast<gssize>(json.size()), nullptr);
    JsonNode* root = parsed ? json_parser_get_root(parser) : nullptr;
    // JSON that is not sway's tree (garbage from the socket) lists nothing:
    // that would publish every window uncovered.
    parsed = root && JSON_NODE_HOLDS_OBJECT(root) &&
             std::strcmp(Text(json_node_get_object(root), "type"), "root") == 0;
    if (parsed) Collect(json_node_get_object(root), {}, windows, ids);
    g_object_unref(parser);
    return parsed;
}

std::vector<WindowRecord> WindowsOfReadings(const std::vector<const SwayReading*>& readings) {
    std::vector<WindowRecord> windows;
    const SwayReading* previous = nullptr;
    for (const SwayReading* reading : readings) {
        if (reading == previous) continue;  // the same answer again
        for (size_t i = 0; i < reading->windows.size(); ++i) {
            const WindowRecord& now = reading->windows[i];
            windows.push_back(now);
            const int64_t id = i < reading->ids.size() ? reading->ids[i] : -1;
            for (size_t j = 0; previous && id >= 0 && j < previous->ids.size(); ++j) {
                const ClientArea& was = previous->windows[j].area;
                if (previous->ids[j] != id) continue;
                if (was.x == now.area.x && was.y == now.area.y && was.width == now.area.width &&
                    was.height == now.area.height)
                    break;
                WindowRecord between = now;
                int left = std::min(was.x, now.area.x), top = std::min(was.y, now.area.y);
                int right = std::max(was.x + was.width, now.area.x + now.area.width);
                int bottom = std::max(was.y + was.height, now.area.y + now.area.height);
                between.area = ClientArea{left, top, right - left, bottom - top};
                windows.push_back(between);
                break;
            }
        }
        previous = reading;
    }
    return windows;
}

}  // namespace platform::wayland
