// The nomenclature editor over a real register: stepping through the lists,
// rows stored when the cursor leaves them, a duplicate number refused by the
// server, the question before a gap shifts the cards' codes, read-only use.
#include "settings/NomForm.h"

#include "data/DataModule.h"
#include "data/NomTable.h"
#include "support/TestSupport.h"

#include <QPushButton>
#include <QTableView>
#include <QtTest>

#include <memory>

using namespace pelvor;

// Each test function gets a fresh register and data module from init(), and cleanup() destroys the
// editor before the data module it was built over.
class NomFormTest : public QObject {
    Q_OBJECT

    fb::ConnectParams db;
    std::unique_ptr<TDataModule1> dm;
    std::unique_ptr<TNomForm> editor;

    // The table is looked up by its object name on every call, so the helpers keep working after
    // the editor rebuilds its view.
    QTableView* grid() { return test::control<QTableView>(*editor, "NomGrid"); }
    // The editor shows the entry number in column 0 plus the column of the current list, so the
    // first list gives {0, 1} and list k shows column k.
    QList<int> shownColumns() {
        QList<int> out;
        for (int c = 0; c < grid()->model()->columnCount(); ++c)
            if (!grid()->isColumnHidden(c))
                out << c;
        return out;
    }
    // A value as another workstation reads it.
    QString stored(const QString& column, int n) {
        // A second module with its own connection and transaction reads only what dm has
        // committed, so a value still pending in the editor reads as before.
        TDataModule1 other;
        other.connect(db);
        return fb::scalar(other.Transaction(), QStringLiteral("select %1 from NOM where N = ?").arg(column),
                          {fb::val(n)})
            .toString()
            .trimmed();
    }
    // The current index is set first so the cursor stands on the edited row, as it would while
    // typing; setData then writes through the model without a delegate.
    void edit(int row, int column, const QString& text) {
        grid()->setCurrentIndex(grid()->model()->index(row, column));
        grid()->model()->setData(grid()->model()->index(row, column), text, Qt::EditRole);
    }
    // The column is kept and only the row changes, since leaving a row is what stores it; the
    // one-millisecond wait lets queued reactions run before the checks.
    void leave(int toRow) {
        grid()->setCurrentIndex(grid()->model()->index(toRow, editor->currentColumn()));
        QTest::qWait(1);
    }

private slots:
    // QtTest runs init() before each test function, so every test starts from an unchanged
    // register.
    void init() {
        db = test::freshRegister(QStringLiteral("nomform"));
        dm = std::make_unique<TDataModule1>();
        dm->connect(db);
        editor = std::make_unique<TNomForm>(*dm);
    }
    void cleanup() {
        editor.reset();
        dm.reset();
    }

    // With rights level 1 the editor starts on its first list; three steps forward reach the
    // fourth list, and seven reach the eighth list, which shows column 7.
    void stepsThroughTheLists() {
        QVERIFY(editor->FormShow(1));
        QCOMPARE(editor->windowTitle(), QStringLiteral("Номенклатури"));
        QCOMPARE(shownColumns(), (QList<int>{0, 1}));
        QCOMPARE(grid()->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Група"));
        for (int i = 0; i < 3; ++i)
            editor->bNextClick();
        QCOMPARE(grid()->model()->headerData(shownColumns()[1], Qt::Horizontal).toString(),
                 QStringLiteral("Социална Група"));
        QVERIFY(editor->FormShow(1)); // reopened: "Група" again
        QCOMPARE(shownColumns(), (QList<int>{0, 1}));
        for (int i = 0; i < 7; ++i)
            editor->bNextClick();
        QCOMPARE(shownColumns(), (QList<int>{0, 7}));
        editor->bPrevClick();
        QCOMPARE(shownColumns(), (QList<int>{0, 6}));
    }

    // Two steps forward reach the third list, whose values are in column 3; rows are indexed by
    // entry number here, so row 4 holds entry 4.
    void rowsStoredWhenLeft() {
        test::MessageScript script;
        QVERIFY(editor->FormShow(1));
        editor->show();
        for (int i = 0; i < 2; ++i)
            editor->bNextClick(); // "Състояние"
        edit(2, 3, QStringLiteral("временно спрян до проверка"));
        leave(3);
        QCOMPARE(editor->table().isDirty(2), false);
        // A duplicate number: the server's message, the row kept in edit.
        edit(4, 0, QStringLiteral("3"));
        leave(5);
        QCOMPARE(script->shown.size(), size_t(1));
        QVERIFY2(script->shown[0].text.contains(QStringLiteral("PRIMARY")) ||
                     script->shown[0].text.contains(QStringLiteral("unique"), Qt::CaseInsensitive),
                 qPrintable(script->shown[0].text));
        // The refused row keeps the cursor, so the clerk can correct it in place.
        QCOMPARE(grid()->currentIndex().row(), 4);
        QVERIFY(editor->table().isDirty(4));
        edit(4, 0, QStringLiteral("4"));
        // An empty new row is dropped; a filled one stored.
        const int rows = grid()->model()->rowCount();
        // Leaving a new row with nothing typed in it must not add a row to the list.
        editor->appendRow();
        leave(0);
        QCOMPARE(grid()->model()->rowCount(), rows);
        editor->appendRow();
        edit(rows, 0, QStringLiteral("12"));
        edit(rows, 3, QStringLiteral("пренасочен"));
        // Closing stores the row in edit and commits it for everyone.
        editor->SpeedButton3Click();
        QCOMPARE(stored(QStringLiteral("STATUS"), 2), QStringLiteral("временно спрян до проверка"));
        QCOMPARE(stored(QStringLiteral("STATUS"), 12), QStringLiteral("пренасочен"));
        QCOMPARE(script->shown.size(), size_t(1));
    }

    // Three cards use state 5, after the entry about to be cleared, and one card uses state 1,
    // before it.
    void aGapAsksFirst() {
        auto& tx = dm->Transaction();
        for (int i = 0; i < 3; ++i)
            test::addCard(tx, 50 + i, {{"STATUS", 5}}); // codes after the entry cleared
        test::addCard(tx, 60, {{"STATUS", 1}});
        dm->commit();
        test::MessageScript script;
        QVERIFY(editor->FormShow(1));
        editor->show();
        editor->bNextClick();
        editor->bNextClick();
        edit(2, 3, QString()); // a state between filled ones
        // The answer is queued before the row is left, because the question appears while the
        // cursor moves.
        script->answer(MsgButton::No);
        leave(3);
        QCOMPARE(script->shown.size(), size_t(1));
        // " 3 " is the count of cards with state 5; card 60, with state 1, stands before the
        // cleared entry and is not counted.
        QVERIFY2(script->shown[0].text.contains(QStringLiteral(" 3 ")), qPrintable(script->shown[0].text));
        // Answering No keeps the cursor on the row and writes nothing to the register.
        QCOMPARE(grid()->currentIndex().row(), 2);
        QVERIFY(!stored(QStringLiteral("STATUS"), 2).isEmpty());
        script->answer(MsgButton::Yes);
        leave(3);
        QCOMPARE(editor->table().isDirty(2), false);
    }

    // Level 3 stops every change: cells are not editable, setData fails and appendRow adds no row.
    void readOnlyBelowTheRightToChangeCards() {
        QVERIFY(editor->FormShow(3));
        const QModelIndex cell = grid()->model()->index(1, 1);
        QVERIFY(!(grid()->model()->flags(cell) & Qt::ItemIsEditable));
        QVERIFY(!grid()->model()->setData(cell, QStringLiteral("x"), Qt::EditRole));
        const int rows = grid()->model()->rowCount();
        editor->appendRow();
        QCOMPARE(grid()->model()->rowCount(), rows);
    }
};

QTEST_MAIN(NomFormTest)
#include "NomFormTest.moc"
