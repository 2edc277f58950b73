#include "TestSupport.h"

#include "data/Register.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <unistd.h>

namespace pelvor::test {

MsgButton ScriptedMessages::show(MsgIcon icon, const QString& caption, const QString& text, int,
                                 MsgButton defaultButton) {
    shown.push_back({icon, caption, text});
    if (answers_.empty())
        return defaultButton;
    const MsgButton b = answers_.front();
    answers_.pop_front();
    return b;
}

QStringList ScriptedMessages::texts() const {
    QStringList out;
    for (const auto& s : shown)
        out << s.text;
    return out;
}

MessageScript::MessageScript() : box_(std::make_shared<ScriptedMessages>()) { previous_ = setMessages(box_); }
MessageScript::~MessageScript() { setMessages(previous_); }

QString testDir() {
    QString base = qEnvironmentVariable("PELVOR_TEST_TMP");
    if (base.isEmpty())
        base = QDir::tempPath() + QStringLiteral("/pelvor-tests");
    const QString dir = base + QStringLiteral("/") + QString::number(getpid());
    QDir().mkpath(dir);
    return dir;
}

fb::ConnectParams freshRegister(const QString& name) {
    static QString templatePath;
    if (templatePath.isEmpty()) {
        const QString path = testDir() + QStringLiteral("/template.fdb");
        QFile::remove(path);
        createRegister({path, QStringLiteral("SYSDBA"), QString()});
        templatePath = path;
    }
    const QString path = testDir() + QStringLiteral("/") + name + QStringLiteral(".fdb");
    QFile::remove(path);
    if (!QFile::copy(templatePath, path))
        throw std::runtime_error("cannot copy the template register");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return {path, QStringLiteral("SYSDBA"), QString()};
}

} // namespace pelvor::test
