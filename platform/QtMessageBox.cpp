/*
 * Implements MessageBox with a modal QMessageBox or QInputDialog parented to the active window.
 * show, showDetailed and choose all go through run, which maps MsgButton flags to Qt's standard
 * buttons, relabels the buttons a choice names, sets the default and maps the pressed button back.
 */
#include "QtMessageBox.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>

namespace pelvor {

namespace {

// The box with the buttons offered, each with its own text where `choices` gives one.
MsgButton run(MsgIcon icon, const QString& caption, const QString& text, const QString& detail, int buttons,
              const std::vector<MsgChoice>& choices, MsgButton defaultButton) {
    // One table serves both directions: from the OR of MsgButton flags to Qt buttons, and from the
    // pressed Qt button back.
    static const std::pair<MsgButton, QMessageBox::StandardButton> map[] = {
        {MsgButton::Ok, QMessageBox::Ok},
        {MsgButton::Yes, QMessageBox::Yes},
        {MsgButton::No, QMessageBox::No},
        {MsgButton::Cancel, QMessageBox::Cancel},
    };
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(caption.isEmpty() ? QApplication::applicationName() : caption);
    box.setText(text);
    // A database's error text, or the commands a message names, can be copied.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (!detail.isEmpty())
        box.setDetailedText(detail);
    switch (icon) {
    case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MsgIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case MsgIcon::Error: box.setIcon(QMessageBox::Critical); break;
    case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
    }
    // Flags outside the four known buttons are ignored.
    QMessageBox::StandardButtons std;
    for (auto [ours, theirs] : map)
        if (buttons & int(ours))
            std |= theirs;
    box.setStandardButtons(std);
    // box.button returns null for a button that was not added, so a choice naming one is skipped.
    for (const MsgChoice& c : choices)
        for (auto [ours, theirs] : map)
            if (ours == c.button && box.button(theirs))
                box.button(theirs)->setText(c.text);
    // A default that is not among the offered buttons finds no button and leaves none marked as
    // default.
    for (auto [ours, theirs] : map)
        if (ours == defaultButton)
            box.setDefaultButton(theirs);
    // exec returns the StandardButton value pressed, which the table turns back into a MsgButton.
    const int pressed = box.exec();
    for (auto [ours, theirs] : map)
        if (pressed == theirs)
            return ours;
    // Closed by the frame: the Cancel or No answer when offered, else the default.
    if (buttons & int(MsgButton::Cancel))
        return MsgButton::Cancel;
    // Example: a Yes/No question closed by the frame answers No; an Ok-only box answers its
    // default.
    if (buttons & int(MsgButton::No))
        return MsgButton::No;
    return defaultButton;
}

} // namespace

MsgButton QtMessageBox::show(MsgIcon icon, const QString& caption, const QString& text, int buttons,
                             MsgButton defaultButton) {
    // An empty detail adds no unfoldable text, so show is showDetailed without one.
    return showDetailed(icon, caption, text, QString(), buttons, defaultButton);
}

MsgButton QtMessageBox::showDetailed(MsgIcon icon, const QString& caption, const QString& text, const QString& detail,
                                     int buttons, MsgButton defaultButton) {
    return run(icon, caption, text, detail, buttons, {}, defaultButton);
}

MsgButton QtMessageBox::choose(MsgIcon icon, const QString& caption, const QString& text,
                               const std::vector<MsgChoice>& choices, MsgButton defaultButton) {
    int buttons = 0;
    for (const MsgChoice& c : choices)
        buttons |= int(c.button);
    return run(icon, caption, text, QString(), buttons, choices, defaultButton);
}

std::optional<QString> QtMessageBox::askText(const QString& caption, const QString& prompt, const QString& text) {
    QInputDialog box(QApplication::activeWindow());
    box.setWindowTitle(caption);
    box.setLabelText(prompt);
    box.setTextValue(text);
    // Widens the dialog to at least 380 pixels so that a long starting text is readable; the
    // height stays as Qt sizes it.
    box.resize(std::max(box.sizeHint().width(), 380), box.sizeHint().height());
    // Cancel, Escape or closing the dialog all give no value, while accepting an empty line gives
    // an empty string.
    if (box.exec() != QDialog::Accepted)
        return std::nullopt;
    return box.textValue();
}

} // namespace pelvor
