// Control states and the field handlers.
#include "app/grab_dlg.h"
#include "res/control_ids.h"

namespace app {

using namespace res;

void CGrabDlg::UpdateControlStates() {
    const settings::GrabSettings& s = values_.settings;
    dialog_.Enable(IDC_TEXT_POSITION, s.addText || s.addDateStamp);
    dialog_.Enable(IDC_CAPTION, s.addText != 0);
    dialog_.Enable(IDC_IMAGE_SIZE, true);
    dialog_.Enable(IDC_RATE_UNIT, true);
    dialog_.Enable(IDC_ADD_TEXT, true);
    dialog_.Enable(IDC_RATE, true);
    dialog_.Enable(IDC_QUALITY, s.imageFormat == settings::kFormatJpeg);
    dialog_.Enable(IDC_ADD_DATESTAMP, true);
    dialog_.Enable(IDC_GRAB_FOREGROUND, true);
    dialog_.Enable(IDC_GRAB_SCREEN, true);
    UpdateScreenAreaState();
    if (dialog_.Has(IDC_CHANGES_ONLY)) dialog_.Enable(IDC_CHANGES_ONLY, s.imageFormat == settings::kFormatJpeg);
}

void CGrabDlg::OnAddText() {
    settings::GrabSettings& s = values_.settings;
    s.addText = s.addText ? 0 : 1;
    dialog_.Enable(IDC_CAPTION, s.addText != 0);
    dialog_.Enable(IDC_TEXT_POSITION, s.addText || s.addDateStamp);
}

void CGrabDlg::OnAddDatestamp() {
    settings::GrabSettings& s = values_.settings;
    s.addDateStamp = s.addDateStamp ? 0 : 1;
    dialog_.Enable(IDC_TEXT_POSITION, s.addText || s.addDateStamp);
}

void CGrabDlg::OnSelchangeFormat() {
    // The list is pick-only; with no selection the format stays JPEG-or-BMP.
    int selection = dialog_.Selection(IDC_FORMAT);
    values_.settings.imageFormat =
        static_cast<int8_t>(selection == settings::kFormatBmp ? settings::kFormatBmp : settings::kFormatJpeg);
    dialog_.Enable(IDC_QUALITY, values_.settings.imageFormat == settings::kFormatJpeg);
    if (dialog_.Has(IDC_CHANGES_ONLY))
        dialog_.Enable(IDC_CHANGES_ONLY, values_.settings.imageFormat == settings::kFormatJpeg);
    values_.cycle.pagePending = true;
}

void CGrabDlg::OnSelchangeImageSize() { values_.cycle.pagePending = true; }

void CGrabDlg::OnKillfocusTitle() {
    UpdateData(true);
    values_.cycle.pagePending = true;
}

void CGrabDlg::OnKillfocusCaption() { UpdateData(true); }

void CGrabDlg::OnBrowse() {
    platform::SaveChooserOptions options;
    options.defaultExtension = ".html";
    options.initialPath = dialog_.Text(IDC_PAGE_PATH);
    options.filterName = "HTML Files(*.HTML)";
    options.filterPattern = "*.HTML";
    options.overwritePrompt = true;
    options.pathMustExist = true;
    std::string path;
    if (services_.chooser.ChooseSaveFile(options, &path)) {
        dialog_.SetText(IDC_PAGE_PATH, path);
        values_.settings.pagePath = path;
        values_.settings.outputDir = settings::DirectoryPart(path);
        ShowPageFolder();
    }
    values_.cycle.pagePending = true;
}

}  // namespace app
