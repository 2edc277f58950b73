// The order of the ranking criteria on its own, and the ranking window
// driven offscreen on a 1366×768 workstation screen: the moves, the clause
// they give, what the window shows on opening and how it closes.
#include "ranking/KlasForm.h"
#include "ranking/RankingOrder.h"

#include "support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

using namespace pelvor;

namespace {

// The default clause is written out in full, so the tests check the real text and not one derived
// from the code under test.
const QString kDefaultClause = QStringLiteral("order by GRUPA,POINTS DESC,REGDATE,KIDS DESC,ONLY_PARENT DESC,"
                                              "N_INVALIDS DESC,YOUNG_FAMILY DESC,HARD_LIFE DESC,KIDS_AGE DESC");

// The clause with the default expressions rearranged: `order` lists their
// default positions in the order wanted.
QString clauseOf(std::initializer_list<int> order) {
    // Example: {0, 1, 3, 2, 4, …} swaps the application date with the number of children, which is
    // what one move up from row 3 gives.
    QStringList expressions;
    for (int position : order)
        expressions << RankingOrder::defaults().at(size_t(position)).expression;
    return RankingOrder::orderClause(expressions);
}

} // namespace

class KlasFormTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TKlasForm> dialog;

    template <typename T>
    T* child(const char* name) {
        return test::control<T>(*dialog, name);
    }
    QTreeWidget* list() { return child<QTreeWidget>("ClassList"); }
    bool open() {
        dialog->show();
        return QTest::qWaitForWindowActive(dialog.get());
    }
    int selectedRow() {
        const QList<QTreeWidgetItem*> selected = list()->selectedItems();
        // -1 both for no selection and for more than one selected row, matching the -1 that
        // RankingOrder's moves take for no selection.
        return selected.size() == 1 ? list()->indexOfTopLevelItem(selected.first()) : -1;
    }
    // The middle of the row's rectangle, in viewport coordinates, which is where the mouse clicks
    // below land.
    QPoint rowCentre(int row) { return list()->visualItemRect(list()->topLevelItem(row)).center(); }

    // A start row (-1: the clerk took the selection away), the arrows
    // pressed ('u' up, 'd' down), where the criterion ends and the clause.
    static void movesTable() {
        // orderMoves and arrowClicks share this table, so the model alone and the window are held
        // to the same positions and clauses.
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("presses");
        QTest::addColumn<int>("end");
        QTest::addColumn<QString>("clause");

        QTest::newRow("first movable up stays") << 2 << "u" << 2 << kDefaultClause;
        QTest::newRow("last down stays") << 8 << "d" << 8 << kDefaultClause;
        QTest::newRow("no selection up") << -1 << "u" << -1 << kDefaultClause;
        QTest::newRow("no selection down") << -1 << "d" << -1 << kDefaultClause;
        // "ud" on a fixed row: neither press applies, so the row and the clause stay as they were.
        QTest::newRow("group stays") << 0 << "ud" << 0 << kDefaultClause;
        QTest::newRow("points stay") << 1 << "ud" << 1 << kDefaultClause;
        QTest::newRow("children up once") << 3 << "u" << 2 << clauseOf({0, 1, 3, 2, 4, 5, 6, 7, 8});
        // The first press reaches position 2; the next two are refused at the edge of the movable
        // block.
        QTest::newRow("children up stops at the block") << 3 << "uuu" << 2 << clauseOf({0, 1, 3, 2, 4, 5, 6, 7, 8});
        QTest::newRow("hard life down once") << 7 << "d" << 8 << clauseOf({0, 1, 2, 3, 4, 5, 6, 8, 7});
        // Eight presses from position 2: six reach position 8 and the last two are refused. Each
        // criterion in between moves up one place.
        QTest::newRow("application date to the bottom")
            << 2 << "dddddddd" << 8 << clauseOf({0, 1, 3, 4, 5, 6, 7, 8, 2});
        QTest::newRow("children's age to the top") << 8 << "uuuuuuuu" << 2 << clauseOf({0, 1, 8, 2, 3, 4, 5, 6, 7});
        QTest::newRow("down and back") << 5 << "du" << 5 << kDefaultClause;
        // 5 to 6 to 7 and back to 6: invalids and young family end swapped, and hard life is back
        // at 7.
        QTest::newRow("invalids down twice then up") << 5 << "ddu" << 6 << clauseOf({0, 1, 2, 3, 4, 6, 5, 7, 8});
    }

public:
    // Before the application starts: the workstations' screen, 1366×768
    // less a panel of 28 pixels, with no frames drawn around the windows.
    static void initMain() {
        // Only the offscreen platform gets a configured screen; on any other platform the settings
        // are left alone.
        if (qgetenv("QT_QPA_PLATFORM") != "offscreen")
            return;
        const QString config = test::testDir() + QStringLiteral("/klas-screen.json");
        QFile file(config);
        // The height of 740 is 768 less the 28-pixel panel. Frame margins are turned off, so the
        // frame checked in fitsTheScreenWithNothingCut has no borders.
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(R"({"windowFrameMargins": false, "screens": [{"name": "desk", "x": 0, "y": 0,
                "width": 1366, "height": 740, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})") < 0)
            qFatal("cannot write %s", qPrintable(config));
        file.close();
        // initMain runs before the application object is built, so this platform string is the one
        // the application starts with.
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
    }

private slots:
    // A fresh dialog for each test function and each data row, so no move carries over from one to
    // the next.
    void init() { dialog = std::make_unique<TKlasForm>(); }
    void cleanup() { dialog.reset(); }

    void defaultOrder() {
        const RankingOrder order;
        QCOMPARE(order.orderClause(), kDefaultClause);
        const QStringList texts = {
            QStringLiteral(" - Група"),
            QStringLiteral(" - Особенности (подгрупа/точки)"),
            QStringLiteral(" - дата на заявление"),
            QStringLiteral(" - брой деца до 18 г."),
            QStringLiteral(" - дали е самотен родител"),
            QStringLiteral(" - инвалиди в семейството"),
            QStringLiteral(" - дали е младо семейство"),
            QStringLiteral(" - дали сем. живее в тежки жилищни условия"),
            QStringLiteral(" - ср. възраст на децата до 18 г."),
        };
        for (int i = 0; i < RankingOrder::kCount; ++i)
            QCOMPARE(order.at(i).text, texts.at(i));
    }

    void orderMoves_data() { movesTable(); }
    void orderMoves() {
        QFETCH(int, start);
        QFETCH(QString, presses);
        QFETCH(int, end);
        QFETCH(QString, clause);
        RankingOrder order;
        int position = start;
        for (QChar press : presses)
            position = press == QLatin1Char('u') ? order.moveUp(position) : order.moveDown(position);
        QCOMPARE(position, end);
        QCOMPARE(order.orderClause(), clause);
        // With no start row there is no criterion to follow, so only the position and the clause
        // are checked.
        if (start >= 0)
            QCOMPARE(order.at(end).text, RankingOrder::defaults().at(size_t(start)).text);
    }

    void opening() {
        QVERIFY(open());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Класиране"));
        QCOMPARE(child<QLabel>("KlasInfo")->text().split(QLatin1Char('\n')),
                 QStringList({QStringLiteral("В класирането участват семейства, които притежават група и имат "),
                              QStringLiteral("състояние \"вписан в картотеката\"."),
                              QStringLiteral("То се сортира по следните критерии в следната последователност:")}));

        QTreeWidget* l = list();
        QVERIFY(l->isHeaderHidden());
        QVERIFY(!l->rootIsDecorated());
        QVERIFY(l->isColumnHidden(1));
        QCOMPARE(l->topLevelItemCount(), RankingOrder::kCount);
        for (int row = 0; row < RankingOrder::kCount; ++row)
            QCOMPARE(l->topLevelItem(row)->text(0), RankingOrder::defaults().at(size_t(row)).text);
        // Row 2, the first movable criterion, starts selected, and the list holds the focus.
        QCOMPARE(selectedRow(), 2);
        QVERIFY(l->hasFocus());
        QCOMPARE(dialog->orderClause(), kDefaultClause);

        auto* refresh = child<QCheckBox>("cbRefreshInfo");
        QCOMPARE(refresh->text(), QStringLiteral("Опресняване на базата данни съгласно днешна дата"));
        QVERIFY(refresh->isChecked());
        // The refresh box is ticked and disabled, so the clerk sees the refresh but cannot turn it
        // off.
        QVERIFY(!refresh->isEnabled());
        QCOMPARE(child<QPushButton>("bOK")->text(), QStringLiteral("Класиране >>"));
        QVERIFY(child<QPushButton>("bOK")->isDefault());
        QCOMPARE(child<QPushButton>("bCancel")->text(), QStringLiteral("Отказ"));
        for (const char* name : {"sbUp", "sbDown"}) {
            auto* arrow = child<QToolButton>(name);
            QVERIFY2(arrow->autoRaise() && !arrow->icon().isNull() && !arrow->toolTip().isEmpty(), name);
        }
    }

    void arrowClicks_data() { movesTable(); }
    void arrowClicks() {
        QFETCH(int, start);
        QFETCH(QString, presses);
        QFETCH(int, end);
        QFETCH(QString, clause);
        QVERIFY(open());
        QTreeWidget* l = list();
        if (start >= 0) {
            QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, rowCentre(start));
        } else {
            // Ctrl and a click on the selected row: nothing stays selected.
            QTest::mouseClick(l->viewport(), Qt::LeftButton, Qt::ControlModifier, rowCentre(selectedRow()));
        }
        // Confirms that the setup click took effect before any arrow is pressed, so a later
        // failure lies with the arrows.
        QCOMPARE(selectedRow(), start);
        for (QChar press : presses)
            QTest::mouseClick(child<QToolButton>(press == QLatin1Char('u') ? "sbUp" : "sbDown"), Qt::LeftButton);

        QCOMPARE(selectedRow(), end);
        QCOMPARE(dialog->orderClause(), clause);
        // The arrows leave the list with the focus and its row marked.
        QVERIFY(l->hasFocus());
        if (start >= 0)
            QCOMPARE(l->currentItem()->text(0), RankingOrder::defaults().at(size_t(start)).text);
        // Each row shows the criterion it sorts by.
        for (int row = 0; row < RankingOrder::kCount; ++row) {
            const QTreeWidgetItem* item = l->topLevelItem(row);
            bool paired = false;
            // Column 1 is hidden and holds the expression. Each row's text and expression must
            // match one default pair, so a move that carried the text without its expression fails
            // here.
            for (const RankingCriterion& c : RankingOrder::defaults())
                paired = paired || (c.text == item->text(0) && c.expression == item->text(1));
            QVERIFY2(paired, qPrintable(item->text(0)));
        }
    }

    void selectionMarkedWithoutFocus() {
        // A desktop whose lists grey out the selection of an unfocused window.
        const QPalette desktop = QApplication::palette();
        QPalette grey = desktop;
        // The active and inactive highlight colours differ, so the check below fails if the list
        // keeps the inactive grey.
        grey.setColor(QPalette::Active, QPalette::Highlight, Qt::darkBlue);
        grey.setColor(QPalette::Active, QPalette::HighlightedText, Qt::white);
        grey.setColor(QPalette::Inactive, QPalette::Highlight, Qt::lightGray);
        grey.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::black);
        QApplication::setPalette(grey);
        // The dialog is built while the grey palette is in force. The application palette is
        // restored at once, so later tests see the desktop one.
        dialog = std::make_unique<TKlasForm>();
        QApplication::setPalette(desktop);

        QVERIFY(open());
        // Moving the focus to the cancel button leaves the list unfocused inside the active
        // window, so its inactive colours are the ones in use.
        child<QPushButton>("bCancel")->setFocus();
        QVERIFY(!list()->hasFocus());
        const QPalette p = list()->palette();
        // The list's inactive colours equal the active ones, so its selection stays marked after
        // the focus moves away.
        QCOMPARE(p.color(QPalette::Inactive, QPalette::Highlight), QColor(Qt::darkBlue));
        QCOMPARE(p.color(QPalette::Inactive, QPalette::HighlightedText), QColor(Qt::white));
    }

    void closing_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("result");
        QTest::newRow("Класиране >>") << "bOK" << int(QDialog::Accepted);
        QTest::newRow("Отказ") << "bCancel" << int(QDialog::Rejected);
        QTest::newRow("Enter in the list") << "enter" << int(QDialog::Accepted);
        QTest::newRow("Escape") << "escape" << int(QDialog::Rejected);
    }
    void closing() {
        QFETCH(QString, how);
        QFETCH(int, result);
        QVERIFY(open());
        // -1 is neither Accepted nor Rejected, so the result compared below can only come from
        // this close.
        dialog->setResult(-1);
        // Return and Escape are sent to the list, where the focus starts on opening.
        if (how == QLatin1String("enter"))
            QTest::keyClick(list(), Qt::Key_Return);
        else if (how == QLatin1String("escape"))
            QTest::keyClick(list(), Qt::Key_Escape);
        else
            QTest::mouseClick(child<QPushButton>(qPrintable(how)), Qt::LeftButton);
        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), result);
    }

    void reopeningStartsFromTheDefault() {
        QVERIFY(open());
        // Moving row 6 up changes the order. Accepting closes the dialog, and the second open must
        // show the defaults again.
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, rowCentre(6));
        QTest::mouseClick(child<QToolButton>("sbUp"), Qt::LeftButton);
        QVERIFY(dialog->orderClause() != kDefaultClause);
        QTest::mouseClick(child<QPushButton>("bOK"), Qt::LeftButton);
        QVERIFY(open());
        QCOMPARE(dialog->orderClause(), kDefaultClause);
        QCOMPARE(selectedRow(), 2);
        QVERIFY(list()->hasFocus());
    }

    void fitsTheScreenWithNothingCut() {
        QVERIFY(open());
        const QRect desk = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(desk, QRect(0, 0, 1366, 740));
        // Equal minimum and maximum sizes mean the dialog cannot be resized.
        QCOMPARE(dialog->minimumSize(), dialog->maximumSize());
        const QRect frame = dialog->frameGeometry();
        QVERIFY(desk.contains(frame));
        // The 2-pixel slack allows for rounding when the dialog is centred.
        QVERIFY2((frame.center() - desk.center()).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("%1,%2").arg(frame.x()).arg(frame.y())));

        // Every control within the window at no less than it asks for.
        for (QWidget* w : dialog->findChildren<QWidget*>()) {
            // Only visible, named, direct children are checked, so inner widgets such as the
            // list's viewport are skipped.
            if (!w->isVisible() || w->objectName().isEmpty() || w->parentWidget() != dialog.get())
                continue;
            const QRect r(w->mapTo(dialog.get(), QPoint(0, 0)), w->size());
            QVERIFY2(dialog->rect().contains(r), qPrintable(w->objectName()));
            QVERIFY2(w->width() >= w->minimumSizeHint().width(), qPrintable(w->objectName()));
        }
        auto* info = child<QLabel>("KlasInfo");
        // The label's text is measured with its line breaks, and the contents rectangle must hold
        // it whole in both directions.
        const QSize text = info->fontMetrics().size(0, info->text());
        QVERIFY(info->contentsRect().width() >= text.width());
        QVERIFY(info->contentsRect().height() >= text.height());

        // All nine rows, each text whole, with nothing to scroll.
        QTreeWidget* l = list();
        // Scroll ranges of 0 mean every row and the whole column fit with nothing to scroll.
        QCOMPARE(l->horizontalScrollBar()->maximum(), 0);
        QCOMPARE(l->verticalScrollBar()->maximum(), 0);
        QVERIFY(l->columnWidth(0) <= l->viewport()->width());
        // Room for the focus frame on both sides of the cell text, one pixel more on each side: a
        // metric of 1 gives 4 pixels.
        const int margin = 2 * (l->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, l) + 1);
        for (int row = 0; row < RankingOrder::kCount; ++row) {
            const QTreeWidgetItem* item = l->topLevelItem(row);
            const QRect cell = l->visualItemRect(item);
            const QString shown = item->text(0);
            QVERIFY2(l->viewport()->rect().contains(cell), qPrintable(shown));
            // Column 0 must hold each criterion's full text plus that room, so no text is elided.
            QVERIFY2(l->columnWidth(0) >= l->fontMetrics().horizontalAdvance(shown) + margin, qPrintable(shown));
        }
    }
};

QTEST_MAIN(KlasFormTest)
#include "KlasFormTest.moc"
