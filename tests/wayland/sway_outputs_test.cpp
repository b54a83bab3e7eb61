// sway's outputs as the screen area and the window cut use them: which
// output a stream without a place is, and which output holds the focus.
#include <gtest/gtest.h>

#include "platform/wayland/sway_outputs.h"

namespace {

using platform::MonitorRecord;
using platform::wayland::MatchGrantedOutput;

TEST(SwayOutputs, ActiveOutputsWithTheirPlaces) {
    const char* json = R"([
      {"name":"HEADLESS-1","active":true,"rect":{"x":0,"y":0,"width":1280,"height":720}},
      {"name":"HEADLESS-2","active":true,"rect":{"x":1280,"y":0,"width":1024,"height":768}},
      {"name":"HDMI-A-1","active":false,"rect":{"x":0,"y":0,"width":0,"height":0}}])";
    std::vector<MonitorRecord> outputs;
    ASSERT_TRUE(platform::wayland::OutputsInJson(json, &outputs));
    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_EQ(outputs[1].name, "HEADLESS-2");
    EXPECT_EQ(outputs[1].area.x, 1280);
    EXPECT_EQ(outputs[1].area.width, 1024);
    EXPECT_FALSE(platform::wayland::OutputsInJson("{not json", &outputs));
    EXPECT_TRUE(outputs.empty());
}

TEST(SwayOutputs, TheGrantedOutputBySizeAndARealPosition) {
    const std::vector<MonitorRecord> outputs = {{"A", {0, 0, 1280, 720}, false},
                                                {"B", {1280, 0, 1024, 768}, false},
                                                {"C", {2304, 0, 1024, 768}, false}};
    struct Case {
        const char* name;
        int width, height;
        bool hasPosition;
        int x, y;
        int expected;
    } cases[] = {
        {"one output of that size, position (0,0) as wlroots gives it", 1280, 720, true, 0, 0, 0},
        {"one output of that size, no position", 1280, 720, false, 0, 0, 0},
        {"two of that size at (0,0): cannot be told", 1024, 768, true, 0, 0, -1},
        {"two of that size, a real position", 1024, 768, true, 2304, 0, 2},
        {"no output of that size", 800, 600, true, 0, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MatchGrantedOutput(outputs, c.width, c.height, c.hasPosition, c.x, c.y), c.expected);
    }
}

TEST(SwayOutputs, TheOutputOfTheFocusedWindow) {
    auto tree = [](bool second) {
        auto b = [](bool v) { return v ? "true" : "false"; };
        return std::string(R"({"type":"root","nodes":[
          {"type":"output","name":"HEADLESS-1","nodes":[{"type":"workspace","nodes":[
            {"type":"con","pid":10,"focused":)") + b(!second) + R"(}]}]},
          {"type":"output","name":"HEADLESS-2","nodes":[{"type":"workspace","floating_nodes":[
            {"type":"floating_con","pid":11,"focused":)" + b(second) + R"(}]}]}]})";
    };
    EXPECT_EQ(platform::wayland::FocusedWindowOutput(tree(false)), "HEADLESS-1");
    EXPECT_EQ(platform::wayland::FocusedWindowOutput(tree(true)), "HEADLESS-2");
    EXPECT_EQ(platform::wayland::FocusedWindowOutput(R"({"type":"root","nodes":[]})"), "");
}

}  // namespace
