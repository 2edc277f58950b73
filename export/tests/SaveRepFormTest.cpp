// The export dialog driven offscreen over a small grid: the column list it
// fills, the ticks and the reordering, the three kinds of file read back,
// the messages and the cancel rules, and the saved views.
#include "WriterTestSupport.h"
#include "export/SaveRepForm.h"
#include "export/SavedViews.h"
#include "platform/GridRoles.h"
#include "platform/IniFile.h"
#include "platform/Opener.h"
#include "support/TestSupport.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace pelvor;
using namespace pelvor::test;

namespace {

// A model answering the grid roles: the row number coloured apart, a
// floating-point column, and a hidden one.
class GridModel : public QStandardItemModel {
public:
    using QStandardItemModel::QStandardItemModel;
    // Column 0's header answers a colour. Every column says whether it is floating-point, and only
    // section 3 is. Anything else falls through to the standard header data.
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (o == Qt::Horizontal && role == ColumnColourRole && section == 0)
            return QColor(Qt::yellow);
        if (o == Qt::Horizontal && role == FloatingColumnRole)
            return section == 3;
        return QStandardItemModel::headerData(section, o, role);
    }
};

// The first caption starts with blanks, which the saved-view test checks survive a round trip.
// Column 2 is hidden in init().
const QStringList kTitles{"  №", "Име", "Скрита", "Точки", "Адрес"};
const std::vector<QStringList> kRows{
    {"1", "Иван Петров", "x", "12.5", "ул. Липа 1"},
    {"2", "Мария Иванова", "y", "7", "ул. Дъб 2"},
    {"3", "Петър Стоянов", "z", "0", "ул. Бор 3"},
};

} // namespace

// Each slot gets a fresh folder named after the test and a five-column grid with the third column
// hidden. It also gets an open handler that records each path in opened.
class SaveRepFormTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> window;
    QTableView* grid = nullptr;
    GridModel* model = nullptr;
    std::unique_ptr<TfrmSaveRep> dialog;
    QString folder;
    QStringList opened;

    template <typename T>
    T* child(const char* name) {
        return test::control<T>(*dialog, name);
    }
    // The dialog's checklist of columns, in its on-screen order.
    QListWidget* clb() { return child<QListWidget>("CLB"); }
    QStringList items() {
        QStringList out;
        for (int i = 0; i < clb()->count(); ++i)
            out << clb()->item(i)->text();
        return out;
    }
    QList<bool> ticks() {
        QList<bool> out;
        for (int i = 0; i < clb()->count(); ++i)
            out << (clb()->item(i)->checkState() == Qt::Checked);
        return out;
    }
    // Ticks exactly the items whose caption is listed and unticks the rest, so an empty list
    // unticks all.
    void tickOnly(const QStringList& captions) {
        for (int i = 0; i < clb()->count(); ++i)
            clb()->item(i)->setCheckState(captions.contains(clb()->item(i)->text()) ? Qt::Checked : Qt::Unchecked);
    }
    // A fresh dialog over the grid, shown as the program shows it.
    void openDialog(const QString& totals = QString()) {
        dialog = std::make_unique<TfrmSaveRep>(window.get());
        dialog->FillFromGrid(grid, QStringLiteral("Списък на картотеката - 12.12.2026"), totals);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    }
    // Replaces the file dialog: the next Save gets this path. An empty path acts as a cancelled
    // file dialog.
    void chooseFile(const QString& path) {
        dialog->chooseFile = [path](const SaveFileRequest&) { return path; };
    }
    QString file(const QString& name) { return folder + QLatin1Char('/') + name; }

private slots:
    void init() {
        // The folder is named after the running slot, so one test's files never meet another's.
        folder = testDir() + QStringLiteral("/saverep-") + QString::fromLatin1(QTest::currentTestFunction());
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        SaveRepIniFile() = file(QStringLiteral("views.ini"));
        SaveRepUser() = QStringLiteral("clerk");
        window = std::make_unique<QWidget>();
        window->setObjectName(QStringLiteral("MainForm"));
        // The grid sits in a named box inside a named window. The saved-view prefix checked in
        // savedViews is built from these names.
        auto* box = new QWidget(window.get());
        box->setObjectName(QStringLiteral("GroupBox1"));
        grid = new QTableView(box);
        grid->setObjectName(QStringLiteral("FamilyGrid"));
        model = new GridModel(0, int(kTitles.size()), grid);
        model->setHorizontalHeaderLabels(kTitles);
        for (const QStringList& row : kRows) {
            QList<QStandardItem*> cells;
            for (const QString& v : row)
                cells << new QStandardItem(v);
            model->appendRow(cells);
        }
        grid->setModel(model);
        // The hidden column must not appear in the dialog's list.
        grid->setColumnHidden(2, true);
        opened.clear();
        setOpenHandler([this](const QString& path) {
            opened << path;
            return OpenResult{};
        });
    }
    void cleanup() {
        // The dialog is a child of the window, so deleting the window first would leave this
        // pointer dangling.
        dialog.reset();
        window.reset();
        setOpenHandler({});
    }

    void opensWithTheGridsColumns() {
        // Grid order is the order on screen, not the model's.
        grid->horizontalHeader()->moveSection(4, 1);
        openDialog();
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Избор на колони за запис"));
        QCOMPARE(items(), (QStringList{"  №", "Адрес", "Име", "Точки"}));
        QCOMPARE(ticks(), (QList<bool>{false, true, true, true}));
        QCOMPARE(child<QPlainTextEdit>("Memo1")->toPlainText(), QStringLiteral("Списък на картотеката - 12.12.2026"));
        auto* tabs = child<QTabWidget>("pcColList");
        // The detail tab is hidden, leaving only the master column list.
        QVERIFY(!tabs->isTabVisible(tabs->indexOf(child<QWidget>("tsDetailColList"))));
        QCOMPARE(tabs->currentWidget()->objectName(), QStringLiteral("tsMasterColList"));
        QCOMPARE(child<QComboBox>("Layout_CB")->currentText(), QStringLiteral("Пейзаж"));
        QCOMPARE(child<QComboBox>("Font_CB")->currentText(), QStringLiteral("По подразбиране"));
        QCOMPARE(child<QComboBox>("Font_CB")->count(), 14);
        QVERIFY(child<QRadioButton>("MSWord_RB")->isChecked());
        // The window fits a 1366×768 screen.
        QVERIFY(dialog->frameGeometry().height() <= 740);
    }

    void kindsShowTheirOptions() {
        openDialog();
        struct Case {
            const char* button;
            bool separator;
            QString filter, ext;
        };
        const Case cases[] = {
            {"rbTextFile", true, "Текстов файл|*.txt|Всички|*.*", "txt"},
            {"MSExcel_RB", false, "Таблица(MSExcel)|*.xlsx|Всички|*.*", "xlsx"},
            {"MSWord_RB", false, "Документи(MSWord)|*.docx|Всички|*.*", "docx"},
        };
        // Only the text file shows the separator, and only the document and workbook show layout
        // and font. The file request's filter and default extension follow the kind.
        for (const Case& c : cases) {
            QTest::mouseClick(child<QRadioButton>(c.button), Qt::LeftButton);
            QCOMPARE(child<QLineEdit>("Delim_ed")->isVisible(), c.separator);
            QCOMPARE(child<QLabel>("Delim_L")->isVisible(), c.separator);
            for (const char* option : {"Layout_L", "Layout_CB", "Font_L", "Font_CB"})
                QCOMPARE(child<QWidget>(option)->isVisible(), !c.separator);
            QCOMPARE(dialog->fileRequest().filter, c.filter);
            QCOMPARE(dialog->fileRequest().defaultExt, c.ext);
        }
        // nameFilters turns pipe-separated pairs into Qt's "name (pattern)" filters.
        QCOMPARE(nameFilters(QStringLiteral("Текстов файл|*.txt|Всички|*.*")),
                 (QStringList{"Текстов файл (*.txt)", "Всички (*.*)"}));
    }

    void ticksAndReordering() {
        QCOMPARE(totalsValues(QStringLiteral("12;4;")), (QStringList{"12", "4"}));
        QCOMPARE(totalsValues(QStringLiteral("12;4")), QStringList{"12"}); // text after the last semicolon is ignored
        QCOMPARE(totalsValues(QString()), QStringList());
        // "n;name;pts;adr;" gives one totals value per listed column, in list order.
        openDialog(QStringLiteral("n;name;pts;adr;"));
        // Starting from the opening ticks {false, true, true, true}, inverting gives {true, false,
        // false, false}.
        QTest::mouseClick(child<QPushButton>("InvertSel_SB"), Qt::LeftButton);
        QCOMPARE(ticks(), (QList<bool>{true, false, false, false}));
        QTest::mouseClick(child<QPushButton>("SelectAll_SB"), Qt::LeftButton);
        QCOMPARE(ticks(), (QList<bool>{true, true, true, true}));
        QTest::mouseClick(child<QPushButton>("DeselectAll_SB"), Qt::LeftButton);
        QCOMPARE(ticks(), (QList<bool>{false, false, false, false}));

        // The fourth item dropped on the first takes its place; its totals value follows.
        clb()->item(3)->setCheckState(Qt::Checked);
        clb()->setCurrentRow(3);
        dialog->CLBDragDrop(clb()->visualItemRect(clb()->item(0)).center());
        QCOMPARE(items(), (QStringList{"Адрес", "  №", "Име", "Точки"}));
        QCOMPARE(ticks(), (QList<bool>{true, false, false, false}));
        QCOMPARE(dialog->totals(), (QStringList{"adr", "n", "name", "pts"}));
        // Below the last item: the top.
        clb()->setCurrentRow(2);
        dialog->CLBDragDrop(QPoint(5, clb()->viewport()->height() - 2));
        QCOMPARE(items(), (QStringList{"Име", "Адрес", "  №", "Точки"}));
        QCOMPARE(dialog->totals(), (QStringList{"name", "adr", "n", "pts"}));
    }

    void textFileByteForByte() {
        MessageScript script;
        openDialog();
        QTest::mouseClick(child<QRadioButton>("rbTextFile"), Qt::LeftButton);
        tickOnly({"Име", "Точки"});
        child<QLineEdit>("Delim_ed")->setText(QStringLiteral("<|>"));
        chooseFile(file(QStringLiteral("list"))); // no extension: the kind's is added
        QTest::mouseClick(child<QPushButton>("Save_SB"), Qt::LeftButton);
        QCOMPARE(script->texts(), (QStringList{"Файлът е записан успешно."}));
        // A successful text save closes the dialog. walked() must then be true.
        QVERIFY(!dialog->isVisible());
        QVERIFY(dialog->walked());
        // "Име<|>Точки", then one line per record, in Windows-1251 with CR LF.
        QCOMPARE(readFile(file(QStringLiteral("list.txt"))), QByteArray("\xc8\xec\xe5<|>\xd2\xee\xf7\xea\xe8\r\n"
                                   "\xc8\xe2\xe0\xed \xcf\xe5\xf2\xf0\xee\xe2<|>12.5\r\n"
                                   "\xcc\xe0\xf0\xe8\xff \xc8\xe2\xe0\xed\xee\xe2\xe0<|>7\r\n"
                                   "\xcf\xe5\xf2\xfa\xf0 \xd1\xf2\xee\xff\xed\xee\xe2<|>0\r\n"));
        QVERIFY(opened.isEmpty()); // a text file is not opened
    }

    void messagesAndCancelRules() {
        MessageScript script;
        // Cancelled file dialog: text and document stay open, nothing said.
        for (const char* kind : {"rbTextFile", "MSWord_RB"}) {
            openDialog();
            QTest::mouseClick(child<QRadioButton>(kind), Qt::LeftButton);
            chooseFile(QString());
            QTest::mouseClick(child<QPushButton>("Save_SB"), Qt::LeftButton);
            QVERIFY2(dialog->isVisible(), kind);
            // No column ticked: the message, nothing written, still open.
            tickOnly({});
            chooseFile(file(QStringLiteral("none.txt")));
            QTest::mouseClick(child<QPushButton>("Save_SB"), Qt::LeftButton);
            QVERIFY2(dialog->isVisible(), kind);
            QVERIFY(!QFile::exists(file(QStringLiteral("none.txt"))));
        }
        // One no-columns message per kind. The cancelled file dialogs said nothing.
        QCOMPARE(script->texts(), (QStringList{"Няма избрани колони за извеждане !", "Няма избрани колони за извеждане !"}));
        // The spreadsheet closes the dialog even when its file dialog is cancelled.
        openDialog();
        QTest::mouseClick(child<QRadioButton>("MSExcel_RB"), Qt::LeftButton);
        chooseFile(QString());
        QTest::mouseClick(child<QPushButton>("Save_SB"), Qt::LeftButton);
        QVERIFY(!dialog->isVisible());

        // A file that cannot be written (a folder stands in its place): the
        // reason shown, the dialog open.
        script->shown.clear();
        // A folder with the target's name makes opening the target for writing fail.
        QVERIFY(QDir(folder).mkdir(QStringLiteral("taken.txt")));
        openDialog();
        QTest::mouseClick(child<QRadioButton>("rbTextFile"), Qt::LeftButton);
        chooseFile(file(QStringLiteral("taken.txt")));
        QTest::mouseClick(child<QPushButton>("Save_SB"), Qt::LeftButton);
        QCOMPARE(script->shown.size(), size_t(1));
        QVERIFY(script->shown[0].text.startsWith(QStringLiteral("Грешка при запис на файл!")));
        QVERIFY(dialog->isVisible());
        // The folder is left in place, so the failed write removed nothing at the target.
        QVERIFY(QFileInfo(file(QStringLiteral("taken.txt"))).isDir());

        // A character the code page lacks is refused, naming where it stands;
        // the file there stays as it was.
        script->shown.clear();
        const QString target = file(QStringLiteral("old.txt"));
        writeFile(target, "old");
        // The dialog left open by the failed write is reused, still on the text kind. The second
        // record's name gets a character outside the code page, and the message must name the
        // column and the record number 2.
        model->item(1, 1)->setText(QStringLiteral("Мария ☺"));
        chooseFile(target);
        QTest::mouseClick(child<QPushButton>("Save_SB"), Qt::LeftButton);
        QCOMPARE(script->shown.size(), size_t(1));
        QVERIFY2(script->shown[0].text.contains(QStringLiteral("Име")) && script->shown[0].text.contains("2"),
                 qPrintable(script->shown[0].text));
        QCOMPARE(readFile(target), QByteArray("old"));
    }

    void documentAndWorkbookReadBack() {
        MessageScript script;
        for (const char* kind : {"MSWord_RB", "MSExcel_RB"}) {
            // With "Име" and "Точки" ticked, these totals give a totals row of name and 3.
            openDialog(QStringLiteral("n;name;3;adr;"));
            QTest::mouseClick(child<QRadioButton>(kind), Qt::LeftButton);
            child<QPlainTextEdit>("Footer_M")->setPlainText(QStringLiteral("Проверил: Петров"));
            tickOnly({"Име", "Точки"});
            // The path has no extension, so each kind adds its own, giving MSWord_RB.docx and
            // MSExcel_RB.xlsx.
            chooseFile(file(QString::fromLatin1(kind)));
            QTest::mouseClick(child<QPushButton>("Save_SB"), Qt::LeftButton);
            QVERIFY(!dialog->isVisible());
        }
        // Both files were opened, in the order they were written.
        QCOMPARE(opened, (QStringList{file("MSWord_RB.docx"), file("MSExcel_RB.xlsx")}));

        const DocxLayout doc = readDocx(file("MSWord_RB.docx"));
        QCOMPARE(doc.before.at(0).text, QStringLiteral("Списък на картотеката - 12.12.2026"));
        QCOMPARE(doc.rows.size(), size_t(5)); // header, three records, totals
        QCOMPARE(doc.rowTexts(0), (QStringList{"Име", "Точки"}));
        QCOMPARE(doc.rowTexts(2), (QStringList{"Мария Иванова", "7"}));
        QCOMPARE(doc.rowTexts(4), (QStringList{"name", "3"}));
        QCOMPARE(doc.rows[1][1].align, QStringLiteral("right")); // the floating-point column
        QVERIFY(doc.landscape);
        QCOMPARE(doc.after.back().text, QStringLiteral("Проверил: Петров"));

        const XlsxLayout sheet = readXlsx(file("MSExcel_RB.xlsx"));
        // Workbook rows: the title in A1, the header in A3, the three records in rows 4 to 6, the
        // totals in row 7 and the footer in row 8.
        QCOMPARE(sheet.text("A1"), QStringLiteral("Списък на картотеката - 12.12.2026"));
        QCOMPARE(sheet.text("A3"), QStringLiteral("Име"));
        QCOMPARE(sheet.text("A6"), QStringLiteral("Петър Стоянов"));
        QCOMPARE(sheet.text("B7"), QStringLiteral("3"));
        QCOMPARE(sheet.text("A8"), QStringLiteral("Проверил: Петров"));

        // LibreOffice reads the same rows.
        convertWithOffice({file("MSExcel_RB.xlsx")}, QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"), folder);
        const QString csv = QString::fromUtf8(readFile(file("MSExcel_RB.csv")));
        QVERIFY2(csv.contains(QStringLiteral("Мария Иванова,7")), qPrintable(csv));
    }

    void fewerTotalsThanColumnsLeaveTheRowOut() {
        MessageScript script;
        // Two totals values are fewer than the four columns in the list, so no totals row is
        // written even though only two columns are ticked.
        openDialog(QStringLiteral("n;name;"));
        QTest::mouseClick(child<QRadioButton>("rbTextFile"), Qt::LeftButton);
        tickOnly({"  №", "Име"});
        chooseFile(file(QStringLiteral("t.txt")));
        QTest::mouseClick(child<QPushButton>("Save_SB"), Qt::LeftButton);
        // Four CR LF pairs: the header and three records.
        QCOMPARE(readFile(file("t.txt")).count("\r\n"), 4); // header and three records, no totals
    }

    void gridEndsOnItsLastRecord() {
        MessageScript script;
        // The current cell starts on row 0, column 1.
        grid->setCurrentIndex(model->index(0, 1));
        // The runner stands in for the dialog's own run. It picks the text kind, sets the file and
        // saves, checking meanwhile that the grid's updates are off.
        const SaveRepRunner previous = setSaveRepRunner([&](TfrmSaveRep& d) {
            d.findChild<QRadioButton*>("rbTextFile")->click();
            d.chooseFile = [&](const SaveFileRequest&) { return file(QStringLiteral("walk.txt")); };
            QVERIFY(!grid->updatesEnabled()); // the grid does not follow the walk
            d.Save_SBClick();
        });
        SaveRepFromGrid(grid, QStringLiteral("T"), QStringLiteral("F"), QString());
        setSaveRepRunner(previous);
        // After the export, the grid repaints again. Its current cell is on the last record, row
        // 2, in the same column 1.
        QVERIFY(grid->updatesEnabled());
        QCOMPARE(grid->currentIndex().row(), 2);
        QCOMPARE(grid->currentIndex().column(), 1);
    }

    void savedViews() {
        MessageScript script;
        openDialog();
        // The prefix is built from the upper-cased object names of window, box and grid, then the
        // user set in init(), then two numbers.
        QCOMPARE(dialog->CurrentViewPrefix(), QStringLiteral("VELMARView_MAINFORM_GROUPBOX1_FAMILYGRID_NONAME_clerk_4_0"));
        auto* views = child<QComboBox>("cbSavedViews");
        // Before any view is saved, only the no-view entry is offered.
        QCOMPARE(views->count(), 1);
        QCOMPARE(views->currentText(), QStringLiteral("Няма"));

        // The name is asked again while blank; the view keeps the ticks and the order.
        tickOnly({"Име"});
        clb()->setCurrentRow(3);
        dialog->CLBDragDrop(clb()->visualItemRect(clb()->item(0)).center());
        // Three answers for the name prompt. The empty and the blank names are asked again, and
        // the third is stored, so three prompts are shown.
        script->type(QString());
        script->type(QStringLiteral("   "));
        script->type(QStringLiteral("Само имена"));
        QTest::mouseClick(child<QToolButton>("NewView_SB"), Qt::LeftButton);
        QCOMPARE(views->currentText(), QStringLiteral("Само имена"));
        QCOMPARE(script->shown.size(), size_t(3));
        IniFile ini(SaveRepIniFile());
        QCOMPARE(ini.readString("VELMARViewMain", "SectionCount"), QStringLiteral("1"));
        // COL_NAME_0 holds the first column in the dragged order, the one moved to the top.
        QCOMPARE(ini.readString(dialog->CurrentViewPrefix() + "_1", "COL_NAME_0"), QStringLiteral("Адрес"));

        // Reopened: offered, not applied until picked; picked, the ticks by caption.
        openDialog();
        views = child<QComboBox>("cbSavedViews");
        QCOMPARE(views->count(), 2);
        // A saved view is not applied on opening, so the default ticks return.
        QCOMPARE(ticks(), (QList<bool>{false, true, true, true}));
        dialog->SelectAll_SBClick();
        views->setCurrentIndex(1);
        dialog->cbSavedViewsChange(1); // "  №" too, though the file keeps no leading blanks
        QCOMPARE(items(), (QStringList{"  №", "Име", "Точки", "Адрес"}));
        QCOMPARE(ticks(), (QList<bool>{false, true, false, false}));
        dialog->cbSavedViewsChange(0); // "Няма" ticks every column
        QCOMPARE(ticks(), (QList<bool>{true, true, true, true}));

        // Storing into the picked view; erasing asks, and only Yes erases.
        views->setCurrentIndex(1);
        tickOnly({"Адрес"});
        QTest::mouseClick(child<QToolButton>("SaveView_SB"), Qt::LeftButton);
        QCOMPARE(ini.readString(dialog->CurrentViewPrefix() + "_1", "COL_VIS_3"), QStringLiteral("1"));
        // answer queues the reply to the confirmation box. No leaves both the view and the combo
        // as they were.
        script->answer(MsgButton::No);
        QTest::mouseClick(child<QToolButton>("EraseView_SB"), Qt::LeftButton);
        QCOMPARE(views->count(), 2);
        QCOMPARE(script->shown.back().text, QStringLiteral("Сигурнили сте, че изкате да изтриете избрания поглед?"));
        script->answer(MsgButton::Yes);
        QTest::mouseClick(child<QToolButton>("EraseView_SB"), Qt::LeftButton);
        QCOMPARE(views->count(), 1);
        QCOMPARE(ticks(), (QList<bool>{true, true, true, true}));
        // After Yes, the view's section is gone from the file, though SectionCount still reads 1.
        QVERIFY(!ini.sections().contains(dialog->CurrentViewPrefix() + "_1", Qt::CaseInsensitive));
        QCOMPARE(ini.readString("VELMARViewMain", "SectionCount"), QStringLiteral("1"));

        // A view that cannot be written is reported, and lasts while the dialog is open.
        script->shown.clear();
        // A folder under /proc cannot be created, so writing the views file fails.
        SaveRepIniFile() = QStringLiteral("/proc/no-such-folder/views.ini");
        openDialog();
        views = child<QComboBox>("cbSavedViews");
        script->type(QStringLiteral("Временен"));
        QTest::mouseClick(child<QToolButton>("NewView_SB"), Qt::LeftButton);
        QCOMPARE(script->shown.back().icon, MsgIcon::Error);
        QVERIFY(script->shown.back().text.contains(SaveRepIniFile()));
        // The new view still shows in the combo for this dialog, even though it was not stored.
        QCOMPARE(views->currentText(), QStringLiteral("Временен"));
    }

    void withoutAViewsFileTheViewsAreOff() {
        // An empty views file path disables every saved-view control, while Save stays available.
        SaveRepIniFile().clear();
        openDialog();
        for (const char* name : {"NewView_SB", "SaveView_SB", "EraseView_SB", "cbSavedViews"})
            QVERIFY2(!child<QWidget>(name)->isEnabled(), name);
        QVERIFY(child<QPushButton>("Save_SB")->isEnabled());
    }
};

QTEST_MAIN(SaveRepFormTest)
#include "SaveRepFormTest.moc"
