// What an edit keeps of a change the user made: the character limit counted
// in UTF-8 characters, and the digits-only rule of the rate edit.
#include <gtest/gtest.h>

#include "dialog/edit_rules.h"

namespace {

using platform::ConstrainEdit;

struct EditCase {
    const char* name;
    std::string before;
    size_t cursor, anchor;  // the selection before the change
    std::string after;
    int limit;
    bool digitsOnly;
    bool stands;
    std::string kept;
    size_t keptCursor, keptAnchor;
};

TEST(EditRules, LimitAndDigits) {
    const std::string thirty(30, 'a');
    const std::string thirtyFive(35, 't');
    const EditCase cases[] = {
        {"typing within the limit", "ab", 2, 2, "abc", 30, false, true, "", 0, 0},
        {"31st character refused", thirty, 30, 30, thirty + "x", 30, false, false, thirty, 30, 30},
        {"36th character refused", thirtyFive, 0, 0, "x" + thirtyFive, 35, false, false, thirtyFive, 0, 0},
        {"paste clipped to the room left", "abc", 1, 1, "a12345bc", 5, false, false, "a12bc", 3, 3},
        {"paste over a selection gets its room", "abcdef", 1, 3, "aXYZWdef", 6, false, false, "aXYdef", 3, 3},
        {"characters, not bytes", "\xc3\xa9\xc3\xa9", 4, 4, "\xc3\xa9\xc3\xa9\xc3\xa9", 3, false, true, "",
         0, 0},
        {"a multibyte character is never cut", "ab", 2, 2, "ab\xc3\xa9\xc3\xa9", 3, false, false,
         "ab\xc3\xa9", 4, 4},
        {"no limit", thirty, 30, 30, thirty + thirty, 0, false, true, "", 0, 0},
        {"shortening an over-long text", thirtyFive + "xy", 37, 37, thirtyFive + "x", 35, false, true, "", 0, 0},
        {"growing an over-long text refused", thirtyFive + "x", 36, 36, thirtyFive + "xy", 35, false, false,
         thirtyFive + "x", 36, 36},
        {"digits typed", "2", 1, 1, "20", 0, true, true, "", 0, 0},
        {"letter refused", "20", 2, 2, "20a", 0, true, false, "20", 2, 2},
        // A refused key over a selection leaves it selected, so the next
        // digit still replaces it: "-5" typed over a selected "20" is "5".
        {"minus over a selection", "20", 2, 0, "-", 0, true, false, "20", 2, 0},
        {"minus over a selection made backwards", "20", 0, 2, "-", 0, true, false, "20", 0, 2},
        {"letter over part of the text", "1234", 1, 3, "1x4", 0, true, false, "1234", 1, 3},
        {"typing over a selection of a full edit", thirty, 30, 0, "x", 30, false, true, "", 0, 0},
        {"minus sign refused", "20", 0, 0, "-20", 0, true, false, "20", 0, 0},
        {"pasted mix refused whole", "1", 1, 1, "12a3", 0, true, false, "1", 1, 1},
        {"deleting in a digits edit", "20", 2, 2, "2", 0, true, true, "", 0, 0},
        {"emptying a digits edit", "20", 0, 2, "", 0, true, true, "", 0, 0},
    };
    for (const EditCase& c : cases) {
        auto result = ConstrainEdit(c.before, c.cursor, c.anchor, c.after, c.limit, c.digitsOnly);
        EXPECT_EQ(!result.has_value(), c.stands) << c.name;
        if (result && !c.stands) {
            EXPECT_EQ(result->text, c.kept) << c.name;
            EXPECT_EQ(result->cursor, c.keptCursor) << c.name;
            EXPECT_EQ(result->anchor, c.keptAnchor) << c.name;
        }
    }
}

TEST(EditRules, ChangeThatIsNoReplacementOfTheSelection) {
    // Undo, or a cut elsewhere: judged on the whole result.
    EXPECT_FALSE(ConstrainEdit("abc", 3, 3, "xyz", 5, false).has_value());
    auto grown = ConstrainEdit("abc", 3, 3, "x" + std::string(9, 'y'), 5, false);
    ASSERT_TRUE(grown.has_value());
    EXPECT_EQ(grown->text, "abc");
    auto letters = ConstrainEdit("12", 2, 2, "ab", 0, true);
    ASSERT_TRUE(letters.has_value());
    EXPECT_EQ(letters->text, "12");
}

TEST(EditRules, SelectionGivenBackwards) {
    auto result = ConstrainEdit("abcdef", 3, 1, "aXYZWdef", 6, false);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->text, "aXYdef");
}

}  // namespace
