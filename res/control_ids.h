#pragma once
// Control ids of the control panel.

namespace res {

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDC_BROWSE = 1004;
constexpr int IDC_RATE = 1005;
constexpr int IDC_RATE_UNIT = 1006;
constexpr int IDC_ADD_TEXT = 1008;
constexpr int IDC_TEXT_POSITION = 1009;
constexpr int IDC_PAGE_PATH = 1010;
constexpr int IDC_CAPTION = 1011;
constexpr int IDC_FORMAT = 1012;
constexpr int IDC_IMAGE_SIZE = 1013;
constexpr int IDC_START_STOP = 1014;
constexpr int IDC_TITLE = 1015;
constexpr int IDC_GRAB_SCREEN = 1016;
constexpr int IDC_GRAB_FOREGROUND = 1017;
constexpr int IDC_ADD_DATESTAMP = 1018;
constexpr int IDC_QUALITY = 1021;
// Unattended operation.
constexpr int IDC_KEEP_GOING = 1030;
constexpr int IDC_START_AT_LOGIN = 1031;
constexpr int IDC_STATUS = 1032;

// Publishing elsewhere.
constexpr int IDC_UPLOAD = 1022;
constexpr int IDC_UPLOAD_URL = 1101;
constexpr int IDC_UPLOAD_PASSWORD = 1102;
constexpr int IDC_UPLOAD_REGION = 1103;
constexpr int IDC_UPLOAD_PROFILE = 1104;
constexpr int IDC_UPLOAD_ENDPOINT = 1105;
constexpr int IDC_UPLOAD_CA_FILE = 1106;
constexpr int IDC_UPLOAD_ON = 1107;
constexpr int IDC_UPLOAD_TEST = 1108;
constexpr int IDC_UPLOAD_RESULT = 1109;
constexpr int IDC_UPLOAD_PUBLIC_URL = 1111;
constexpr int IDC_UPLOAD_FLEET = 1110;

// The live page: which page to write, and opening it in a browser.
constexpr int IDC_PAGE_STYLE = 1040;
constexpr int IDC_OPEN_PAGE = 1041;

// The privacy dialog and its button: what the picture must never show.
constexpr int IDC_PRIVACY = 1023;
constexpr int IDC_PRIVACY_LOCKED = 1201;
constexpr int IDC_PRIVACY_HIDDEN = 1202;
constexpr int IDC_PRIVACY_NOTIFICATIONS = 1203;
constexpr int IDC_PRIVACY_NOTE = 1204;

// The screen area: which part of the screen a whole-screen grab publishes,
// and the dialog that sets a region.
constexpr int IDC_SCREEN_AREA = 1050;
constexpr int IDC_REGION_X = 1301;
constexpr int IDC_REGION_Y = 1302;
constexpr int IDC_REGION_WIDTH = 1303;
constexpr int IDC_REGION_HEIGHT = 1304;
constexpr int IDC_REGION_SCREEN = 1305;
constexpr int IDC_REGION_PROBLEM = 1306;
// The monitoring dialog and its button: warnings, the ping, the metrics file.
constexpr int IDC_MONITORING = 1024;
constexpr int IDC_WATCH_BLANK = 1401;
constexpr int IDC_WATCH_UNCHANGED = 1402;
constexpr int IDC_WATCH_PING = 1403;
constexpr int IDC_WATCH_PING_TEST = 1404;
constexpr int IDC_WATCH_RESULT = 1405;
constexpr int IDC_WATCH_METRICS = 1406;

// Encoding only the rows of the JPEG that changed.
constexpr int IDC_CHANGES_ONLY = 1051;

// Publishing hours and the archive: the button and its dialog.
constexpr int IDC_SCHEDULE = 1025;
constexpr int IDC_SCHEDULE_HOURS = 1501;
constexpr int IDC_SCHEDULE_HOURS_NOTE = 1502;
constexpr int IDC_SCHEDULE_FOLDER = 1503;
constexpr int IDC_SCHEDULE_MINUTES = 1504;
constexpr int IDC_SCHEDULE_DAYS = 1505;
constexpr int IDC_SCHEDULE_MB = 1506;

}  // namespace res
