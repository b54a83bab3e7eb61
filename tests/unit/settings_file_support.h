#pragma once
// Temporary folders and whole-file helpers for the settings file tests.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/registry_file.h"
#include "settings/settings_store.h"
#include "tests/fakes/fakes.h"

namespace settings_test {

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quorvane-settings-XXXXXX").string();
        path_ = mkdtemp(pattern.data()) ? pattern : std::string();
        EXPECT_FALSE(path_.empty());
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

inline bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

inline unsigned ModeOf(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// A settings file holding our key with the given value lines.
inline std::string KeyFile(const std::vector<std::string>& valueLines) {
    std::string text = "REGEDIT4\n\n[HKEY_USERS\\Software\\.1k4r3]\n";
    for (const std::string& line : valueLines) text += line + "\n";
    return text;
}

// One start of the program's store: construction values, then the store.
struct Start {
    explicit Start(const std::string& file, const std::string& home = "/home/ann/")
        : registry(file), settings(settings::ConstructionValues(home)) {
        settings::OpenSettingsKey(registry, store, settings, boxes);
    }
    void Close() { settings::SaveAndCloseSettingsKey(registry, store, settings, boxes); }

    platform::FileRegistry registry;
    settings::GrabSettings settings;
    settings::StoreState store;
    fakes::FakeMessageBoxes boxes;
};

inline std::string LoadFailure(int code) {
    return "Cannot read program settings - restoring to factory defaults. Failure code " +
           std::to_string(code);
}

}  // namespace settings_test
