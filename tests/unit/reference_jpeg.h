#pragma once
// What the reference encoder, Debian's cjpeg, makes of packed RGB pixels
// with a restart marker at every MCU row: the bytes a changes-only file
// must equal.
#include <spawn.h>
#include <sys/wait.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/unit/temp_files.h"

extern char** environ;

namespace jpegtest {

// Empty when cjpeg failed (the test then fails on the comparison, told why).
inline std::string ReferenceJpeg(const std::vector<uint8_t>& rgb, int width, int height, int quality) {
    testfiles::TempFolder folder;
    const std::string in = folder / "frame.ppm", out = folder / "frame.jpg";
    {
        std::ofstream ppm(in, std::ios::binary);
        ppm << "P6\n" << width << " " << height << "\n255\n";
        ppm.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    }
    const std::string q = std::to_string(quality);
    std::vector<std::string> args = {"cjpeg", "-quality", q, "-restart", "1", "-outfile", out, in};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "cjpeg", nullptr, nullptr, argv.data(), environ) != 0) {
        ADD_FAILURE() << "cjpeg (libjpeg-turbo-progs) cannot be started";
        return {};
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ADD_FAILURE() << "cjpeg failed";
        return {};
    }
    std::ifstream file(out, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace jpegtest
