/*
 * Supports the tests with three kinds of help: message boxes answered from queued scripts,
 * per-process folders holding register files copied from one template, and rows inserted through
 * generic SQL. ScriptedMessages answers show, showDetailed and choose from one queue of buttons
 * and askText from a separate queue of texts, and records every box in `shown`. MessageScript
 * installs a ScriptedMessages through setMessages and puts the previous box back when it is
 * destroyed. freshRegister makes its template once per process and copies it for each name.
 * addCard and addPerson fill in columns and then pass them to insertRow, which builds and runs the
 * insert.
 */
#include "TestSupport.h"

#include "data/Register.h"
#include "platform/DateTime.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <unistd.h>

namespace pelvor::test {

MsgButton ScriptedMessages::show(MsgIcon icon, const QString& caption, const QString& text, int buttons,
                                 MsgButton defaultButton) {
    // Delegates with an empty detail, so `show` and `showDetailed` record alike and take their
    // answers from the same queue.
    return showDetailed(icon, caption, text, QString(), buttons, defaultButton);
}

// The buttons mask is ignored: the scripted answer is returned even when the box did not offer
// that button.
MsgButton ScriptedMessages::showDetailed(MsgIcon icon, const QString& caption, const QString& text,
                                         const QString& detail, int, MsgButton defaultButton) {
    shown.push_back({icon, caption, text, detail, {}});
    return next(defaultButton);
}

// The choices' texts are recorded in the order given, but the answer still comes from the shared
// button queue, not from the choices.
MsgButton ScriptedMessages::choose(MsgIcon icon, const QString& caption, const QString& text,
                                   const std::vector<MsgChoice>& choices, MsgButton defaultButton) {
    QStringList buttons;
    for (const MsgChoice& c : choices)
        buttons << c.text;
    shown.push_back({icon, caption, text, QString(), buttons});
    return next(defaultButton);
}

// Answers are taken first in, first out; once the queue is empty every further box returns its own
// default button, so a test that scripts nothing gets the defaults.
MsgButton ScriptedMessages::next(MsgButton defaultButton) {
    if (answers_.empty())
        return defaultButton;
    const MsgButton b = answers_.front();
    answers_.pop_front();
    return b;
}

// The suggested text is ignored. The queue holds optionals, so a scripted nullopt cancels exactly
// as an empty queue does; every question is recorded with the Question icon.
std::optional<QString> ScriptedMessages::askText(const QString& caption, const QString& prompt, const QString&) {
    shown.push_back({MsgIcon::Question, caption, prompt, QString(), {}});
    if (typed_.empty())
        return std::nullopt;
    std::optional<QString> text = typed_.front();
    typed_.pop_front();
    return text;
}

// Returns the main texts in the order the boxes were shown, e.g. boxes "A" then "B" give ["A",
// "B"].
QStringList ScriptedMessages::texts() const {
    QStringList out;
    for (const auto& s : shown)
        out << s.text;
    return out;
}

// setMessages returns the box it replaces; keeping it lets the destructor restore it, so nested
// scripts unwind in reverse order.
MessageScript::MessageScript() : box_(std::make_shared<ScriptedMessages>()) { previous_ = setMessages(box_); }
MessageScript::~MessageScript() { setMessages(previous_); }

QString testDir() {
    QString base = qEnvironmentVariable("PELVOR_TEST_TMP");
    if (base.isEmpty())
        base = QDir::tempPath() + QStringLiteral("/pelvor-tests");
    // The process id keeps test programs that run at the same time apart, e.g. pid 4242 gives
    // <base>/4242.
    const QString dir = base + QStringLiteral("/") + QString::number(getpid());
    QDir().mkpath(dir);
    return dir;
}

fb::ConnectParams freshRegister(const QString& name) {
    // Stays empty until createRegister returns, so a template that fails to be made is tried again
    // on the next call.
    static QString templatePath;
    if (templatePath.isEmpty()) {
        const QString path = testDir() + QStringLiteral("/template.fdb");
        QFile::remove(path);
        createRegister({path, QStringLiteral("SYSDBA"), QString()});
        templatePath = path;
    }
    const QString path = testDir() + QStringLiteral("/") + name + QStringLiteral(".fdb");
    // QFile::copy does not overwrite, so a file left from an earlier run under this name is
    // removed first.
    QFile::remove(path);
    if (!QFile::copy(templatePath, path))
        throw std::runtime_error("cannot copy the template register");
    // The copy is left readable and writable by its owner only.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return {path, QStringLiteral("SYSDBA"), QString()};
}

namespace {
// Invalid maps to null; Int, Double and QDate keep their types; anything else, such as a bool or a
// qint64, is stored as its text.
fb::Value value(const QVariant& v) {
    if (!v.isValid())
        return fb::null();
    switch (v.typeId()) {
    case QMetaType::Int:
        return fb::val(v.toInt());
    case QMetaType::Double:
        return fb::val(v.toDouble());
    case QMetaType::QDate:
        return fb::val(naive(v.toDate()));
    default:
        return fb::val(v.toString());
    }
}

} // namespace

int insertRow(fb::Transaction& tx, const QString& table, const QString& key, const QVariantMap& fields) {
    QStringList cols;
    fb::Params p;
    // QVariantMap iterates in key order, so the column list and the parameters stay aligned.
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        cols << it.key();
        p.push_back(value(it.value()));
    }
    // One mark per column with the trailing comma dropped, e.g. three columns give "?,?,?".
    const QString marks = QStringLiteral("?,").repeated(int(cols.size())).chopped(1);
    return fb::Statement(tx, QStringLiteral("insert into %1 (%2) values (%3) returning %4")
                                 .arg(table, cols.join(QLatin1Char(',')), marks, key))
        .executeReturning(p)
        .first()
        .toInt();
}

int addCard(fb::Transaction& tx, int regNum, QVariantMap fields) {
    // Always set, replacing any REG_NUM in `fields`, while the defaults below are added only where
    // `fields` lacks them.
    fields.insert(QStringLiteral("REG_NUM"), regNum);
    for (auto [k, v] : {std::pair{"REGDATE", QVariant(QDate(2005, 3, 4))}, {"ADRESS", QStringLiteral("гр. Русе")},
                        {"GROUP1", 1}, {"GROUP2", 0}, {"ADD_USER", QStringLiteral("Default")}, {"STATUS", 0}})
        if (!fields.contains(QString::fromLatin1(k)))
            fields.insert(QString::fromLatin1(k), v);
    return insertRow(tx, QStringLiteral("RGS_CARD"), QStringLiteral("CARD_ID"), fields);
}

int addPerson(fb::Transaction& tx, int cardId, int type, const QString& name, const QString& egn, QVariantMap more) {
    // These four columns replace any entries of the same name in `more`.
    more.insert(QStringLiteral("CARD_ID"), cardId);
    more.insert(QStringLiteral("PERSON_TYPE"), type);
    more.insert(QStringLiteral("NAME"), name);
    more.insert(QStringLiteral("EGN"), egn);
    return insertRow(tx, QStringLiteral("RGS_PERSON"), QStringLiteral("PERSON_ID"), more);
}

} // namespace pelvor::test
