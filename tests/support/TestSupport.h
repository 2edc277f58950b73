#pragma once
// Helpers shared by the tests: a scripted stand-in for message boxes and
// fresh registers in the build's test folder.
#include "data/DataModule.h"
#include "platform/Messages.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <deque>
#include <memory>

namespace pelvor::test {

// Answers message boxes from a script and records what was shown.
class ScriptedMessages : public MessageBox {
public:
    struct Shown {
        MsgIcon icon;
        QString caption;
        QString text;
        QString detail; // the text to unfold under the message
        QStringList buttons; // a choice's button texts, in the order given
    };
    MsgButton show(MsgIcon icon, const QString& caption, const QString& text, int buttons,
                   MsgButton defaultButton) override;
    MsgButton showDetailed(MsgIcon icon, const QString& caption, const QString& text, const QString& detail,
                           int buttons, MsgButton defaultButton) override;
    // Answered from the same script as `show`.
    MsgButton choose(MsgIcon icon, const QString& caption, const QString& text, const std::vector<MsgChoice>& choices,
                     MsgButton defaultButton) override;
    // Text questions are recorded in `shown` with the prompt as text and
    // answered from their own script; an empty script cancels.
    std::optional<QString> askText(const QString& caption, const QString& prompt, const QString& text) override;
    void answer(MsgButton b) { answers_.push_back(b); }
    void type(std::optional<QString> text) { typed_.push_back(std::move(text)); }
    std::vector<Shown> shown;
    QStringList texts() const;

private:
    MsgButton next(MsgButton defaultButton);
    std::deque<MsgButton> answers_;
    std::deque<std::optional<QString>> typed_;
};

// Installs a ScriptedMessages for the lifetime of the object.
class MessageScript {
public:
    MessageScript();
    ~MessageScript();
    ScriptedMessages& operator*() { return *box_; }
    ScriptedMessages* operator->() { return box_.get(); }

private:
    std::shared_ptr<ScriptedMessages> box_;
    std::shared_ptr<MessageBox> previous_;
};

// The control of a window found by its object name; ends the test program
// when the window has none, as a renamed control is a broken test.
template <typename T>
T* control(const QObject& window, const char* name) {
    T* w = window.findChild<T*>(QString::fromLatin1(name));
    if (!w)
        qFatal("no control %s", name);
    return w;
}

// The folder for the test's files (created on demand).
QString testDir();
// A fresh, empty register file with the schema and the starter NOM.
// Copies a template made once per test program.
fb::ConnectParams freshRegister(const QString& name);

// Inserts a row of the given columns (an invalid value stores null, a QDate
// a date at 00:00) and returns its key.
int insertRow(fb::Transaction& tx, const QString& table, const QString& key, const QVariantMap& fields);
// A card with the given registration number; the columns a save always
// writes get plain values unless `fields` names them. Returns its CARD_ID.
int addCard(fb::Transaction& tx, int regNum, QVariantMap fields = {});
// A member of a card; returns its PERSON_ID.
int addPerson(fb::Transaction& tx, int cardId, int type, const QString& name, const QString& egn,
              QVariantMap more = {});

} // namespace pelvor::test
