// The registry calls over a real settings file in a temporary folder.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "platform/registry/locked_file.h"
#include "platform/registry/registry_text.h"
#include "settings_file_support.h"

using namespace platform;
using namespace settings_test;

namespace {

class EnvironmentVariable {
public:
    EnvironmentVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old, had_ = true;
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    ~EnvironmentVariable() { had_ ? setenv(name_, old_.c_str(), 1) : unsetenv(name_); }

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

class RegistryFile : public ::testing::Test {
protected:
    TempFolder folder;
    std::string file = folder / "quorvane/HKEY_USERS.reg";
    FileRegistry registry{file};

    HKEY OpenKey(FileRegistry& r, uint32_t* disposition = nullptr) {
        HKEY root = 0, key = 0;
        uint32_t ignored;
        EXPECT_EQ(r.RegOpenKeyExA(HKEY_USERS, nullptr, &root), ERROR_SUCCESS);
        EXPECT_EQ(r.RegCreateKeyExA(root, "Software\\.1k4r3", &key, disposition ? disposition : &ignored),
                  ERROR_SUCCESS);
        return key;
    }
    long Set(FileRegistry& r, HKEY key, const char* name, const std::string& bytes, uint32_t type = REG_BINARY) {
        return r.RegSetValueExA(key, name, type, reinterpret_cast<const uint8_t*>(bytes.data()),
                                static_cast<uint32_t>(bytes.size()));
    }
};

}  // namespace

TEST(SettingsFilePath, FollowsTheXdgConfigFolder) {
    struct Case {
        const char* xdg;
        const char* home;
        std::string path;
    } cases[] = {
        {"/srv/conf", "/home/ann", "/srv/conf/quorvane/HKEY_USERS.reg"},
        {"/srv/conf/", "/home/ann", "/srv/conf/quorvane/HKEY_USERS.reg"},
        {nullptr, "/home/ann", "/home/ann/.config/quorvane/HKEY_USERS.reg"},
        {"", "/home/ann", "/home/ann/.config/quorvane/HKEY_USERS.reg"},
        {"relative/conf", "/home/ann", "/home/ann/.config/quorvane/HKEY_USERS.reg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xdg ? c.xdg : "(unset)");
        EnvironmentVariable xdg("XDG_CONFIG_HOME", c.xdg);
        EnvironmentVariable home("HOME", c.home);
        EXPECT_EQ(DefaultSettingsFilePath(), c.path);
    }
}

TEST_F(RegistryFile, CreatingTheKeyMakesTheFolderAndAPrivateFile) {
    uint32_t disposition = 0;
    OpenKey(registry, &disposition);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    EXPECT_EQ(ModeOf(folder / "quorvane"), 0700u);
    EXPECT_EQ(ModeOf(file), 0600u);
    EXPECT_EQ(ReadFile(file), "REGEDIT4\n\n[HKEY_USERS\\Software\\.1k4r3]\n");

    FileRegistry again(file);
    OpenKey(again, &disposition);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
}

TEST_F(RegistryFile, QueriesGiveTheExactStoredBytes) {
    HKEY key = OpenKey(registry);
    ASSERT_EQ(Set(registry, key, "v", std::string("a\0\xff", 3)), ERROR_SUCCESS);
    ASSERT_EQ(Set(registry, key, "empty", ""), ERROR_SUCCESS);

    uint32_t size = 99;
    EXPECT_EQ(registry.RegQueryValueExA(key, "v", nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 3u);
    uint8_t data[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    size = 2;
    EXPECT_EQ(registry.RegQueryValueExA(key, "v", data, &size), ERROR_MORE_DATA);
    EXPECT_EQ(data[0], 9);  // nothing copied
    size = 8;
    EXPECT_EQ(registry.RegQueryValueExA(key, "V", data, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(std::memcmp(data, "a\0\xff\x09", 4), 0);
    size = 8;
    EXPECT_EQ(registry.RegQueryValueExA(key, "empty", data, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(registry.RegQueryValueExA(key, "missing", nullptr, &size), ERROR_FILE_NOT_FOUND);

    EXPECT_EQ(registry.RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(registry.RegQueryValueExA(key, "v", nullptr, &size), ERROR_INVALID_HANDLE);
    EXPECT_EQ(Set(registry, key, "v", "x"), ERROR_INVALID_HANDLE);
    EXPECT_EQ(registry.RegFlushKey(key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(registry.RegCloseKey(key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(Set(registry, OpenKey(registry), "bad\nname", "x"), ERROR_INVALID_DATA);
}

TEST_F(RegistryFile, AnUnreadableValueFailsItsQueries) {
    ASSERT_TRUE(MakeFolders(folder / "quorvane"));
    WriteFile(file, KeyFile({"\"good\"=hex:01", "\"bad\"=hex:xy"}));
    HKEY key = OpenKey(registry);
    uint32_t size = 4;
    uint8_t data[4];
    EXPECT_EQ(registry.RegQueryValueExA(key, "good", data, &size), ERROR_SUCCESS);
    size = 4;
    EXPECT_NE(registry.RegQueryValueExA(key, "bad", nullptr, &size), ERROR_SUCCESS);
    EXPECT_NE(registry.RegQueryValueExA(key, "bad", data, &size), ERROR_SUCCESS);
}

TEST_F(RegistryFile, ARewriteKeepsWhatOthersStoredAndSeesTheirEdits) {
    ASSERT_TRUE(MakeFolders(folder / "quorvane"));
    const std::string other =
        "\n[HKEY_USERS\\Software\\Other Program]\n"
        "@=\"default\"\n"
        "\"Window\"=dword:0000012c\n"
        "\"List\"=hex(7):61,00,62,00,00\n";
    WriteFile(file, "REGEDIT4\n" + other +
                        "\n[HKEY_USERS\\Software\\.1k4r3]\n\"Added by hand\"=\"keep me\"\n\"User pos\"=hex:00\n");
    HKEY key = OpenKey(registry);
    ASSERT_EQ(Set(registry, key, "User pos", "\x01"), ERROR_SUCCESS);
    ASSERT_EQ(Set(registry, key, "New", "\x02"), ERROR_SUCCESS);
    EXPECT_EQ(ReadFile(file), "REGEDIT4\n" + other +
                                  "\n[HKEY_USERS\\Software\\.1k4r3]\n\"Added by hand\"=\"keep me\"\n"
                                  "\"User pos\"=hex:01\n\"New\"=hex:02\n");
    EXPECT_FALSE(Exists(file + ".bad"));

    // Another tool changes the file while the key is open: the next call
    // works on what is there now.
    WriteFile(file, KeyFile({"\"User pos\"=hex:07", "\"Theirs\"=hex:"}));
    uint8_t pos = 0;
    uint32_t size = 1;
    EXPECT_EQ(registry.RegQueryValueExA(key, "User pos", &pos, &size), ERROR_SUCCESS);
    EXPECT_EQ(pos, 7);
    ASSERT_EQ(Set(registry, key, "Mine", "\x03"), ERROR_SUCCESS);
    EXPECT_EQ(ReadFile(file), KeyFile({"\"User pos\"=hex:07", "\"Theirs\"=hex:", "\"Mine\"=hex:03"}));

    // Even the whole key removed: the value still lands.
    WriteFile(file, "REGEDIT4\n");
    ASSERT_EQ(Set(registry, key, "Mine", "\x04"), ERROR_SUCCESS);
    EXPECT_EQ(ReadFile(file), KeyFile({"\"Mine\"=hex:04"}));
    EXPECT_EQ(registry.RegFlushKey(key), ERROR_SUCCESS);
}

TEST_F(RegistryFile, TemporariesOfWritersThatDiedAreCleanedUp) {
    HKEY key = OpenKey(registry);
    const std::string stale = folder / "quorvane/.HKEY_USERS.reg.tmp-a1B2c3";
    const std::string staleBad = folder / "quorvane/.HKEY_USERS.reg.bad.tmp-Zz9Yy8";
    const std::string editorSwap = folder / "quorvane/.HKEY_USERS.reg.swp";
    for (const std::string& path : {stale, staleBad, editorSwap}) WriteFile(path, "x");
    ASSERT_EQ(Set(registry, key, "v", "1"), ERROR_SUCCESS);
    EXPECT_FALSE(Exists(stale));
    EXPECT_FALSE(Exists(staleBad));
    EXPECT_TRUE(Exists(editorSwap));
}

TEST_F(RegistryFile, WritersInTwoProcessesLoseNothing) {
    OpenKey(registry);
    constexpr int kValues = 60;
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        children[c] = fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) {
            FileRegistry mine(file);
            HKEY key = OpenKey(mine);
            bool ok = true;
            for (int i = 0; i < kValues; ++i) {
                std::string name = std::string(1, static_cast<char>('a' + c)) + std::to_string(i);
                ok = ok && Set(mine, key, name.c_str(), name) == ERROR_SUCCESS;
            }
            _exit(ok ? 0 : 1);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    RegDocument doc = ParseRegistryText(ReadFile(file));
    EXPECT_FALSE(doc.damaged);
    ASSERT_EQ(doc.keys.size(), 1u);
    EXPECT_EQ(doc.keys[0].values.size(), 2u * kValues);
}

TEST_F(RegistryFile, TheFileIsReadOnceWhileUnchangedAndAgainWhenChanged) {
    ASSERT_TRUE(MakeFolders(folder / "quorvane"));
    WriteFile(file, KeyFile({"\"a\"=hex:01", "\"b\"=hex:02"}));
    HKEY key = OpenKey(registry);
    uint8_t byte = 0;
    uint32_t size = 1;
    for (int i = 0; i < 20; ++i) {
        size = 1;
        ASSERT_EQ(registry.RegQueryValueExA(key, i % 2 ? "a" : "b", &byte, &size), ERROR_SUCCESS);
    }
    EXPECT_EQ(registry.fileReads(), 1);

    // Our own rewrites are known: no read follows them.
    ASSERT_EQ(Set(registry, key, "a", "\x03"), ERROR_SUCCESS);
    size = 1;
    ASSERT_EQ(registry.RegQueryValueExA(key, "a", &byte, &size), ERROR_SUCCESS);
    EXPECT_EQ(byte, 3);
    EXPECT_EQ(registry.fileReads(), 1);

    // Changed by another tool, in place or replaced: read again, once.
    struct Change {
        const char* how;
        std::function<void()> apply;
        uint8_t b;
    } changes[] = {
        {"same size, in place", [&] { WriteFile(file, KeyFile({"\"a\"=hex:03", "\"b\"=hex:07"})); }, 7},
        {"replaced", [&] { ASSERT_TRUE(ReplaceFileAtomically(file, KeyFile({"\"a\"=hex:03", "\"b\"=hex:08"}))); },
         8},
    };
    int reads = registry.fileReads();
    for (const Change& c : changes) {
        SCOPED_TRACE(c.how);
        // A modification time of its own, however coarse the file system's clock.
        usleep(20000);
        c.apply();
        for (int i = 0; i < 3; ++i) {
            size = 1;
            ASSERT_EQ(registry.RegQueryValueExA(key, "b", &byte, &size), ERROR_SUCCESS);
            EXPECT_EQ(byte, c.b);
        }
        EXPECT_EQ(registry.fileReads(), ++reads);
    }
}

TEST_F(RegistryFile, AKeyCreatedInABatchReachesTheFileWithItsValues) {
    HKEY root = 0, key = 0;
    uint32_t disposition = 0;
    ASSERT_EQ(registry.RegOpenKeyExA(HKEY_USERS, nullptr, &root), ERROR_SUCCESS);
    registry.BeginWriteBatch(root);
    ASSERT_EQ(registry.RegCreateKeyExA(root, "Software\\.1k4r3", &key, &disposition), ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    ASSERT_EQ(Set(registry, key, "a", "\x01"), ERROR_SUCCESS);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(registry.EndWriteBatch(root), ERROR_SUCCESS);
    EXPECT_EQ(ReadFile(file), KeyFile({"\"a\"=hex:01"}));
}

// A batch belongs to the key that began it: one begun inside another (a
// save inside a first run's) ends with the outer one, another key's end
// or a flush does not end it, and what it holds waits for its own end.
TEST_F(RegistryFile, ABatchEndsOnlyWithTheKeyThatBeganIt) {
    HKEY root = 0, key = 0, other = 0;
    uint32_t disposition = 0;
    ASSERT_EQ(registry.RegOpenKeyExA(HKEY_USERS, nullptr, &root), ERROR_SUCCESS);
    registry.BeginWriteBatch(root);
    ASSERT_EQ(registry.RegCreateKeyExA(root, "Software\\.1k4r3", &key, &disposition), ERROR_SUCCESS);
    ASSERT_EQ(registry.RegOpenKeyExA(HKEY_USERS, nullptr, &other), ERROR_SUCCESS);
    registry.BeginWriteBatch(key);
    ASSERT_EQ(Set(registry, key, "a", "\x01"), ERROR_SUCCESS);
    EXPECT_EQ(registry.EndWriteBatch(key), ERROR_SUCCESS);
    EXPECT_FALSE(std::filesystem::exists(file)) << "the inner end stored the outer batch";
    EXPECT_EQ(registry.EndWriteBatch(other), ERROR_SUCCESS);
    EXPECT_FALSE(std::filesystem::exists(file)) << "another key ended the batch";
    ASSERT_EQ(Set(registry, key, "b", "\x02"), ERROR_SUCCESS);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(registry.EndWriteBatch(root), ERROR_SUCCESS);
    EXPECT_EQ(ReadFile(file), KeyFile({"\"a\"=hex:01", "\"b\"=hex:02"}));

    // A flush stores what is held now; the batch stays open for later sets.
    registry.BeginWriteBatch(key);
    ASSERT_EQ(Set(registry, key, "c", "\x03"), ERROR_SUCCESS);
    EXPECT_EQ(registry.RegFlushKey(other), ERROR_SUCCESS);
    EXPECT_EQ(ReadFile(file), KeyFile({"\"a\"=hex:01", "\"b\"=hex:02", "\"c\"=hex:03"}));
    ASSERT_EQ(Set(registry, key, "d", "\x04"), ERROR_SUCCESS);
    EXPECT_EQ(ReadFile(file), KeyFile({"\"a\"=hex:01", "\"b\"=hex:02", "\"c\"=hex:03"}))
        << "the flush ended the batch";
    EXPECT_EQ(registry.EndWriteBatch(key), ERROR_SUCCESS);
    EXPECT_EQ(ReadFile(file),
              KeyFile({"\"a\"=hex:01", "\"b\"=hex:02", "\"c\"=hex:03", "\"d\"=hex:04"}));
}

TEST_F(RegistryFile, ABatchReachesTheFileWholeAtItsEnd) {
    HKEY key = OpenKey(registry);
    ASSERT_EQ(Set(registry, key, "a", "\x01"), ERROR_SUCCESS);
    const std::string before = ReadFile(file);
    const ino_t inodeBefore = StampOf(file).inode;
    registry.BeginWriteBatch(key);
    ASSERT_EQ(Set(registry, key, "a", "\x02"), ERROR_SUCCESS);
    ASSERT_EQ(Set(registry, key, "b", "\x03"), ERROR_SUCCESS);
    // Held back from the file, yet read back as set.
    EXPECT_EQ(ReadFile(file), before);
    uint8_t byte = 0;
    uint32_t size = 1;
    ASSERT_EQ(registry.RegQueryValueExA(key, "a", &byte, &size), ERROR_SUCCESS);
    EXPECT_EQ(byte, 2);
    EXPECT_EQ(StampOf(file).inode, inodeBefore);
    EXPECT_EQ(registry.EndWriteBatch(key), ERROR_SUCCESS);
    EXPECT_EQ(ReadFile(file), KeyFile({"\"a\"=hex:02", "\"b\"=hex:03"}));

    // The flush stores what a batch still holds.
    registry.BeginWriteBatch(key);
    ASSERT_EQ(Set(registry, key, "c", "\x04"), ERROR_SUCCESS);
    EXPECT_EQ(registry.RegFlushKey(key), ERROR_SUCCESS);
    EXPECT_EQ(ReadFile(file), KeyFile({"\"a\"=hex:02", "\"b\"=hex:03", "\"c\"=hex:04"}));
}
