#pragma once
// The live page: one self-contained HTML5 file. Its markup shows the picture
// and the rate and refreshes itself without script; its script (res/) swaps
// each new picture in without a reload, following the status file.
#include <cstdint>
#include <string>

namespace webpage {

struct LivePageInputs {
    int32_t intervalSeconds = 0;
    std::string pageTitle;  // as typed, markup and all
    std::string imageName;  // the image's file name beside the page
    int32_t rateCount = 0;
    std::string unitText;   // display text of the unit list's selection
    std::string archiveLink;  // the archive's page as a path from the page's folder; empty: no archive
};

std::string ComposeLivePage(const LivePageInputs& inputs);

}  // namespace webpage
