#pragma once
// Dialog data exchange between controls and plain members. In the save
// direction the first failing control stops the rest of the exchange: the
// user is told, the focus moves to that control, and later members keep
// their values.
#include <cstdint>
#include <string>

#include "dialog/dialog_model.h"
#include "platform/message_box.h"

namespace platform {

class DataExchange {
public:
    DataExchange(DialogModel& model, MessageBoxes& boxes, bool saveAndValidate)
        : model_(model), boxes_(boxes), save_(saveAndValidate) {}

    bool saving() const { return save_; }
    bool failed() const { return failed_; }

    void Text(int id, std::string& value);
    // Decimal integer; in the save direction a text that is no integer fails.
    void Text(int id, int32_t& value);
    void Check(int id, int32_t& value);
    // Character limit of the last text exchanged with control `id`: in the save
    // direction a longer text fails (the member already holds it); in the
    // other direction the edit takes the limit.
    void MaxChars(int id, const std::string& value, int chars);

private:
    void Fail(int id, const std::string& message);

    DialogModel& model_;
    MessageBoxes& boxes_;
    bool save_;
    bool failed_ = false;
};

// Parses a whole decimal integer that fits 32 bits, with optional sign and
// surrounding blanks.
bool ParseInt32(const std::string& text, int32_t* value);

}  // namespace platform
