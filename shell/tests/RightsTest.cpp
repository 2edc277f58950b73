/*
 * Checks that only the exact role names USER1 to USER4 and USER6 give their level, while USER5, an
 * empty name, lower case or a trailing blank give 0. Then it checks what each level may do: level
 * 0 keeps every command except the settings fields, and level 6 has none.
 */
#include "shell/Rights.h"

#include <gtest/gtest.h>

using namespace pelvor;

TEST(Rights, RolesAndCommands) {
    const std::pair<const char*, int> roles[] = {{"USER1", 1}, {"USER2", 2}, {"USER3", 3}, {"USER4", 4},
                                                 {"USER6", 6}, {"USER5", 0}, {"", 0},      {"user1", 0},
                                                 {"USER1 ", 0}};
    for (auto [role, level] : roles)
        EXPECT_EQ(RightsLevelFromRole(QString::fromLatin1(role)), level) << role;
    // level: edit cards, register, rank, compare names, settings fields
    const std::tuple<int, bool, bool, bool, bool, bool> table[] = {
        {0, true, true, true, true, false}, {1, true, true, true, true, true},
        {2, true, true, true, true, false}, {3, false, true, true, false, false},
        {4, false, true, false, false, false}, {6, false, false, false, false, false},
    };
    for (auto [level, edit, reg, rank, names, settings] : table) {
        EXPECT_EQ(CanEditCards(level), edit) << level;
        EXPECT_EQ(CanRegisterCards(level), reg) << level;
        EXPECT_EQ(CanRank(level), rank) << level;
        EXPECT_EQ(CanCompareNames(level), names) << level;
        // Number correction is expected to follow name comparison at every level.
        EXPECT_EQ(CanCorrectNumbers(level), names) << level;
        EXPECT_EQ(CanEditRegisterSettings(level), settings) << level;
    }
}
