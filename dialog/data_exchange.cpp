#include "dialog/data_exchange.h"

#include <cerrno>
#include <cstdlib>

namespace platform {

bool ParseInt32(const std::string& text, int32_t* value) {
    size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) return false;
    size_t end = text.find_last_not_of(" \t") + 1;
    std::string digits = text.substr(begin, end - begin);
    if (digits.empty()) return false;
    errno = 0;
    char* stop = nullptr;
    long long parsed = std::strtoll(digits.c_str(), &stop, 10);
    if (errno != 0 || stop == digits.c_str() || *stop != '\0') return false;
    if (parsed < INT32_MIN || parsed > INT32_MAX) return false;
    *value = static_cast<int32_t>(parsed);
    return true;
}

void DataExchange::Fail(int id, const std::string& message) {
    failed_ = true;
    boxes_.Show(message, MB_ICONEXCLAMATION);
    // Back in the field with its text selected, so the next key replaces it.
    model_.SetFocus(id);
    model_.SelectAllText(id);
}

void DataExchange::Text(int id, std::string& value) {
    if (failed_) return;
    if (save_)
        value = model_.Text(id);
    else
        model_.SetText(id, value);
}

void DataExchange::Text(int id, int32_t& value) {
    if (failed_) return;
    if (!save_) {
        model_.SetText(id, std::to_string(value));
        return;
    }
    int32_t parsed = 0;
    if (ParseInt32(model_.Text(id), &parsed))
        value = parsed;
    else
        Fail(id, "Please enter an integer.");
}

void DataExchange::Check(int id, int32_t& value) {
    if (failed_) return;
    if (save_)
        value = model_.IsChecked(id) ? 1 : 0;
    else
        model_.SetCheck(id, value != 0);
}

void DataExchange::MaxChars(int id, const std::string& value, int chars) {
    if (failed_) return;
    if (!save_) {
        model_.SetLimitText(id, chars);
        return;
    }
    if (Utf8Length(value) > static_cast<size_t>(chars))
        Fail(id, "Please enter no more than " + std::to_string(chars) + " characters.");
}

}  // namespace platform
