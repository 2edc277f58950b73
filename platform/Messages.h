#pragma once
// Every message box and question of the program goes through this interface.
// The program installs a Qt implementation; tests install a scripted fake.
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace pelvor {

enum class MsgIcon { Information, Warning, Error, Question };
enum class MsgButton { Ok = 1, Yes = 2, No = 4, Cancel = 8 };

// A button of a question with a text saying what it does.
struct MsgChoice {
    MsgButton button;
    QString text;
};

class MessageBox {
public:
    virtual ~MessageBox() = default;
    // Shows a modal box and returns the button pressed. `buttons` is an OR of MsgButton.
    virtual MsgButton show(MsgIcon icon, const QString& caption, const QString& text, int buttons,
                           MsgButton defaultButton) = 0;
    // The same box with a further text under the message that the user may
    // unfold: the technical reason of a failure. An implementation without
    // a place for it shows the box without it.
    virtual MsgButton showDetailed(MsgIcon icon, const QString& caption, const QString& text, const QString& detail,
                                   int buttons, MsgButton defaultButton) {
        (void)detail;
        return show(icon, caption, text, buttons, defaultButton);
    }
    // A question whose buttons read as the choices' texts;
    // Escape or closing the box answers Cancel when it is offered. An
    // implementation without texts of its own shows the standard buttons.
    virtual MsgButton choose(MsgIcon icon, const QString& caption, const QString& text,
                             const std::vector<MsgChoice>& choices, MsgButton defaultButton) {
        int buttons = 0;
        for (const MsgChoice& c : choices)
            buttons |= int(c.button);
        return show(icon, caption, text, buttons, defaultButton);
    }
    // Asks for a line of text, starting from `text`; nothing when cancelled.
    virtual std::optional<QString> askText(const QString& caption, const QString& prompt, const QString& text) {
        (void)caption, (void)prompt, (void)text;
        return std::nullopt;
    }
};

// The installed implementation; without one, boxes are answered with the default button.
MessageBox& messages();
// Installs an implementation and returns the previous one.
std::shared_ptr<MessageBox> setMessages(std::shared_ptr<MessageBox> box);

// Shorthands used across the program.
void showError(const QString& text, const QString& caption = QStringLiteral("Грешка"));
// An error box with the reason to unfold under its text.
void showError(const QString& text, const QString& caption, const QString& detail);
void showInfo(const QString& text, const QString& caption = QString());
// A warning box captioned "Warning" with one OK button.
void ShowWarning(const QString& text);

} // namespace pelvor
