#include "dialog/dialog_model.h"

#include <algorithm>
#include <stdexcept>

namespace platform {

void DialogModel::AddControl(int id, ControlKind kind, const std::string& text) {
    ControlState state;
    state.id = id;
    state.kind = kind;
    state.text = text;
    controls_[id] = state;
}

const ControlState& DialogModel::control(int id) const {
    auto it = controls_.find(id);
    if (it == controls_.end()) throw std::out_of_range("no control with id " + std::to_string(id));
    return it->second;
}

ControlState& DialogModel::mutableControl(int id) {
    return const_cast<ControlState&>(static_cast<const DialogModel*>(this)->control(id));
}

std::vector<int> DialogModel::ids() const {
    std::vector<int> out;
    for (const auto& entry : controls_) out.push_back(entry.first);
    return out;
}

void DialogModel::SetText(int id, const std::string& text) {
    UserSetText(id, text);
    notify(id);
}

void DialogModel::SetTip(int id, const std::string& tip) {
    ControlState& c = mutableControl(id);
    if (c.tip == tip) return;
    c.tip = tip;
    notify(id);
}

void DialogModel::Enable(int id, bool enabled) {
    mutableControl(id).enabled = enabled;
    notify(id);
}

void DialogModel::SetCheck(int id, bool checked) {
    UserSetCheck(id, checked);
    notify(id);
}

int DialogModel::AddString(int id, const std::string& item) {
    auto& c = mutableControl(id);
    c.items.push_back(item);
    notify(id);
    return static_cast<int>(c.items.size()) - 1;
}

void DialogModel::ResetContent(int id) {
    auto& c = mutableControl(id);
    c.items.clear();
    c.selection = -1;
    notify(id);
}

void DialogModel::SetSelection(int id, int index) {
    UserSetSelection(id, index);
    notify(id);
}

void DialogModel::SetPosition(int id, int position) {
    UserSetPosition(id, position);
    notify(id);
}

void DialogModel::SetLimitText(int id, int chars) {
    mutableControl(id).limitChars = chars;
    notify(id);
}

void DialogModel::SetFocus(int id) {
    focus_ = id;
    focusRequest_ = {id, focusRequest_.serial + 1};
    notify(id);
}

void DialogModel::SelectAllText(int id) {
    selectAllRequest_ = {id, selectAllRequest_.serial + 1};
    notify(id);
}

void DialogModel::UserSetText(int id, const std::string& text) { mutableControl(id).text = text; }

void DialogModel::UserSetCheck(int id, bool checked) {
    auto& c = mutableControl(id);
    c.checked = checked;
    // Radio buttons of one dialog form one group here: checking one clears the others.
    if (checked && c.kind == ControlKind::RadioButton) {
        for (auto& entry : controls_) {
            if (entry.first != id && entry.second.kind == ControlKind::RadioButton) {
                if (entry.second.checked) {
                    entry.second.checked = false;
                    notify(entry.first);
                }
            }
        }
    }
}

void DialogModel::UserSetSelection(int id, int index) {
    auto& c = mutableControl(id);
    c.selection = (index >= 0 && index < static_cast<int>(c.items.size())) ? index : -1;
}

void DialogModel::UserSetPosition(int id, int position) {
    auto& c = mutableControl(id);
    c.position = std::clamp(position, c.rangeMin, c.rangeMax);
}

std::string DialogModel::SelectedText(int id) const {
    const auto& c = control(id);
    if (c.selection < 0 || c.selection >= static_cast<int>(c.items.size())) return {};
    return c.items[static_cast<size_t>(c.selection)];
}

namespace {

// Length of the character at text[i]; a broken sequence counts as one byte.
size_t CharLength(const std::string& text, size_t i) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
    size_t j = 1;
    while (j < len && i + j < text.size() && (static_cast<unsigned char>(text[i + j]) & 0xC0) == 0x80)
        ++j;
    return j == len ? len : 1;
}

}  // namespace

size_t Utf8Length(const std::string& text) {
    size_t count = 0;
    for (size_t i = 0; i < text.size(); i += CharLength(text, i)) ++count;
    return count;
}

std::string Utf8Prefix(const std::string& text, size_t chars) {
    size_t i = 0;
    for (size_t count = 0; i < text.size() && count < chars; ++count) i += CharLength(text, i);
    return text.substr(0, i);
}

}  // namespace platform
