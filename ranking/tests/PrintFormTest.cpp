// The printed ranking and the certificate, printed to PDF files and read
// back with pdftotext: what a clerk holds in hand.
#include "ranking/PrintForm.h"
#include "ranking/SlBelForm.h"

#include "data/CardListModel.h"
#include "data/DataModule.h"
#include "ident/PersonalNumber.h"
#include "platform/Clock.h"
#include "platform/DateTime.h"
#include "platform/IniFile.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

using namespace pelvor;

namespace {

// Long enough that the address column must wrap it onto the row's second line; rank gives it to
// the second family.
const QString kLongAddress = QStringLiteral("гр. Русе, ж.к. „Възраждане“, ул. „Любен Каравелов“ № 116, вх. В, ет. 8, "
                                            "ап. 27, до старата поща");

// The text of a PDF file, pages split at form feeds.
QStringList pdfPages(const QString& path) {
    QProcess p;
    // -layout keeps each column's horizontal place, so a printed row stays on one text line; "-"
    // sends the text to standard output.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        qFatal("pdftotext failed on %s", qPrintable(path));
    // pdftotext ends each page with a form feed, so the piece after the last one is empty and is
    // dropped.
    QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// The words of a text with the runs of blanks collapsed, line by line.
QStringList lines(const QString& page) {
    QStringList out;
    // simplified collapses the blanks that -layout puts between columns, so rows compare as
    // single-spaced text.
    for (const QString& l : page.split(QLatin1Char('\n')))
        out << l.simplified();
    return out;
}

} // namespace

class PrintFormTest : public QObject {
    Q_OBJECT

    fb::ConnectParams db;
    std::unique_ptr<TDataModule1> dm;
    std::unique_ptr<CardListModel> list;
    QString folder;

    // `n` ranked families; the second has a long address.
    void rank(int n) {
        auto& tx = dm->Transaction();
        for (int i = 1; i <= n; ++i) {
            // Cards 101 to 100+n, with points 49 down to 50−n, so ranking by points descending
            // keeps card order. The group date's day is i mod 28 plus 1, so family 1 gets day 2,
            // and KIDS is i mod 3.
            const int card = test::addCard(tx, 100 + i,
                                           {{"STATUS", 1}, {"GRUPA", 1}, {"POINTS", 50 - i}, {"KIDS", i % 3},
                                            {"GRUPA_DATE", QDate(2020, 1, i % 28 + 1)},
                                            {"ADRESS", i == 2 ? kLongAddress : QStringLiteral("гр. Русе")}});
            // One person, the holder, per card, with a personal number made from the same birth
            // date and 2i.
            test::addPerson(tx, card, 0, QStringLiteral("ТИТУЛЯР НОМЕР %1").arg(i),
                            MakePersonalNumber(QDate(1970, 1, 1), i * 2));
        }
        // The cards are committed before the list is opened, so the ranking query sees them.
        dm->commit();
        // Group first, then points descending: card 101 ranks first and card 125 last.
        list->query().showRanking(QStringLiteral("order by GRUPA,POINTS DESC"));
        list->open(dm->Transaction());
    }

    QStringList printRanking(const TPrintForm& form) {
        const QString path = folder + QStringLiteral("/ranking.pdf");
        QString error;
        // The report reads the list while it draws, so the list stays open through the whole
        // printToPdf call.
        if (!form.report(*list).printToPdf(path, &error))
            qFatal("not printed: %s", qPrintable(error));
        return pdfPages(path);
    }

private slots:
    void init() {
        // Each test gets a new register, data module and list, and an emptied folder named after
        // the test function, so files from earlier runs are never read back.
        db = test::freshRegister(QStringLiteral("printform"));
        dm = std::make_unique<TDataModule1>();
        dm->connect(db);
        list = std::make_unique<CardListModel>();
        folder = test::testDir() + QStringLiteral("/print-") + QString::fromLatin1(QTest::currentTestFunction());
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
    }
    void cleanup() {
        // The list goes first, since it was opened on the data module's transaction.
        list.reset();
        dm.reset();
    }

    void rankingOnTwoPages() {
        // A fixed clock makes the date in the page title known in advance.
        FixedClock clock(naive(QDate(2026, 12, 12), QTime(9, 0)));
        // Twenty-five families are expected to fill exactly two landscape pages.
        rank(25);
        TPrintForm form;
        form.setSixthColumn(QStringLiteral("Точки"), QStringLiteral("POINTS"));
        const QStringList pages = printRanking(form);
        QCOMPARE(pages.size(), 2);
        for (int p = 0; p < 2; ++p) {
            const QStringList l = lines(pages[p]);
            // Each page repeats the title with the print date, its page number, the column titles
            // and the footer.
            QVERIFY2(l[0].contains(QStringLiteral("КЛАСИРАНЕ ЗА TARNIS ОТ 12.12.2026")), qPrintable(pages[p]));
            QVERIFY2(pages[p].contains(QStringLiteral("стр. %1").arg(p + 1)), qPrintable(pages[p]));
            QVERIFY(l.contains(QStringLiteral("№ Р.Ном Име на титуляра Група Група от: Точки Адрес Лица Деца "
                                              "Дата на рег.")));
            QVERIFY(pages[p].contains(QStringLiteral("Проверил:_________")));
        }
        const QStringList first = lines(pages[0]);
        // A row: place, number, name, the group's digit, its date, points, address, members, children, date.
        QVERIFY2(first.contains(QStringLiteral("1 101 ТИТУЛЯР НОМЕР 1 1 02.01.2020 49 гр. Русе 1 1 04.03.2005")),
                 qPrintable(pages[0]));
        // The long address goes on under itself, on the row's second line.
        const int at = int(first.indexOf(QRegularExpression(QStringLiteral("^2 102 ТИТУЛЯР НОМЕР 2 .*"))));
        QVERIFY2(at > 0, qPrintable(pages[0]));
        QVERIFY(first[at].contains(QStringLiteral("гр. Русе, ж.к.")));
        QVERIFY2(first[at + 1].contains(QStringLiteral("до старата")), qPrintable(first[at + 1]));
        // The household count follows the last row, so it appears only on the final page.
        QVERIFY(!pages[0].contains(QStringLiteral("Класирани са")));
        QVERIFY(pages[1].contains(QStringLiteral("Класирани са 25 домакинства")));
        QVERIFY(lines(pages[1]).indexOf(QRegularExpression(QStringLiteral("^25 125 ТИТУЛЯР НОМЕР 25 .*"))) > 0);
    }

    void emptyRankingAndTheSettingsTexts() {
        rank(0);
        TPrintForm form;
        // Starting texts that differ from the defaults, so the first read shows the defaults
        // really replacing them.
        PageTexts texts{QStringLiteral("held header"), QStringLiteral("held footer")};
        // Without the keys: the defaults.
        const QString ini = folder + QStringLiteral("/pelvor.ini");
        // Only an unrelated key in User: the file opens, and both page keys fall back to the
        // defaults.
        IniFile(ini).writeString(QStringLiteral("User"), QStringLiteral("lastuser"), QStringLiteral("maria"));
        QVERIFY(ReadPageTexts(ini, texts));
        QCOMPARE(texts.header, QStringLiteral("КЛАСИРАНЕ ЗА TARNIS ОТ"));
        QCOMPARE(texts.footer, QStringLiteral("Проверил:_________"));
        // Keys in any case of letters.
        IniFile(ini).writeString(QStringLiteral("USER"), QStringLiteral("PageHeader"), QStringLiteral("Класиране за Русе от"));
        IniFile(ini).writeString(QStringLiteral("user"), QStringLiteral("pagefooter"), QStringLiteral("Изготвил:"));
        QVERIFY(ReadPageTexts(ini, texts));
        QCOMPARE(texts.header, QStringLiteral("Класиране за Русе от"));
        QCOMPARE(texts.footer, QStringLiteral("Изготвил:"));
        // A settings file that cannot be opened keeps what was held.
        QVERIFY(!ReadPageTexts(folder, texts));
        QCOMPARE(texts.footer, QStringLiteral("Изготвил:"));

        form.Title = texts.header;
        form.Footer = texts.footer;
        // After rank(0) the list is empty: one page with the title, the zero count and the footer.
        const QStringList pages = printRanking(form);
        QCOMPARE(pages.size(), 1);
        QVERIFY(pages[0].contains(QStringLiteral("Класиране за Русе от")));
        QVERIFY(pages[0].contains(QStringLiteral("Особ."))); // the sixth column as designed
        QVERIFY(pages[0].contains(QStringLiteral("Класирани са 0 домакинства")));
        QVERIFY(pages[0].contains(QStringLiteral("Изготвил:")));
    }

    void certificate() {
        // Built with default CertificateNames, so the first line carries their two default words.
        const QStringList body = CertificateBody({});
        QCOMPARE(body.size(), 11);
        QCOMPARE(body[0], QStringLiteral("        Служба \"Tarnis\" при ОбНС \"Brelovo\" дава настоящата служебна"));
        // 11 characters of "бележка  на", 92 blanks and 17 of "живущ(а) на адрес": the blank run
        // is kept exact.
        QCOMPARE(body[1].size(), 11 + 92 + 17);
        QCOMPARE(body[10], QString(77, QLatin1Char(' ')) + QStringLiteral("Гл.Специалист:____________________"));

        struct Case {
            QString heading, service, municipality;
        };
        // The three cases are a heading with no quotes, one with two quoted texts, and one with a
        // single quoted text that names only the service.
        const Case cases[] = {
            {"Общинска администрация", "Tarnis", "Brelovo"},
            {"Служба \"Жилищно настаняване\" при ОбНС \"Русе\"", "Жилищно настаняване", "Русе"},
            {"Община \"Русе\"", "Русе", "Brelovo"},
        };
        for (const Case& c : cases) {
            const CertificateNames names = NamesFromHeading(c.heading);
            QCOMPARE(names.service, c.service);
            QCOMPARE(names.municipality, c.municipality);
        }

        CertificateData data;
        data.heading = QStringLiteral("Служба \"Жилищно настаняване\" при ОбНС \"Русе\"");
        // 43 characters against kNameChars of 40, so only the first 40 may be printed.
        data.name = QStringLiteral("ИВАНКА ПЕТРОВА ГЕОРГИЕВА-СТОЯНОВА ДИМИТРОВА");  // 43 characters
        data.address = QStringLiteral("гр. Русе, ул. „Александровска“ № 101, вх. Б, ет. 3"); // over 45
        data.regNum = QStringLiteral("1234");
        data.groupDate = QStringLiteral("05.06.2023");
        data.group = QStringLiteral("2");
        data.today = QDate(2026, 12, 12);
        const QString path = folder + QStringLiteral("/certificate.pdf");
        QVERIFY(TSlBelForm().report(data).printToPdf(path));
        const QStringList pages = pdfPages(path);
        QCOMPARE(pages.size(), 1);
        const QString text = pages[0];
        QVERIFY2(text.contains(data.heading), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("СЛУЖЕБНА БЕЛЕЖКА")));
        QVERIFY(text.contains(QStringLiteral("Служба \"Жилищно настаняване\" при ОбНС \"Русе\" дава настоящата служебна")));
        QVERIFY2(text.contains(data.name.left(40)) && !text.contains(data.name), qPrintable(text));
        QVERIFY(text.contains(data.address.left(45)) && !text.contains(data.address.left(46)));
        const QStringList l = lines(text);
        // With blanks collapsed, each value sits in its own gap between the fixed words.
        QVERIFY2(l.contains(QStringLiteral("семейството си е картотекиран под номер 1234 от 05.06.2023 в група 2 , "
                                           "съгласно")),
                 qPrintable(text));
        QVERIFY(l.contains(QStringLiteral("бележка на ") + data.name.left(40) + QStringLiteral(" живущ(а) на адрес")));
        QVERIFY(text.contains(QStringLiteral("12.12.2026")));
        QVERIFY(text.contains(QStringLiteral("Гл.Специалист:____________________")));
        // Letter, portrait.
        QProcess info;
        // pdfinfo reports the page size in points; Letter is 612 by 792.
        info.start(QStringLiteral("pdfinfo"), {path});
        QVERIFY(info.waitForFinished(60000));
        QVERIFY(QString::fromUtf8(info.readAllStandardOutput()).contains(QStringLiteral("612 x 792 pts (letter)")));
    }
};

QTEST_MAIN(PrintFormTest)
#include "PrintFormTest.moc"
