#pragma once
// Fakes of the platform services for logic tests: they record what the
// program asked and answer what the test set up.
#include <cstdint>
#include <chrono>
#include <functional>
#include <thread>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "process/clock.h"
#include "platform/file_chooser.h"
#include "platform/message_box.h"
#include "platform/notifier.h"
#include "platform/timer.h"
#include "platform/window_host.h"

namespace fakes {

struct ShownMessage {
    std::string text;
    unsigned type;
};

class FakeMessageBoxes : public platform::MessageBoxes {
public:
    int Show(const std::string& text, unsigned type) override;
    std::vector<ShownMessage> shown;
    // Runs inside Show, as the nested loop of a real modal box would.
    std::function<void()> whileOpen;
};

class FakeTimer : public platform::Timer {
public:
    void Set(unsigned id, unsigned periodMs) override;
    void Kill(unsigned id) override;
    bool running(unsigned id) const { return periods.count(id) != 0; }
    std::map<unsigned, unsigned> periods;
    int setCalls = 0;
    int killCalls = 0;
};

class FakeClock : public platform::Clock {
public:
    int64_t Now() override { return now; }
    // UTC, C locale: tests pick the time and get a fixed stamp.
    std::string FormatLocal(int64_t seconds, const char* format) override;
    int64_t now = 1000000000;
};

class FakeFileChooser : public platform::FileChooser {
public:
    bool ChooseSaveFile(const platform::SaveChooserOptions& options, std::string* path) override;
    bool confirm = true;
    std::string answer;
    std::vector<platform::SaveChooserOptions> asked;
};

struct Notification {
    std::string summary;
    std::string body;
};

class FakeNotifier : public platform::Notifier {
public:
    void Notify(const std::string& summary, const std::string& body) override { sent.push_back({summary, body}); }
    std::vector<Notification> sent;
};

class FakeWindowHost : public platform::WindowHost {
public:
    void EndDialog(int result) override { endResults.push_back(result); }
    void ShowAboutBox() override { ++aboutShown; }
    // Plays the user's part in a dialog: `script` gets the model and the
    // handlers, as the window would.
    void RunDialog(int templateId, platform::DialogModel& model, const platform::DialogHandlers& handlers) override {
        dialogsRun.push_back(templateId);
        if (script) script(model, handlers);
        // As the modal loop would: its polls see the dialog's own work end.
        for (int i = 0; i < 2000 && handlers.busy && handlers.busy(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (handlers.poll) handlers.poll();
    }
    std::vector<int> endResults;
    int aboutShown = 0;
    std::vector<int> dialogsRun;
    std::function<void(platform::DialogModel&, const platform::DialogHandlers&)> script;
};

}  // namespace fakes
