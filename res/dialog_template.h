#pragma once
// Dialog templates as data: every control with its id, kind, caption,
// position and size in dialog units, and its tab stop. Template order is tab
// order. Controls without an id (labels, group boxes) have id kNoId.
#include <cstddef>
#include <vector>

#include "dialog/dialog_model.h"

namespace res {

constexpr int kNoId = -1;

struct ControlTemplate {
    int id;
    platform::ControlKind kind;
    const char* caption;
    int x, y, width, height;  // dialog units; a combo's height includes its list
    bool tabStop;
    // Kind-specific styles.
    bool readOnly;       // edit
    bool digitsOnly;     // edit (ES_NUMBER)
    bool centred;        // label: centred both ways, sunken border
    bool password = false;  // edit: shows no characters (ES_PASSWORD)
    bool selectable = false;  // label: its text can be selected and copied, and scrolls
};

struct DialogTemplate {
    int id;
    const char* caption;
    int width, height;  // dialog units
    const char* fontName;
    int fontPoints;
    const ControlTemplate* controls;
    size_t controlCount;
};

constexpr int IDD_ABOUTBOX = 100;
constexpr int IDD_GRAB_DIALOG = 102;
constexpr int IDD_UPLOAD_DIALOG = 103;
constexpr int IDD_PRIVACY_DIALOG = 104;
constexpr int IDD_REGION_DIALOG = 105;
constexpr int IDD_MONITORING_DIALOG = 106;
constexpr int IDD_SCHEDULE_DIALOG = 107;
constexpr int IDS_ABOUTBOX = 101;
constexpr int IDR_ABOUT_ICON = 128;
constexpr int IDR_MAINFRAME = 129;
constexpr int IDM_ABOUTBOX = 16;

const DialogTemplate& GrabDialogTemplate();
const DialogTemplate& AboutDialogTemplate();
const DialogTemplate& UploadDialogTemplate();
const DialogTemplate& PrivacyDialogTemplate();
const DialogTemplate& RegionDialogTemplate();
const DialogTemplate& MonitoringDialogTemplate();
const DialogTemplate& ScheduleDialogTemplate();
// The template of `id`; null for an unknown one.
const DialogTemplate* FindDialogTemplate(int id);
// Every dialog of the program.
std::vector<const DialogTemplate*> AllDialogTemplates();

// The string table.
const char* LoadString(int id);

}  // namespace res
