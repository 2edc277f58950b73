#include "platform/Messages.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace pelvor;

TEST(Messages, ShowWarningIsAWarningBox) {
    test::MessageScript script;
    ShowWarning(QStringLiteral("Внимание"));
    ASSERT_EQ(script->shown.size(), 1u);
    EXPECT_EQ(script->shown[0].icon, MsgIcon::Warning);
    EXPECT_EQ(script->shown[0].caption, QStringLiteral("Warning"));
}
