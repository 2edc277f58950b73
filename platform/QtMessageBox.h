#pragma once
#include "Messages.h"

namespace pelvor {

// Shows message boxes with QMessageBox, parented to the active window.
class QtMessageBox : public MessageBox {
public:
    MsgButton show(MsgIcon icon, const QString& caption, const QString& text, int buttons,
                   MsgButton defaultButton) override;
    std::optional<QString> askText(const QString& caption, const QString& prompt, const QString& text) override;
};

} // namespace pelvor
