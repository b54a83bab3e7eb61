// The grab scheduler's handlers and the work of one cycle: the page, the
// capture and the image file, each handed plain values.
#include "app/grab_dlg.h"
#include "grab/capture.h"
#include "publish/upload_worker.h"
#include "res/control_ids.h"
#include "webpage/page_writer.h"

namespace app {

using namespace res;

void CGrabDlg::OnStartStop() {
    bool stopping = values_.cycle.grabbing;
    const settings::GrabSettings& s = values_.settings;
    bool textOrStamp = s.addText || s.addDateStamp;
    dialog_.Enable(IDC_BROWSE, stopping);
    dialog_.Enable(IDC_ADD_DATESTAMP, stopping);
    dialog_.Enable(IDC_IMAGE_SIZE, stopping);
    dialog_.Enable(IDC_TEXT_POSITION, stopping && textOrStamp);
    dialog_.Enable(IDC_RATE_UNIT, stopping);
    dialog_.Enable(IDC_RATE, stopping);
    dialog_.Enable(IDC_CAPTION, stopping && s.addText);
    dialog_.Enable(IDC_TITLE, stopping);
    dialog_.Enable(IDC_ADD_TEXT, stopping);
    dialog_.Enable(IDC_GRAB_FOREGROUND, stopping);
    dialog_.Enable(IDC_GRAB_SCREEN, stopping);
    dialog_.Enable(IDOK, stopping);
    if (stopping) {
        dialog_.SetText(IDC_START_STOP, "Start &grabbing");
        grab::Stop(values_.cycle);
        services_.timer.Kill(kGrabTimerId);
    } else {
        dialog_.SetText(IDC_START_STOP, "Stop &grabbing");
        grab::Start(values_.cycle, services_.clock.Now());
        services_.timer.Set(kGrabTimerId, kGrabTimerPeriodMs);
    }
}

void CGrabDlg::OnTimer(unsigned) {
    grab::Tick(values_.cycle, services_.clock.Now(), *this);
    TakeUploadResults();
}

// The upload thread reads the file when its turn comes; nothing here waits
// on the network.
void CGrabDlg::HandToUploads(bool page, const std::string& path) {
    if (services_.uploads)
        services_.uploads->Hand(page ? publish::FileKind::Page : publish::FileKind::Image, path);
}

void CGrabDlg::TakeUploadResults() {
    if (!services_.uploads) return;
    for (const publish::UploadResult& r : services_.uploads->TakeResults())
        values_.uploadStatus = publish::StatusText(r, services_.clock.FormatLocal(r.finishedAt, "%H:%M:%S"));
}

std::string CGrabDlg::PagePath() { return values_.settings.pagePath; }

std::string CGrabDlg::ImagePath() { return settings::ImageFilePath(values_.settings); }

void CGrabDlg::ShowMessage(const std::string& text) { services_.boxes.Show(text, platform::MB_OK); }

int CGrabDlg::JpegQuality() { return dialog_.Position(IDC_QUALITY); }

int CGrabDlg::CaptureFrame(grab::CapturedFrame& frame) {
    const settings::GrabSettings& s = values_.settings;
    grab::CaptureInputs inputs;
    inputs.grabForeground = dialog_.IsChecked(IDC_GRAB_FOREGROUND);
    inputs.textPosition = dialog_.Selection(IDC_TEXT_POSITION);
    inputs.addText = s.addText != 0;
    inputs.captionText = s.captionText;
    inputs.addDateStamp = s.addDateStamp != 0;
    return grab::CaptureFrame(services_.screen, services_.clock, inputs, frame, values_.palette);
}

int CGrabDlg::WriteImageFile(const std::string& imagePath, const grab::CapturedFrame& frame) {
    if (!frame.bitmap) return 1;
    int result = imagefile::WriteImageFile(imagePath, frame.description, *frame.bitmap, values_.palette,
                                           values_.settings.imageFormat, *this);
    if (result != 0) HandToUploads(false, imagePath);
    return result;
}

int CGrabDlg::WriteWebPage(const std::string& pagePath) {
    const settings::GrabSettings& s = values_.settings;
    webpage::PageInputs page;
    page.intervalSeconds = values_.cycle.intervalSeconds;
    page.pageTitle = s.pageTitle;
    int format = s.imageFormat == settings::kFormatBmp ? settings::kFormatBmp : settings::kFormatJpeg;
    page.imageSource = "./" + s.imageBaseName + settings::imageExtensions[format];
    page.displaySize = dialog_.Selection(IDC_IMAGE_SIZE);
    page.rateCount = s.rateCount;
    page.unitText = dialog_.SelectedText(IDC_RATE_UNIT);
    int written = webpage::WriteWebPage(pagePath, page);
    if (written) HandToUploads(true, pagePath);
    return written;
}

}  // namespace app
