// The save chooser's own rules: the default extension and a filter that
// matches whatever the case.
#include <gtest/gtest.h>

#include "dialog/save_path.h"
#include "text/path_parts.h"

namespace {

TEST(SavePath, DefaultExtensionOnlyWhenTheNameHasNone) {
    const struct {
        const char* typed;
        const char* result;
    } cases[] = {
        {"/srv/www/cam", "/srv/www/cam.html"},
        {"/srv/www/cam.html", "/srv/www/cam.html"},
        {"/srv/www/cam.HTM", "/srv/www/cam.HTM"},
        {"/srv/www/cam.txt", "/srv/www/cam.txt"},
        {"/srv/www.d/cam", "/srv/www.d/cam.html"},  // a dot in a folder is no extension
        {"/srv/www/.cam", "/srv/www/.cam.html"},    // nor is a hidden file's leading dot
        {"cam", "cam.html"},
        {"/srv/www/", "/srv/www/"},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::WithDefaultExtension(c.typed, ".html"), c.result);
}

TEST(SavePath, CaseBlindPattern) {
    EXPECT_EQ(platform::CaseBlindPattern("*.HTML"), "*.[Hh][Tt][Mm][Ll]");
    EXPECT_EQ(platform::CaseBlindPattern("*.jp2"), "*.[Jj][Pp]2");
}

TEST(PathParts, FolderAndName) {
    const struct {
        const char* path;
        const char* folder;
        const char* withSlash;
        const char* name;
    } cases[] = {
        {"/srv/www/cam.html", "/srv/www", "/srv/www/", "cam.html"},
        {"/cam.html", "/", "/", "cam.html"},
        {"cam.html", ".", "", "cam.html"},
        {"/srv/www/", "/srv/www", "/srv/www/", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::FolderOf(c.path), c.folder) << c.path;
        EXPECT_EQ(platform::FolderWithSlash(c.path), c.withSlash) << c.path;
        EXPECT_EQ(platform::BaseName(c.path), c.name) << c.path;
    }
}

}  // namespace
