// The live page in the Nu HTML checker: no error for any title a user may
// type, markup, '&', '<' and characters beyond ASCII included.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "webpage/live_page.h"

namespace {

// Runs the checker on `files`; its report of errors, empty when none.
std::string CheckerErrors(const std::vector<std::string>& files, int* status) {
    std::string command = "java -jar '" QUORVANE_PAGE_NPM_DIR "/node_modules/vnu-jar/build/dist/vnu.jar' "
                          "--errors-only --format gnu";
    for (const std::string& f : files) command += " '" + f + "'";
    command += " 2>&1";
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return "cannot run java";
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    *status = pclose(pipe);
    return out;
}

TEST(LivePageValid, EveryTitleGivesAValidDocument) {
    const std::string folder = pagetest::MakeTempFolder("quorvane-vnu-");
    const char* const titles[] = {
        "Quorvane - Page Title",
        "<b>Live</b> from <i>the lab</i>",
        "<B>open <i>never closed",
        "stray </b> end </span>",
        "<font color=red>old</font> <center>x</center> <div>block</div>",
        "<span class=big onclick=\"alert(1)\" style=\"x\">attrs</span>",
        "Tom & Jerry &amp; &copy; &bogus; &#0; &#233; &",
        "a < b > c <3 <",
        "<script>alert(1)</script><!-- note -->",
        "Caf\xc3\xa9 \xe2\x98\x83 \xf0\x9f\x96\xa5 \xe6\x97\xa5\xe6\x9c\xac",
        "broken \xff\xfe\xc3 utf-8 \x07 \x7f \xef\xb7\x90",
        "",
    };
    std::vector<std::string> files;
    int index = 0;
    for (const char* title : titles) {
        webpage::LivePageInputs in;
        in.intervalSeconds = 5 + index;
        in.pageTitle = title;
        in.imageName = index % 2 ? "Quorvane.bmp" : "Quorvane.jpg";
        in.rateCount = 5 + index;
        in.unitText = index % 2 ? "minute(s)" : "second(s)";
        in.archiveLink = index % 3 ? "" : "../cam archive/index.html";
        files.push_back(folder + "/page" + std::to_string(index++) + ".html");
        std::ofstream(files.back(), std::ios::binary) << webpage::ComposeLivePage(in);
    }
    int status = -1;
    const std::string errors = CheckerErrors(files, &status);
    EXPECT_EQ(errors, "");
    EXPECT_EQ(status, 0);
}

}  // namespace
