// The history window over a small log in a real register: its columns, the
// 150-character cut, the whole text in the viewer on a double click on the
// text and nothing elsewhere; the viewer's lines; the log fetched in parts.
#include "data/DataModule.h"
#include "data/LogForm.h"
#include "data/LogList.h"
#include "settings/MemoForm.h"
#include "support/TestSupport.h"

#include <QHeaderView>
#include <QPlainTextEdit>
#include <QTableView>
#include <QtTest>

#include <memory>

using namespace pelvor;

class HistoryTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TDataModule1> dm;

    void log(const QString& text) { dm->WriteLog(1, QStringLiteral("RGS_CARD"), text); }

private slots:
    void init() {
        dm = std::make_unique<TDataModule1>();
        dm->connect(test::freshRegister(QStringLiteral("history")));
        dm->user.name = QStringLiteral("Мария Иванова");
        dm->user.number = QStringLiteral("1");
    }
    void cleanup() { dm.reset(); }

    void listsTheLogAndShowsAnEntryWhole() {
        const QString longText = QStringLiteral("Промяна на група от 1 на 2 на картон с номер : 17\r\n") +
                                 QString(200, QChar(0x0416)) + QStringLiteral("\r\nкрай");
        log(QStringLiteral("Влизане на потребител с име Мария Иванова"));
        log(longText);
        TLogF window;
        QStringList shown;
        window.showText = [&](const QString& text) { shown << text; };
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.windowTitle(), QStringLiteral("История на действията"));
        QCOMPARE(window.size(), QSize(696, 480));
        auto* grid = test::control<QTableView>(window, "DBGrid1");
        QStringList titles;
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            titles << grid->model()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(titles, (QStringList{"Потребител", "Извършено действие", "Час/Дата на клиента", "Час/Дата на Сървъра"}));
        // At least the widths of the design, and the whole title shown.
        const int least[] = {0, 148, 114, 119};
        for (int c = 0; c < 4; ++c) {
            QVERIFY(grid->columnWidth(c) >= least[c]);
            QVERIFY(grid->columnWidth(c) >= grid->horizontalHeader()->sectionSizeHint(c));
        }
        // Oldest first, this workstation's uncommitted entries included.
        QCOMPARE(grid->model()->rowCount(), 2);
        QCOMPARE(grid->model()->index(0, 0).data().toString(), QStringLiteral("Мария Иванова"));
        const QString cut = grid->model()->index(1, 1).data().toString();
        QCOMPARE(cut, longText.left(150));

        // A double click on another column shows nothing; on the text, the whole text.
        grid->setCurrentIndex(grid->model()->index(1, 0));
        window.DBGrid1DblClick();
        QVERIFY(shown.isEmpty());
        grid->setCurrentIndex(grid->model()->index(1, 1));
        window.DBGrid1DblClick();
        QCOMPARE(shown, QStringList{longText});

        // The viewer: one line per line break; what is typed is gone next time.
        TfrmuMemo viewer;
        viewer.setText(longText);
        QCOMPARE(viewer.ml()->document()->blockCount(), 3);
        QCOMPARE(viewer.windowTitle(), QString());
        QVERIFY(viewer.size().width() <= 240);
        viewer.ml()->appendPlainText(QStringLiteral("typed"));
        TfrmuMemo again;
        again.setText(longText);
        QVERIFY(!again.ml()->toPlainText().contains(QStringLiteral("typed")));
    }

    void emptyLogAndALongOne() {
        {
            TLogF window;
            int shown = 0;
            window.showText = [&](const QString&) { ++shown; };
            QCOMPARE(window.log().rowCount(), 0);
            window.DBGrid1DblClick();
            QCOMPARE(shown, 0);
        }
        // Fetched a thousand at a time as the list is scrolled.
        for (int i = 0; i < 2500; ++i)
            log(QStringLiteral("запис %1").arg(i));
        TLogF window;
        LogListModel& model = window.log();
        QCOMPARE(model.rowCount(), LogListModel::kBatch);
        QVERIFY(model.canFetchMore({}));
        model.fetchMore({});
        model.fetchMore({});
        QCOMPARE(model.rowCount(), 2500);
        QVERIFY(!model.canFetchMore({}));
        QCOMPARE(model.index(2499, 1).data().toString(), QStringLiteral("запис 2499"));
        QCOMPARE(model.fullText(1234), QStringLiteral("запис 1234"));
    }

    void aTextLongerThanAVarcharHolds() {
        // Past the varchar the texts are cut from: the list goes on from the
        // same entry, each entry once, in order.
        QString huge;
        for (int i = 0; huge.size() <= LogListModel::kVarcharBytes; ++i)
            huge += QStringLiteral("ред %1 от промяната на картона; ").arg(i);
        for (int i = 0; i < 1500; ++i)
            log(i == 1200 ? huge : QStringLiteral("запис %1").arg(i));
        TLogF window;
        LogListModel& model = window.log();
        QCOMPARE(model.rowCount(), LogListModel::kBatch);
        model.fetchMore({});
        QCOMPARE(model.rowCount(), 1500);
        QCOMPARE(model.index(999, 1).data().toString(), QStringLiteral("запис 999"));
        QCOMPARE(model.index(1199, 1).data().toString(), QStringLiteral("запис 1199"));
        QCOMPARE(model.index(1200, 1).data().toString(), huge.left(LogListModel::kShownChars));
        QCOMPARE(model.index(1201, 1).data().toString(), QStringLiteral("запис 1201"));
        QCOMPARE(model.index(1499, 1).data().toString(), QStringLiteral("запис 1499"));
        QCOMPARE(model.fullText(1200), huge);
    }
};

QTEST_MAIN(HistoryTest)
#include "HistoryTest.moc"
