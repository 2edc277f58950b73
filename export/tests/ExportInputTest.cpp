// Awkward input in every text field of the export dialog: the title and the
// footer of a document and of a workbook, the separator of a text file and
// the name of a saved view. Each is written and read back from the file as
// the file can hold it, or refused with a message naming the field before
// any file is made.
#include "WriterTestSupport.h"
#include "export/SaveRepForm.h"
#include "export/SavedViews.h"
#include "platform/Opener.h"
#include "support/BadInput.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace pelvor;
using namespace pelvor::test;

namespace {

// The grid's two header captions and two records. They are fixed so that a text file's expected
// lines can be rebuilt by joining them with the typed separator.
const QStringList kTitles{"Име", "Точки"};
const std::vector<QStringList> kRows{{"Иван Петров", "12"}, {"Мария Иванова", "7"}};
// Inputs are built one character under this length and one character over it.
constexpr int kCellLimit = 32767; // what one cell of a workbook holds

// The text as a document or workbook holds it: the characters XML has no
// place for (control characters other than tab and line breaks) left out.
QString xmlKept(const QString& text) {
    // Codes at or above 0x20 are kept, and below that only tab, LF and CR. For example "a\x01b"
    // becomes "ab".
    QString out;
    for (const QChar c : text)
        if (c.unicode() >= 0x20 || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            out += c;
    return out;
}

// The expected outcome of each row. It is stored in the int column of the data table and cast back
// in each test.
enum Expect { Written, Refused, AskedAgain };

} // namespace

// Data-driven Qt test of the export dialog. Each _data slot builds rows, and the slot of the same
// name runs once per row with a freshly built dialog and folder.
class ExportInputTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> window;
    QTableView* grid = nullptr;
    std::unique_ptr<TfrmSaveRep> dialog;
    QString folder;

    template <typename T>
    T* child(const char* name) {
        return test::control<T>(*dialog, name);
    }
    QString file(const QString& name) { return folder + QLatin1Char('/') + name; }
    QStringList folderFiles() { return QDir(folder).entryList(QDir::Files | QDir::Hidden); }
    // The dialog is rebuilt for every row, so no field keeps text from an earlier one.
    // FillFromGrid reads the grid's columns before the dialog is shown.
    void openDialog() {
        dialog = std::make_unique<TfrmSaveRep>(window.get());
        dialog->FillFromGrid(grid, QStringLiteral("Т"), QString());
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    }

    // The columns shared by every data table. field and kind are object names of the dialog's
    // controls, and expect holds an Expect value.
    static void columns() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("kind"); // the output kind's radio button
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("expect");
    }

private slots:
    // Each row starts from an empty folder holding the views file path, a fixed user, and a window
    // and grid with object names. The saved-view prefix is built from these names.
    void init() {
        folder = testDir() + QStringLiteral("/exportinput");
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        SaveRepIniFile() = file(QStringLiteral("views.ini"));
        SaveRepUser() = QStringLiteral("clerk");
        window = std::make_unique<QWidget>();
        window->setObjectName(QStringLiteral("MainForm"));
        grid = new QTableView(window.get());
        grid->setObjectName(QStringLiteral("FamilyGrid"));
        auto* model = new QStandardItemModel(0, int(kTitles.size()), grid);
        model->setHorizontalHeaderLabels(kTitles);
        for (const QStringList& row : kRows) {
            QList<QStandardItem*> cells;
            for (const QString& v : row)
                cells << new QStandardItem(v);
            model->appendRow(cells);
        }
        grid->setModel(model);
        // Opens are answered with a default OpenResult, so saving a document or workbook never
        // starts an outside program.
        setOpenHandler([](const QString&) { return OpenResult{}; });
    }
    void cleanup() {
        // The dialog must go before its parent window. Resetting the window first would delete the
        // dialog as a Qt child and leave this pointer dangling.
        dialog.reset();
        window.reset();
        setOpenHandler({});
    }

    void titleAndFooter_data() {
        columns();
        // The common bad inputs, plus two built around kCellLimit. The first is 32766 + 1 = 32767
        // characters and fills a cell exactly. The second is 32767 + 1 = 32768 characters, one
        // over.
        std::vector<BadInput> inputs = badInputs(0);
        inputs.push_back({Bad::AtLimit, "a cell's length", QString(kCellLimit - 1, QChar(u'Ж')) + QLatin1Char('z')});
        inputs.push_back(
            {Bad::OverLimit, "one over a cell's length", QString(kCellLimit, QChar(u'Ж')) + QLatin1Char('z')});
        // Every input is tried in the title and in the footer, for both a document and a workbook.
        // That gives 2 × 2 rows per input.
        for (const char* field : {"Memo1", "Footer_M"}) {
            for (const char* kind : {"MSWord_RB", "MSExcel_RB"}) {
                for (const BadInput& in : inputs) {
                    // Documents and workbooks are Unicode: every character but
                    // those XML cannot hold is kept. A workbook's cell has its limit.
                    const bool tooLong =
                        in.kind == Bad::OverLimit && QLatin1String(kind) == QLatin1String("MSExcel_RB");
                    QTest::addRow("%s / %s / %s", field, kind, in.name)
                        << QString::fromLatin1(field) << QString::fromLatin1(kind) << in.text
                        << int(tooLong ? Refused : Written);
                }
            }
        }
    }

    void titleAndFooter() {
        QFETCH(QString, field);
        QFETCH(QString, kind);
        QFETCH(QString, input);
        QFETCH(int, expect);
        MessageScript script;
        openDialog();
        // Clicking the radio button picks the output kind. chooseFile is replaced by a lambda that
        // returns the target path, so no file dialog appears.
        QTest::mouseClick(child<QRadioButton>(kind.toLatin1().constData()), Qt::LeftButton);
        child<QPlainTextEdit>(field.toLatin1().constData())->setPlainText(input);
        const bool word = kind == QLatin1String("MSWord_RB");
        const QString path = file(word ? QStringLiteral("out.docx") : QStringLiteral("out.xlsx"));
        dialog->chooseFile = [path](const SaveFileRequest&) { return path; };
        QTest::mouseClick(child<QPushButton>("Save_SB"), Qt::LeftButton);

        // Refused means exactly one message naming the field by its caption, and no file anywhere
        // in the folder.
        if (Expect(expect) == Refused) {
            QCOMPARE(script->shown.size(), size_t(1));
            QVERIFY2(script->shown[0].text.contains(field == QLatin1String("Memo1")
                                                        ? QStringLiteral("„Заглавие“")
                                                        : QStringLiteral("„Текст под таблицата“")),
                     qPrintable(script->shown[0].text));
            QCOMPARE(folderFiles(), QStringList{});
            return;
        }
        // Written means nothing was shown at all, because documents and workbooks carry no success
        // text.
        QCOMPARE(script->texts(), QStringList{});
        // The field's lines as the file holds them.
        const QString expected =
            xmlKept(field == QLatin1String("Memo1") ? textLines(input).join(QLatin1Char('\n')) : input);
        const bool title = field == QLatin1String("Memo1");
        QString read;
        if (word) {
            const DocxLayout doc = readDocx(path);
            QStringList paragraphs;
            const std::vector<DocxLayout::Para>& part = title ? doc.before : doc.after;
            // The title fills as many paragraphs before the table as it has lines. The footer is
            // every paragraph after the table.
            const size_t lines = title ? size_t(textLines(input).size()) : part.size();
            for (size_t i = 0; i < lines; ++i)
                paragraphs << part.at(i).text;
            read = paragraphs.join(QLatin1Char('\n'));
            if (!title && input.isEmpty())
                read = paragraphs.join(QString()); // no footer: the one empty paragraph after the table
        } else {
            const XlsxLayout sheet = readXlsx(path);
            if (title) {
                QStringList rows;
                // The title's lines fill A1, A2 and so on, one row each.
                for (int i = 1; i <= textLines(input).size(); ++i)
                    rows << sheet.text(QStringLiteral("A%1").arg(i));
                read = rows.join(QLatin1Char('\n'));
            } else {
                // One title line, the header in row 3, the two records, the footer two rows below.
                read = sheet.text(QStringLiteral("A7"));
            }
        }
        QCOMPARE(read, expected);
    }

    void separator_data() {
        columns();
        for (const BadInput& in : badInputs(0))
            // A text file holds its separator as typed, in Windows-1251.
            QTest::addRow("%s", in.name) << QStringLiteral("Delim_ed") << QStringLiteral("rbTextFile") << in.text
                                         << int(in.kind == Bad::Unencodable ? Refused : Written);
    }

    void separator() {
        QFETCH(QString, input);
        QFETCH(int, expect);
        MessageScript script;
        openDialog();
        QTest::mouseClick(child<QRadioButton>("rbTextFile"), Qt::LeftButton);
        child<QLineEdit>("Delim_ed")->setText(input);
        const QString path = file(QStringLiteral("out.txt"));
        dialog->chooseFile = [path](const SaveFileRequest&) { return path; };
        QTest::mouseClick(child<QPushButton>("Save_SB"), Qt::LeftButton);
        if (Expect(expect) == Refused) {
            QCOMPARE(script->shown.size(), size_t(1));
            QVERIFY2(script->shown[0].text.contains(QStringLiteral("Разделителят")), qPrintable(script->shown[0].text));
            QCOMPARE(folderFiles(), QStringList{});
            return;
        }
        // A saved text file reports the success text, unlike the other two kinds.
        QCOMPARE(script->texts(), QStringList{QStringLiteral("Файлът е записан успешно.")});
        // The expected file is the header and each record joined with the separator exactly as
        // typed, then laid out by crlfLines.
        QStringList lines{kTitles.join(input)};
        for (const QStringList& row : kRows)
            lines << row.join(input);
        QCOMPARE(readFile(path), crlfLines(lines));
    }

    void viewName_data() {
        columns();
        // A view name is refused for unencodable text, line breaks, NUL and other control
        // characters. It is asked for again when it trims to nothing, and any other name is stored
        // as typed.
        for (const BadInput& in : badInputs(0)) {
            Expect expect = Written;
            switch (in.kind) {
            case Bad::Unencodable:
            case Bad::LineBreak:
            case Bad::Nul:
            case Bad::Control: expect = Refused; break;
            case Bad::Empty:
            case Bad::Blank:
            case Bad::Tab: expect = AskedAgain; break; // no name, once trimmed
            default: break;
            }
            QTest::addRow("%s", in.name) << QStringLiteral("view name") << QString() << in.text << int(expect);
        }
    }

    void viewName() {
        QFETCH(QString, input);
        QFETCH(int, expect);
        MessageScript script;
        // Two answers are queued for the name prompt: the input, then a cancel. The cancel ends
        // the second asking in the AskedAgain case.
        script->type(input);
        script->type(std::nullopt); // asked again: cancelled
        openDialog();
        QTest::mouseClick(child<QToolButton>("NewView_SB"), Qt::LeftButton);
        QStringList errors;
        for (const auto& s : script->shown)
            if (s.icon == MsgIcon::Error)
                errors << s.text;
        // The views file is reloaded from disk, so a Written view must really have been stored,
        // not only listed in the dialog.
        TSaveRepViewSettings views(SaveRepIniFile());
        views.load();
        const std::vector<const TSaveRepView*> offered = views.offered(dialog->CurrentViewPrefix(), SaveRepUser());
        switch (Expect(expect)) {
        case Written:
            QCOMPARE(errors, QStringList{});
            QCOMPARE(offered.size(), size_t(1));
            QCOMPARE(offered[0]->viewName, input);
            break;
        case Refused:
            QCOMPARE(errors.size(), 1);
            QVERIFY2(errors[0].contains(QStringLiteral("„Име на изглед“")), qPrintable(errors[0]));
            // A refused name leaves no views file behind.
            QVERIFY(!QFile::exists(SaveRepIniFile()));
            break;
        case AskedAgain:
            QCOMPARE(errors, QStringList{});
            // Two prompts appear, the first and the cancelled second, with no error and no views
            // file written.
            QCOMPARE(script->shown.size(), size_t(2));
            QVERIFY(!QFile::exists(SaveRepIniFile()));
            break;
        }
    }
};

QTEST_MAIN(ExportInputTest)
#include "ExportInputTest.moc"
