#pragma once
// Temporary folders and whole-file helpers for the settings file tests.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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

// What a first run writes, as values in order.
inline std::vector<std::string> FullSet() {
    return {
        "\"Edit Title\"=\"Stored title\"",
        "\"Pathname\"=\"/srv/www/cam.html\"",
        "\"Add text\"=hex:01,00,00,00",
        "\"User pos\"=hex:01",
        "\"DateStamp\"=hex:01,00,00,00",
        "\"Password\"=hex:63,61,70",
        "\"User format\"=hex:00",
        "\"User size\"=hex:04",
        "\"User fore\"=hex:01",
        "\"User freq\"=hex:14,00,00,00",
        "\"User time\"=hex:00",
        "\"Bitmap hdr\"=hex:00",
        "\"User quality\"=hex:3c",
    };
}

inline std::string FullFile() { return KeyFile(FullSet()); }

// One start of the program's store: construction values, then the store.
struct Start {
    explicit Start(const std::string& file, const std::string& home = "/home/ann/",
                   double lockWait = platform::FileRegistry::kLockWaitSeconds)
        : registry(file, lockWait), settings(settings::ConstructionValues(home)) {
        settings::OpenSettingsKey(registry, store, settings, boxes);
    }
    void Close() { settings::SaveAndCloseSettingsKey(registry, store, settings, boxes); }

    platform::FileRegistry registry;
    settings::GrabSettings settings;
    settings::StoreState store;
    fakes::FakeMessageBoxes boxes;
};

// Another process's hold on the file's lock. flock locks belong to the open
// file, so a hold of our own shuts out the store's as well.
class HeldLock {
public:
    explicit HeldLock(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        EXPECT_EQ(flock(fd_, LOCK_EX | LOCK_NB), 0) << path;
    }
    ~HeldLock() { Release(); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    void Release() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

inline std::string SaveFailure(int code) {
    return "Could not write program settings. Failure code " + std::to_string(code);
}

inline std::string LoadFailure(int code) {
    return "Cannot read program settings - restoring to factory defaults. Failure code " +
           std::to_string(code);
}

}  // namespace settings_test
