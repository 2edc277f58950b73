/*
 * Holds the installed MessageBox in a function-local shared pointer that starts as a fake
 * answering every box with its default button; setMessages swaps it, and every show shorthand goes
 * through messages().
 */
#include "Messages.h"

namespace pelvor {
namespace {

class DefaultAnswers : public MessageBox {
public:
    MsgButton show(MsgIcon, const QString&, const QString&, int, MsgButton def) override { return def; }
};

std::shared_ptr<MessageBox>& current() {
    static std::shared_ptr<MessageBox> box = std::make_shared<DefaultAnswers>();
    return box;
}

} // namespace

MessageBox& messages() { return *current(); }

std::shared_ptr<MessageBox> setMessages(std::shared_ptr<MessageBox> box) {
    // The caller gets the box it replaced and can reinstall it later.
    auto previous = current();
    // Installing null puts a fresh default-answer box back, so messages() always has a box to
    // dereference.
    current() = box ? std::move(box) : std::make_shared<DefaultAnswers>();
    return previous;
}

void showError(const QString& text, const QString& caption) {
    messages().show(MsgIcon::Error, caption, text, int(MsgButton::Ok), MsgButton::Ok);
}

void showError(const QString& text, const QString& caption, const QString& detail) {
    messages().showDetailed(MsgIcon::Error, caption, text, detail, int(MsgButton::Ok), MsgButton::Ok);
}

void showInfo(const QString& text, const QString& caption) {
    messages().show(MsgIcon::Information, caption, text, int(MsgButton::Ok), MsgButton::Ok);
}

void ShowWarning(const QString& text) {
    messages().show(MsgIcon::Warning, QStringLiteral("Warning"), text, int(MsgButton::Ok), MsgButton::Ok);
}

} // namespace pelvor
