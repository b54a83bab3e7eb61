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

#include "platform/registry/registry_file.h"
#include "temp_files.h"
#include "settings/settings_store.h"
#include "tests/fakes/fakes.h"

namespace settings_test {

using testfiles::Exists;
using testfiles::ModeOf;
using testfiles::ReadFile;
using testfiles::TempFolder;
using testfiles::WriteFile;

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
