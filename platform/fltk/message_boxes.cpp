#include "platform/fltk/message_boxes.h"

#include <FL/Fl.H>
#include <FL/Fl_Group.H>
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
#include "platform/fltk/text_box.h"
#include "res/control_ids.h"

namespace platform::fltk {

namespace {

using res::ControlTemplate;
using K = ControlKind;

constexpr int kMaxTextWidth = 240;    // dialog units
constexpr int kButtonWidth = 50;
constexpr int kButtonHeight = 14;
constexpr int kIconSize = 21;         // the About box's icon cell
constexpr int kMarginY = 8;           // one font height: a vertical unit is an eighth of it

// Splits a word wider than `maxWidth` pixels between characters (never
// inside a UTF-8 sequence), so a long path wraps instead of being cut.
std::vector<std::string> BreakWord(const std::string& word, double maxWidth) {
    std::vector<std::string> pieces;
    std::string piece;
    for (size_t i = 0; i < word.size();) {
        size_t length = 1;
        while (i + length < word.size() && (static_cast<unsigned char>(word[i + length]) & 0xC0) == 0x80)
            ++length;
        std::string next = piece + word.substr(i, length);
        if (!piece.empty() && fl_width(next.c_str()) > maxWidth) {
            pieces.push_back(piece);
            piece = word.substr(i, length);
        } else {
            piece = next;
        }
        i += length;
    }
    if (!piece.empty()) pieces.push_back(piece);
    return pieces;
}

// Breaks `text` at blanks so no line is wider than `maxWidth` pixels in the
// current font, and a word wider than that between its characters.
std::vector<std::string> Wrap(const std::string& text, double maxWidth) {
    std::vector<std::string> lines;
    std::istringstream paragraphs(text);
    std::string paragraph;
    while (std::getline(paragraphs, paragraph)) {
        std::string line;
        std::istringstream words(paragraph);
        std::string word;
        while (words >> word) {
            for (const std::string& piece : BreakWord(word, maxWidth)) {
                std::string candidate = line.empty() ? piece : line + " " + piece;
                if (!line.empty() && fl_width(candidate.c_str()) > maxWidth) {
                    lines.push_back(line);
                    line = piece;
                } else {
                    line = candidate;
                }
            }
        }
        lines.push_back(line);
    }
    return lines;
}

std::string Join(const std::vector<std::string>& lines) {
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
    return out;
}

// The lines a text box `width` pixels wide takes for `text`.
int LinesAt(const std::string& text, int width, const DialogFont& font) {
    Fl_Group* current = Fl_Group::current();
    Fl_Group::current(nullptr);
    int lines = 0;
    {
        TextBox probe(0, 0, width, 100, false);
        probe.textfont(font.face);
        probe.textsize(font.size);
        probe.text(text);
        lines = probe.Lines();
    }
    Fl_Group::current(current);
    return lines;
}

int Units(double pixels, double unit) { return static_cast<int>(std::ceil(pixels / unit)); }

}  // namespace

int FltkMessageBoxes::Show(const std::string& text, unsigned type) {
    const DialogUnits& du = font_.units;
    fl_font(font_.face, font_.size);
    // Margins of at least the font's height on every side.
    const int marginX = Units(fl_height(), du.unitX());

    std::unique_ptr<Fl_Image> icon;
    unsigned kind = type & 0xF0u;
    if (kind == MB_ICONQUESTION) icon = ScaledIcon(IconPicture::Question, scale_);
    if (kind == MB_ICONEXCLAMATION) icon = ScaledIcon(IconPicture::Exclamation, scale_);
    int textX = icon ? marginX + kIconSize + marginX / 2 : marginX;

    // Never wider or taller than the screen, with room for the window frame.
    int screenX, screenY, screenW, screenH;
    Fl::screen_work_area(screenX, screenY, screenW, screenH);
    const double frame = 4 * fl_height();
    double maxWidth = std::min(kMaxTextWidth * du.unitX(), screenW - frame - (textX + marginX) * du.unitX());
    std::vector<std::string> lines = Wrap(text, std::max(maxWidth, 8 * du.unitX()));
    const double chrome = (2 * kMarginY + kButtonHeight + kMarginY) * du.unitY() + frame;
    int textW = 0, textH = 0;
    fl_measure(Join(lines).c_str(), textW, textH, 0);
    int textWidth = std::max(1, Units(textW + TextBox::HorizontalInset() + 1, du.unitX()));
    // The box breaks its lines its own way: as many as it takes at that
    // width, and what does not fit the screen scrolls.
    const int lineHeight = fl_height();
    const int maxLines = static_cast<int>(std::max(1.0, (screenH - chrome - TextBox::VerticalInset()) / lineHeight));
    int shownLines = std::max(static_cast<int>(lines.size()), LinesAt(text, du.X(textWidth), font_));
    if (shownLines > maxLines) {
        textWidth += Units(Fl::scrollbar_size(), du.unitX());
        shownLines = maxLines;
    }
    int textHeight = std::max(8, Units(shownLines * lineHeight + TextBox::VerticalInset(), du.unitY()));
    int contentHeight = std::max(textHeight, icon ? kIconSize : 0);
    int width = std::max(textX + textWidth + marginX, kButtonWidth + 2 * marginX);
    int buttonY = kMarginY + contentHeight + kMarginY;
    int height = buttonY + kButtonHeight + kMarginY;
    int textY = kMarginY + (contentHeight - textHeight) / 2;

    std::vector<ControlTemplate> controls;
    if (icon) controls.push_back({res::kNoId, K::Icon, "", marginX, kMarginY, kIconSize, kIconSize, false,
                                  false, false, false});
    // The text as given, so that what is copied is the whole message.
    controls.push_back({res::kNoId, K::Label, text.c_str(), textX, textY, textWidth, textHeight, false, false,
                        false, false, false, true});
    // On the right, as GNOME and KDE place a dialog's buttons.
    controls.push_back({res::IDOK, K::DefaultPushButton, "OK", width - marginX - kButtonWidth, buttonY,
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
