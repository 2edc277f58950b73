// The Qt message box offscreen: a question whose buttons carry texts of their own.
#include "platform/QtMessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace pelvor;

namespace {

// Runs `act` on the message box once it shows.
void whenBoxShows(std::function<void(QMessageBox*)> act) {
    // Polls every 10 ms because choose blocks inside the box's own event loop; only a timer
    // started beforehand can reach the box.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        // Until the box is up, the active modal widget is null or not a message box, so this tick
        // does nothing and the next one tries again.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        // Stopped before act runs, so the box is handled only once; deleteLater lets the timer
        // outlive the timeout call it is still inside.
        timer->stop();
        timer->deleteLater();
        act(box);
    });
    timer->start();
}

} // namespace

class QtMessageBoxTest : public QObject {
    Q_OBJECT

private slots:
    // Each row names a button by its text and the MsgButton it must map back to. An empty text
    // presses Escape instead, which must answer Cancel.
    void aChoiceReadsAsItsTextsAndAnswersTheButtonPressed_data() {
        QTest::addColumn<QString>("press"); // the text of the button pressed; empty: Escape
        QTest::addColumn<int>("answer");
        QTest::newRow("first") << QStringLiteral("Презареждане") << int(MsgButton::Yes);
        QTest::newRow("second") << QStringLiteral("Запис върху тях") << int(MsgButton::No);
        QTest::newRow("third") << QStringLiteral("Отказ") << int(MsgButton::Cancel);
        QTest::newRow("escape") << QString() << int(MsgButton::Cancel);
    }
    void aChoiceReadsAsItsTextsAndAnswersTheButtonPressed() {
        QFETCH(QString, press);
        QFETCH(int, answer);
        QStringList shown;
        QString byDefault;
        whenBoxShows([&](QMessageBox* box) {
            for (QAbstractButton* b : box->buttons())
                shown << b->text();
            // Read inside the callback, while the box is still up.
            byDefault = box->defaultButton() ? box->defaultButton()->text() : QString();
            if (press.isEmpty()) {
                QTest::keyClick(box, Qt::Key_Escape);
                return;
            }
            // Buttons are found by their text because the box shows the caller's texts, not the
            // standard ones.
            for (QAbstractButton* b : box->buttons())
                if (b->text() == press)
                    b->click();
        });
        const MsgButton got = QtMessageBox().choose(MsgIcon::Question, QStringLiteral("Запитване"),
                                                    QStringLiteral("Какво да се направи?"),
                                                    {{MsgButton::Yes, QStringLiteral("Презареждане")},
                                                     {MsgButton::No, QStringLiteral("Запис върху тях")},
                                                     {MsgButton::Cancel, QStringLiteral("Отказ")}},
                                                    MsgButton::Cancel);
        QCOMPARE(int(got), answer);
        // Sorted, so the check ignores the order in which the box lays out its buttons.
        shown.sort();
        QCOMPARE(shown, (QStringList{QStringLiteral("Запис върху тях"), QStringLiteral("Отказ"),
                                     QStringLiteral("Презареждане")}));
        // The default button carries Cancel's text, so the default passed to choose survives the
        // renaming.
        QCOMPARE(byDefault, QStringLiteral("Отказ"));
    }
};

// Creates the QApplication the box needs and runs each slot once per data row.
QTEST_MAIN(QtMessageBoxTest)
#include "QtMessageBoxTest.moc"
