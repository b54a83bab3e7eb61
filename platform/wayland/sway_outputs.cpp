#include "platform/wayland/sway_outputs.h"

#include <json-glib/json-glib.h>

#include <cstring>

#include "platform/wayland/sway_focus.h"

namespace platform::wayland {

namespace {

constexpr uint32_t kGetOutputs = 3;

int IntMember(JsonObject* o, const char* name) {
    return json_object_has_member(o, name) ? static_cast<int>(json_object_get_int_member(o, name)) : 0;
}

const char* StringMember(JsonObject* o, const char* name) {
    if (!json_object_has_member(o, name)) return "";
    const char* s = json_object_get_string_member(o, name);
    return s ? s : "";
}

// Depth first; `output` is the name of the output above the node.
bool FindFocusedOutput(JsonObject* node, std::string output, std::string* found) {
    const char* type = StringMember(node, "type");
    if (std::strcmp(type, "output") == 0) output = StringMember(node, "name");
    bool window = (std::strcmp(type, "con") == 0 || std::strcmp(type, "floating_con") == 0) &&
                  json_object_has_member(node, "pid");
    if (window && json_object_has_member(node, "focused") && json_object_get_boolean_member(node, "focused")) {
        *found = output;
        return true;
    }
    for (const char* children : {"nodes", "floating_nodes"}) {
        if (!json_object_has_member(node, children)) continue;
        JsonArray* list = json_object_get_array_member(node, children);
        for (guint i = 0; list && i < json_array_get_length(list); ++i) {
            JsonObject* child = json_array_get_object_element(list, i);
            if (child && FindFocusedOutput(child, output, found)) return true;
        }
    }
    return false;
}

}  // namespace

bool OutputsInJson(const std::string& json, std::vector<MonitorRecord>* outputs) {
    outputs->clear();
    JsonParser* parser = json_parser_new();
    bool ok = json_parser_load_from_data(parser, json.data(), static_cast<gssize>(json.size()), nullptr);
    JsonNode* root = ok ? json_parser_get_root(parser) : nullptr;
    ok = root && JSON_NODE_HOLDS_ARRAY(root);
    JsonArray* list = ok ? json_node_get_array(root) : nullptr;
    for (guint i = 0; list && i < json_array_get_length(list); ++i) {
        JsonObject* o = json_array_get_object_element(list, i);
        if (!o || (json_object_has_member(o, "active") && !json_object_get_boolean_member(o, "active"))) continue;
        JsonObject* rect = json_object_has_member(o, "rect") ? json_object_get_object_member(o, "rect") : nullptr;
        if (!rect) continue;
        MonitorRecord record;
        record.name = StringMember(o, "name");
        record.area = ClientArea{IntMember(rect, "x"), IntMember(rect, "y"), IntMember(rect, "width"),
                                 IntMember(rect, "height")};
        if (!record.name.empty() && record.area.width > 0 && record.area.height > 0) outputs->push_back(record);
    }
    g_object_unref(parser);
    return ok;
}

bool SwayOutputs(const std::string& socketPath, std::vector<MonitorRecord>* outputs) {
    std::string json;
    return ReadSwayReply(socketPath, kGetOutputs, &json) && OutputsInJson(json, outputs);
}

std::string FocusedWindowOutput(const std::string& treeJson) {
    JsonParser* parser = json_parser_new();
    std::string found;
    if (json_parser_load_from_data(parser, treeJson.data(), static_cast<gssize>(treeJson.size()), nullptr)) {
        JsonNode* root = json_parser_get_root(parser);
        if (root && JSON_NODE_HOLDS_OBJECT(root)) FindFocusedOutput(json_node_get_object(root), "", &found);
    }
    g_object_unref(parser);
    return found;
}

int MatchGrantedOutput(const std::vector<MonitorRecord>& outputs, int width, int height, bool hasPosition, int x, int y) {
    auto sized = [&](const MonitorRecord& m) { return m.area.width == width && m.area.height == height; };
    int found = -1, matches = 0;
    for (size_t i = 0; i < outputs.size(); ++i)
        if (sized(outputs[i])) {
            ++matches;
            found = static_cast<int>(i);
        }
    if (matches <= 1) return found;
    // Outputs of one size: only a real position tells them apart, and (0,0)
    // is what a portal gives that tells none.
    if (!hasPosition || (x == 0 && y == 0)) return -1;
    for (size_t i = 0; i < outputs.size(); ++i)
        if (sized(outputs[i]) && outputs[i].area.x == x && outputs[i].area.y == y) return static_cast<int>(i);
    return -1;
}

}  // namespace platform::wayland
