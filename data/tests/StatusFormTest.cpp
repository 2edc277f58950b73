// The progress window: its look, its place over the main window and how
// often a long run repaints it.
#include "data/StatusForm.h"

#include <QLabel>
#include <QProgressBar>
#include <QtTest>

using namespace pelvor;

class StatusFormTest : public QObject {
    Q_OBJECT
private slots:
    void showsCentredAndRepaintsOnlyWhenTheBarMoves() {
        QWidget owner;
        owner.setGeometry(100, 80, 900, 600);
        owner.show();
        // The form registers itself as the one StatusForm() returns, and stays hidden until a run
        // starts.
        TStatusForm form(&owner);
        QCOMPARE(StatusForm(), &form);
        QVERIFY(form.isHidden());
        QVERIFY(form.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(form.findChild<QLabel*>(QStringLiteral("Label1"))->text(), QStringLiteral("Моля изчакайте .."));
        auto* bar = form.findChild<QProgressBar*>(QStringLiteral("pbBar"));
        QCOMPARE(bar->maximum(), 100);
        QVERIFY(!bar->isTextVisible());

        const struct {
            const char* caption;
            int width;
        } runs[] = {{"Попълване на данните", 140}, {"Попълване на данните от класирането", 215}};
        for (const auto& run : runs) {
            const QString caption = QString::fromUtf8(run.caption);
            {
                // A ProgressSteps shows the form, centred over the owner's frame, for as long as
                // it is in scope, and hides it when destroyed. The total here is 100000 steps.
                ProgressSteps steps(&form, caption, run.width, 100000);
                QVERIFY(form.isVisible());
                auto* line = form.findChild<QLabel*>(QStringLiteral("L"));
                QCOMPARE(line->text(), caption);
                QVERIFY(form.width() >= run.width);
                QVERIFY(line->fontMetrics().horizontalAdvance(caption) <= line->contentsRect().width());
                QCOMPARE(form.height(), 65);
                QCOMPARE(form.geometry().center(), owner.frameGeometry().center());
                // Over 100000 steps the bar moves through 100 whole percents. Repainting only on a
                // move means between 99 and 100 repaints, ending at position 100.
                for (qint64 k = 1; k <= 100000; ++k)
                    steps.step(k);
                QVERIFY(form.repaints() <= 100);
                QVERIFY(form.repaints() >= 99);
                QCOMPARE(form.position(), 100);
            }
            QVERIFY(form.isHidden());
        }
    }
};

QTEST_MAIN(StatusFormTest)
#include "StatusFormTest.moc"
