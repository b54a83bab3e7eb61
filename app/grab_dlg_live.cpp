// The live page's controls and the status file beside the image.
#include "app/grab_dlg.h"
#include "app/page_address.h"
#include "imagefile/small_picture.h"
#include "process/log.h"
#include "publish/upload_worker.h"
#include "res/control_ids.h"
#include "res/version.h"
#include "text/path_parts.h"

namespace app {

using namespace res;

void CGrabDlg::OnSelchangePageStyle() {
    int selection = dialog_.Selection(IDC_PAGE_STYLE);
    values_.settings.pageStyle = selection == settings::kPageLive ? settings::kPageLive : settings::kPageClassic;
    values_.cycle.pagePending = true;
}

void CGrabDlg::OnOpenPage() {
    if (!services_.openInBrowser) return;
    const std::string address = PageAddress(UsedPagePath(), values_.upload, names_);
    if (!services_.openInBrowser(address)) platform::LogLine("cannot open " + address + " in a browser");
}

void CGrabDlg::ShowPageFolder() {
    const std::string& folder = values_.settings.outputDir;
    if (dialog_.Has(IDC_OPEN_PAGE)) dialog_.SetTip(IDC_OPEN_PAGE, OpenPageTip(folder, homeDir_));
    status_.SetFolder(folder);
}

void CGrabDlg::SetPublishState(webpage::PublishState state) {
    if (state != webpage::PublishState::Paused) {
        values_.publish.reason.clear();
        values_.publish.back = 0;
    }
    webpage::SetState(values_.publish, state, services_.clock.Now());
    WriteStatusFile();
    WriteMetricsFile();
}

void CGrabDlg::ImagePublished(const std::string& imagePath, const grab::CapturedFrame& frame, uint64_t bytes) {
    webpage::PublishStatus& p = values_.publish;
    p.updated = services_.clock.Now();
    p.image = platform::BaseName(imagePath);
    p.width = frame.description.bmWidth;
    p.height = frame.description.bmHeight;
    p.bytes = bytes;
    // The frame says whether it was a paused one; either ends a failure.
    SetPublishState(frame.pausedWords.empty() ? webpage::PublishState::Grabbing : webpage::PublishState::Paused);
}

void CGrabDlg::WriteSmallPicture(const std::string& imagePath, const grab::CapturedFrame& frame) {
    const size_t slash = imagePath.rfind('/');
    const std::string path = imagePath.substr(0, slash + 1) + imagefile::SmallPictureName(platform::BaseName(imagePath));
    std::string failure;
    if (imagefile::WriteSmallPicture(path, frame.description, *frame.bitmap, values_.palette,
                                     imagefile::kSmallPictureWidth, 70, &failure)) {
        if (services_.uploads) services_.uploads->Hand(publish::FileKind::SmallImage, path);
    } else if (platform::VerboseLog()) {
        platform::LogLine("cannot write " + path + ": " + failure);
    }
}

void CGrabDlg::WriteStatusFile() {
    // The page of all PCs and monitoring checks read it too, whatever this
    // PC's own page is.
    if (values_.settings.pageStyle != settings::kPageLive && !values_.upload.fleet && !values_.watch.Any()) return;
    webpage::PublishStatus& p = values_.publish;
    // A panel opened and closed without grabbing leaves no status file behind.
    if (!statusFileStarted_ && p.state == webpage::PublishState::Stopped) return;
    statusFileStarted_ = true;
    FillWatchFields(p);
    p.intervalSeconds = values_.cycle.intervalSeconds;
    if (p.image.empty()) p.image = platform::BaseName(settings::ImageFilePath(values_.settings));
    // One PC, one name: the one "%h" stands for, as its folder is named.
    p.host = names_.host;
    p.version = QUORVANE_VERSION;
    p.page = platform::BaseName(UsedPagePath());
    std::string failure;
    const std::string folder = UsedFolder();
    // Start writes it before the first page: the PC's own folder may be new.
    if (publish::MakeNamedFolders(values_.settings.pagePath, UsedPagePath(), &failure) &&
        webpage::WriteStatusFiles(folder, p, &failure)) {
        if (statusFileFailed_) platform::LogLine("the status file is written again in " + folder);
        statusFileFailed_ = false;
        if (services_.uploads) services_.uploads->Hand(publish::FileKind::StatusFile, folder + webpage::kStatusFileName);
    } else if (!statusFileFailed_) {
        // Once per run of failures: the image's own failure is told each time.
        statusFileFailed_ = true;
        platform::LogLine("cannot write the status file in " + folder + ": " + failure);
    }
}

}  // namespace app
