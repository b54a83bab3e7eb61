#include "webpage/live_page.h"

#include "res/page_resources.h"
#include "text/percent_encoding.h"
#include "webpage/reload_time.h"
#include "webpage/status_file.h"
#include "webpage/title_text.h"

namespace webpage {

namespace {

// A document must have a title that says something: a blank one (or one
// that was only markup) gives the program's name.
std::string DocumentTitle(const std::string& typed) {
    std::string text = TitleText(typed);
    return text.find_first_not_of(" \t\r\n") == std::string::npos ? "Quorvane" : text;
}

}  // namespace

std::string ComposeLivePage(const LivePageInputs& in) {
    const std::string image = AttributeText(in.imageName);
    // The script reads the interval and the file names from the body, so
    // the script itself is the same bytes for every page.
    std::string page;
    page += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    page += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    page += "<meta name=\"color-scheme\" content=\"light dark\">\n";
    page += "<title>" + DocumentTitle(in.pageTitle) + "</title>\n";
    page += "<noscript><meta http-equiv=\"refresh\" content=\"" +
            std::to_string(ReloadSeconds(in.intervalSeconds)) + "\"></noscript>\n";
    page += std::string("<style>\n") + res::kLivePageStyle + "</style>\n</head>\n";
    page += "<body data-interval=\"" + std::to_string(in.intervalSeconds > 0 ? in.intervalSeconds : 0) +
            "\" data-image=\"" + image + "\" data-status=\"" + kStatusFileName + "\" data-status-script=\"" +
            kStatusScriptName + "\">\n";
    page += "<header>\n<h1>" + HeadingMarkup(in.pageTitle) + "</h1>\n";
    page += "<p id=\"fresh\" role=\"status\"></p>\n</header>\n";
    page += "<main><a id=\"picture\" href=\"./" + image + "\"><img id=\"shot\" src=\"./" + image +
            "\" alt=\"The published screen\"></a></main>\n";
    page += "<footer><p>The picture is updated every " + std::to_string(in.rateCount) + " " +
            AttributeText(in.unitText) + ".</p>";
    if (!in.archiveLink.empty())
        page += "<p><a id=\"archive\" href=\"" + platform::PercentEncoded(in.archiveLink, true) + "\">Earlier pictures</a></p>";
    page += "</footer>\n";
    page += std::string("<script>\n") + res::kLivePageScript + "</script>\n</body>\n</html>\n";
    return page;
}

}  // namespace webpage
