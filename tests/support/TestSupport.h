#pragma once
// Helpers shared by the tests: a scripted stand-in for message boxes and
// fresh registers in the build's test folder.
#include "data/DataModule.h"
#include "platform/Messages.h"

#include <QString>
#include <QStringList>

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
    };
    MsgButton show(MsgIcon icon, const QString& caption, const QString& text, int buttons,
                   MsgButton defaultButton) override;
    void answer(MsgButton b) { answers_.push_back(b); }
    std::vector<Shown> shown;
    QStringList texts() const;

private:
    std::deque<MsgButton> answers_;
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

// The folder for the test's files (created on demand).
QString testDir();
// A fresh, empty register file with the schema and the starter NOM.
// Copies a template made once per test program.
fb::ConnectParams freshRegister(const QString& name);

} // namespace pelvor::test
