#include "platform/fltk/message_boxes.h"

#include <FL/Fl_Image.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>
#include <vector>

#include "platform/fltk/dialog_view.h"
#include "platform/fltk/icons.h"
#include "platform/fltk/modal.h"
#include "res/control_ids.h"

namespace platform::fltk {

namespace {

using res::ControlTemplate;
using K = ControlKind;

constexpr int kMargin = 7;            // dialog units
constexpr int kMaxTextWidth = 240;    // dialog units
constexpr int kButtonWidth = 50;
constexpr int kButtonHeight = 14;
constexpr int kIconSize = 21;         // the About box's icon cell

// Breaks `text` at blanks so no line is wider than `maxWidth` pixels in the
// current font; a word wider than that stands alone on its line.
std::string Wrap(const std::string& text, double maxWidth) {
    std::string out;
    std::istringstream paragraphs(text);
    std::string paragraph;
    bool firstParagraph = true;
    while (std::getline(paragraphs, paragraph)) {
        if (!firstParagraph) out += '\n';
        firstParagraph = false;
        std::string line;
        std::istringstream words(paragraph);
        std::string word;
        while (words >> word) {
            std::string candidate = line.empty() ? word : line + " " + word;
            if (!line.empty() && fl_width(candidate.c_str()) > maxWidth) {
                out += line + '\n';
                line = word;
            } else {
                line = candidate;
            }
        }
        out += line;
    }
    return out;
}

int Units(double pixels, double unit) { return static_cast<int>(std::ceil(pixels / unit)); }

}  // namespace

int FltkMessageBoxes::Show(const std::string& text, unsigned type) {
    const DialogUnits& du = font_.units;
    fl_font(font_.face, font_.size);
    std::string wrapped = Wrap(text, kMaxTextWidth * du.unitX());
    int textW = 0, textH = 0;
    fl_measure(wrapped.c_str(), textW, textH, 0);

    std::unique_ptr<Fl_Image> icon;
    unsigned kind = type & 0xF0u;
    if (kind == MB_ICONQUESTION) icon = ScaledIcon(IconPicture::Question, scale_);
    if (kind == MB_ICONEXCLAMATION) icon = ScaledIcon(IconPicture::Exclamation, scale_);

    int textX = icon ? kMargin + kIconSize + kMargin : kMargin;
    int textWidth = std::max(1, Units(textW, du.unitX()));
    int textHeight = std::max(8, Units(textH, du.unitY()));
    int contentHeight = std::max(textHeight, icon ? kIconSize : 0);
    int width = std::max(textX + textWidth + kMargin, kButtonWidth + 2 * kMargin);
    int buttonY = kMargin + contentHeight + kMargin;
    int height = buttonY + kButtonHeight + kMargin;
    int textY = kMargin + (contentHeight - textHeight) / 2;

    std::vector<ControlTemplate> controls;
    if (icon) controls.push_back({res::kNoId, K::Icon, "", kMargin, kMargin, kIconSize, kIconSize, false,
                                  false, false, false});
    controls.push_back({res::kNoId, K::Label, wrapped.c_str(), textX, textY, textWidth, textHeight, false,
                        false, false, false});
    controls.push_back({res::IDOK, K::DefaultPushButton, "OK", (width - kButtonWidth) / 2, buttonY,
                        kButtonWidth, kButtonHeight, true, false, false, false});
    res::DialogTemplate dialog{0, kApplicationTitle, width, height, "", 8, controls.data(), controls.size()};

    DialogModel model;
    model.AddControl(res::IDOK, K::DefaultPushButton, "OK");
    model.SetFocus(res::IDOK);
    std::vector<Fl_Image*> images;
    if (icon) images.push_back(icon.get());
    DialogView view(dialog, model, font_, images);
    view.SetCommandHandler([&view](int, Notification) { view.End(); });
    view.SetCancelHandler([&view] { view.End(); });
    RunModal(view, owner_);
    return res::IDOK;
}

}  // namespace platform::fltk
