#pragma once
#include "Messages.h"

namespace pelvor {

// Shows message boxes with QMessageBox, parented to the active window.
class QtMessageBox : public MessageBox {
public:
    MsgButton show(MsgIcon icon, const QString& caption, const QString& text, int buttons,
                   MsgButton defaultButton) override;
    // The detail goes under the box's "Show Details..." button.
    MsgButton showDetailed(MsgIcon icon, const QString& caption, const QString& text, const QString& detail,
                           int buttons, MsgButton defaultButton) override;
    MsgButton choose(MsgIcon icon, const QString& caption, const QString& text, const std::vector<MsgChoice>& choices,
                     MsgButton defaultButton) override;
    std::optional<QString> askText(const QString& caption, const QString& prompt, const QString& text) override;
};

} // namespace pelvor
