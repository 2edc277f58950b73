// A workstation for the tests over a Firebird server: the program's main
// window and card window, offscreen, as the program wires them, driven by
// commands read line by line from standard input. Every message box is
// printed to standard output and answered with the answer a command queued,
// or with its default button.
//
// Usage: pelvor-driver DATABASE DB_USER DB_PASSWORD LOGIN USER_NAME
//
// Output, one line each (UTF-8, line breaks inside a text written as "\n"):
//   msg CAPTION<TAB>TEXT[<TAB>DETAIL]   a message box or question shown
//   saving reg SEED | saving child SEED a save starts ("burst")
//   saved reg CARD_ID REG_NUM SEED | saved child CARD_ID SEED | failed reg SEED | failed child SEED
//   end RESULT...                       the command is over
//
// Commands (answered with "end ..."):
//   register SEED     the card window on a new card, with a family of two
//                     ("ТИТУЛЯР SEED" and his wife) and an address; end ready REG_NUM
//   open REG_NUM      the card window on a card of the list; end ok | end missing
//   set FIELD TEXT    types TEXT into the card window's line edit FIELD; end ok
//   get FIELD         what the line edit FIELD shows; end value TEXT
//   add-child SEED    adds the child "ДЕТЕ SEED" to the card window's members; end ok
//   save              "Запис"; end saved CARD_ID REG_NUM MS when the window said
//                     it saved the card, otherwise end failed MS
//   close             closes the card window as its frame does; end ok
//   refresh           the main window's refresh; end ok ROWS MS
//   listed REG_NUM    whether the list holds the card; end yes | end no
//   state             end visible=0|1 modified=0|1 enabled=0|1 connected=0|1
//   burst N SEED      N times: register a family, save, open it again, add a
//                     child, save; end burst
//   answer yes|no|ok|cancel   the answer to the next box; end ok
//   quit              the exit command; end bye
#include "card/CardListCursor.h"
#include "card/ViewKarton.h"
#include "data/DataModule.h"
#include "ident/PersonalNumber.h"
#include "platform/Messages.h"
#include "shell/MainForm.h"
#include "shell/Program.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTranslator>

#include <cstdio>
#include <deque>
#include <iostream>
#include <memory>
#include <string>

using namespace pelvor;

namespace {

void say(const QString& line) {
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

QString oneLine(QString text) { return text.replace(QLatin1Char('\n'), QLatin1String("\\n")); }

// Prints every box and answers it from the queue.
class PrintedMessages : public MessageBox {
public:
    MsgButton show(MsgIcon icon, const QString& caption, const QString& text, int buttons,
                   MsgButton defaultButton) override {
        return showDetailed(icon, caption, text, QString(), buttons, defaultButton);
    }
    MsgButton showDetailed(MsgIcon, const QString& caption, const QString& text, const QString& detail, int buttons,
                           MsgButton defaultButton) override {
        QString line = QStringLiteral("msg ") + oneLine(caption) + QLatin1Char('\t') + oneLine(text);
        if (!detail.isEmpty())
            line += QLatin1Char('\t') + oneLine(detail);
        say(line);
        texts << text;
        if (answers.empty())
            return defaultButton;
        const MsgButton b = answers.front();
        answers.pop_front();
        return (int(b) & buttons) ? b : defaultButton;
    }
    std::optional<QString> askText(const QString& caption, const QString& prompt, const QString&) override {
        say(QStringLiteral("msg ") + oneLine(caption) + QLatin1Char('\t') + oneLine(prompt));
        return std::nullopt;
    }
    std::deque<MsgButton> answers;
    QStringList texts; // every box's text so far
};

// Personal numbers of a family: distinct for distinct seeds, valid, and
// never a holder's number for a wife or a child.
QString numberFor(int seed, int role) { return MakePersonalNumber(QDate(1940, 1, 1).addDays(seed), 100 * role + 11); }

class Workstation {
public:
    Workstation(const QStringList& args, std::shared_ptr<PrintedMessages> box)
        : box_(std::move(box)),
          form_(LoginInfo{args[1], {}, args[2], args[3], args[5], args[4], QStringLiteral("USER1")}, LoginServices{}) {
        // As the program installs the card window over the main window's list.
        auto cursor = std::make_unique<CardListCursor>(
            form_.list(), [this] { return form_.currentRow(); }, [this](int row) { form_.setCurrentRow(row); });
        window_ = new TViewKart(nullptr, std::move(cursor), &form_);
        form_.show(); // connects and logs in
    }

    // Runs one command line; false after "quit".
    bool run(const QString& line) {
        const QStringList w = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (w.isEmpty())
            return true;
        const QString& cmd = w[0];
        const int n = w.value(1).toInt();
        QElapsedTimer timer;
        timer.start();
        auto ms = [&] { return QString::number(timer.elapsed()); };
        if (cmd == QLatin1String("register")) {
            startRegistration(n);
            say(QStringLiteral("end ready ") + edit("ebRegNum")->text());
        } else if (cmd == QLatin1String("open")) {
            say(open(n) ? QStringLiteral("end ok") : QStringLiteral("end missing"));
        } else if (cmd == QLatin1String("set")) {
            type(w.value(1).toLatin1().constData(), line.section(QLatin1Char(' '), 2));
            say(QStringLiteral("end ok"));
        } else if (cmd == QLatin1String("get")) {
            say(QStringLiteral("end value ") + edit(w.value(1).toLatin1().constData())->text());
        } else if (cmd == QLatin1String("add-child")) {
            addChild(n);
            say(QStringLiteral("end ok"));
        } else if (cmd == QLatin1String("save")) {
            QString regNum;
            say(save(&regNum) ? QStringLiteral("end saved %1 %2 %3").arg(window_->CardId).arg(regNum, ms())
                              : QStringLiteral("end failed ") + ms());
        } else if (cmd == QLatin1String("close")) {
            window_->reject();
            say(QStringLiteral("end ok"));
        } else if (cmd == QLatin1String("refresh")) {
            form_.tbRefreshClick();
            say(QStringLiteral("end ok %1 %2").arg(form_.list().rowCount()).arg(ms()));
        } else if (cmd == QLatin1String("listed")) {
            say(form_.list().rowOfRegNum(n) >= 0 ? QStringLiteral("end yes") : QStringLiteral("end no"));
        } else if (cmd == QLatin1String("state")) {
            say(QStringLiteral("end visible=%1 modified=%2 enabled=%3 connected=%4")
                    .arg(int(window_->isVisible()))
                    .arg(int(window_->Modified))
                    .arg(int(window_->isEnabled() && button("OK")->isEnabled()))
                    .arg(int(DataModule1().connected())));
        } else if (cmd == QLatin1String("burst")) {
            burst(n, w.value(2).toInt());
            say(QStringLiteral("end burst"));
        } else if (cmd == QLatin1String("answer")) {
            const QString a = w.value(1);
            box_->answers.push_back(a == QLatin1String("yes")  ? MsgButton::Yes
                                    : a == QLatin1String("no") ? MsgButton::No
                                    : a == QLatin1String("ok") ? MsgButton::Ok
                                                               : MsgButton::Cancel);
            say(QStringLiteral("end ok"));
        } else if (cmd == QLatin1String("quit")) {
            if (window_->isVisible())
                window_->reject();
            form_.tbExitClick();
            say(QStringLiteral("end bye"));
            return false;
        } else {
            say(QStringLiteral("end unknown ") + cmd);
        }
        QApplication::processEvents();
        return true;
    }

private:
    QLineEdit* edit(const char* name) { return control<QLineEdit>(name); }
    QAbstractButton* button(const char* name) { return control<QAbstractButton>(name); }
    template <typename T>
    T* control(const char* name) {
        T* w = window_->findChild<T*>(QString::fromLatin1(name));
        if (!w)
            qFatal("no control %s", name);
        return w;
    }
    void type(const char* name, const QString& text) {
        QLineEdit* e = edit(name);
        e->setText(text);
        emit e->textEdited(text);
    }
    // The member editor filled as a user fills it, and "Добави".
    void addMember(int type, const QString& name, const QString& number) {
        control<QComboBox>("PersonType")->setCurrentIndex(type);
        edit("FirstName")->setText(name);
        edit("PersonEGN")->setText(number);
        control<QComboBox>("cbSocGrupa")->setCurrentIndex(0);
        edit("PersonNotes")->clear();
        button("Add")->click();
    }

    void startRegistration(int seed) {
        // As "Регистрация" opens it; the window's own exec() is left out, as
        // the commands come from standard input.
        window_->prepare(CardMode::Register, true);
        window_->show();
        button("sbShowHide")->click();
        addMember(0, QStringLiteral("ТИТУЛЯР %1").arg(seed), numberFor(seed, 0));
        addMember(2, QStringLiteral("СЪПРУГА %1").arg(seed), numberFor(seed, 1));
        type("ebAdress", QStringLiteral("гр. Варна, ул. Морска %1").arg(seed));
    }

    bool open(int regNum) {
        const int row = form_.list().rowOfRegNum(regNum);
        if (row < 0)
            return false;
        // As a double click on the list's row opens it.
        form_.setCurrentRow(row);
        window_->prepare(CardMode::Show, true);
        window_->show();
        return true;
    }

    void addChild(int seed) {
        if (!control<QWidget>("gbFamilyMember")->isVisible())
            button("sbShowHide")->click();
        addMember(3, QStringLiteral("ДЕТЕ %1").arg(seed), numberFor(seed, 2));
    }

    // "Запис"; true when the window said that the card was saved, with the
    // number it was saved under (a registration's window proposes the next
    // one afterwards).
    bool save(QString* regNum = nullptr) {
        const QString number = edit("ebRegNum")->text();
        const qsizetype before = box_->texts.size();
        button("OK")->click();
        if (regNum)
            *regNum = number;
        const QStringList shown = box_->texts.mid(before);
        return shown.contains(QStringLiteral("Данните са регистрирани успешно!")) ||
               shown.contains(QStringLiteral("Данните са актуализирани успешно!"));
    }

    void burst(int count, int seed) {
        for (int i = 0; i < count; ++i, ++seed) {
            startRegistration(seed);
            say(QStringLiteral("saving reg %1").arg(seed));
            QString regNum;
            if (!save(&regNum)) {
                say(QStringLiteral("failed reg %1").arg(seed));
                window_->reject();
                continue;
            }
            say(QStringLiteral("saved reg %1 %2 %3").arg(window_->CardId).arg(regNum).arg(seed));
            window_->reject();
            form_.tbRefreshClick();
            if (!open(regNum.toInt())) {
                say(QStringLiteral("failed child %1").arg(seed));
                continue;
            }
            addChild(seed);
            say(QStringLiteral("saving child %1").arg(seed));
            if (save())
                say(QStringLiteral("saved child %1 %2").arg(window_->CardId).arg(seed));
            else
                say(QStringLiteral("failed child %1").arg(seed));
            window_->reject();
            form_.tbRefreshClick();
        }
    }

    std::shared_ptr<PrintedMessages> box_;
    TMainForm form_;
    TDataModule1 dataModule_; // after the main window, as the program creates them
    TViewKart* window_ = nullptr;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QTranslator translator;
    prepareApplication(app, translator);
    const QStringList args = app.arguments();
    if (args.size() != 6) {
        std::fputs("usage: pelvor-driver DATABASE DB_USER DB_PASSWORD LOGIN USER_NAME\n", stderr);
        return 2;
    }
    auto box = std::make_shared<PrintedMessages>();
    setMessages(box);
    {
        Workstation station(args, box);
        say(QStringLiteral("end started connected=%1").arg(int(DataModule1().connected())));
        std::string line;
        while (std::getline(std::cin, line))
            if (!station.run(QString::fromUtf8(line).trimmed()))
                break;
    }
    setMessages(nullptr);
    return 0;
}
