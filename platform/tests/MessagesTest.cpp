/*
 * Checks the message helpers against boxes that only record what they are asked. A warning reaches
 * the scripted box once, with the warning icon and an English caption. A choice given its own
 * button texts reaches a box that overrides only show as the standard buttons, with their flags
 * ORed and the caller's default kept.
 */
#include "platform/Messages.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace pelvor;

TEST(Messages, ShowWarningIsAWarningBox) {
    // script->shown collects what ShowWarning displayed, so the test can read it back.
    test::MessageScript script;
    ShowWarning(QStringLiteral("Внимание"));
    ASSERT_EQ(script->shown.size(), 1u);
    EXPECT_EQ(script->shown[0].icon, MsgIcon::Warning);
    EXPECT_EQ(script->shown[0].caption, QStringLiteral("Warning"));
}

TEST(Messages, AChoiceWithoutButtonTextsOffersTheStandardButtons) {
    // A box that knows only the standard buttons.
    struct Standard : MessageBox {
        int buttons = 0;
        MsgButton byDefault = MsgButton::Ok;
        // Stores the mask and default it is handed and answers No, so the test can see that choose
        // passes show's answer through.
        MsgButton show(MsgIcon, const QString&, const QString&, int b, MsgButton d) override {
            buttons = b;
            byDefault = d;
            return MsgButton::No;
        }
    } box;
    EXPECT_EQ(box.choose(MsgIcon::Question, QStringLiteral("Запитване"), QStringLiteral("?"),
                         {{MsgButton::Yes, QStringLiteral("Първо")},
                          {MsgButton::No, QStringLiteral("Второ")},
                          {MsgButton::Cancel, QStringLiteral("Отказ")}},
                         MsgButton::Cancel),
              MsgButton::No);
    // Three texts for Yes, No and Cancel arrive as one mask of the three flags; show never
    // receives the texts.
    EXPECT_EQ(box.buttons, int(MsgButton::Yes) | int(MsgButton::No) | int(MsgButton::Cancel));
    EXPECT_EQ(box.byDefault, MsgButton::Cancel);
}
