// pelvor-manual: builds the user manual VelmarPelvor.pdf from its Markdown
// text, with pictures of the program's windows taken offscreen on a 1366×768
// screen over a small demo register made for the run.
//
//   pelvor-manual SOURCE.md OUTPUT.pdf [--pictures FOLDER]
//
// --pictures also keeps the pictures as PNG files in FOLDER.
#include "ManualPdf.h"

#include "card/CardListCursor.h"
#include "card/CardRules.h"
#include "card/ViewKarton.h"
#include "data/DataModule.h"
#include "data/LogForm.h"
#include "data/Points.h"
#include "data/Register.h"
#include "data/Session.h"
#include "export/SaveRepForm.h"
#include "ident/EgnRepair.h"
#include "platform/IniFile.h"
#include "platform/Messages.h"
#include "platform/print/ReportPreview.h"
#include "ranking/KlasForm.h"
#include "settings/AboutForm.h"
#include "shell/MainForm.h"
#include "shell/Program.h"
#include "tools/demo/DemoRegister.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QMenu>
#include <QScreen>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>

#include <cstdio>
#include <memory>

using namespace pelvor;

namespace {

constexpr int kScreenWidth = 1366;
constexpr int kScreenHeight = 768;
constexpr int kFamilies = 150;
constexpr unsigned kSeed = 20240601u;
const QString kUserName = QStringLiteral("Мария Иванова");
const QString kLogin = QStringLiteral("maria");

// Nothing should ask or tell anything while the pictures are taken: every
// box is written to the error output and fails the run.
class NoMessages : public MessageBox {
public:
    // Returns the default button, so the code goes on as if it had been accepted; main fails
    // afterwards when `count` is above 0.
    MsgButton show(MsgIcon, const QString& caption, const QString& text, int, MsgButton defaultButton) override {
        std::fprintf(stderr, "pelvor-manual: the program said: %s: %s\n", qPrintable(caption), qPrintable(text));
        ++count;
        return defaultButton;
    }
    int count = 0;
};

void fail(const QString& what) {
    std::fprintf(stderr, "pelvor-manual: %s\n", qPrintable(what));
    std::exit(1);
}

// Lets the windows lay themselves out and paint.
void settle() {
    // Three event-loop rounds of 30 ms each let posted layout and paint events run before a window
    // is grabbed.
    for (int i = 0; i < 3; ++i) {
        QEventLoop loop;
        QTimer::singleShot(30, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

QImage picture(QWidget& w) {
    settle();
    // grab renders the widget with its children into a pixmap.
    return w.grab().toImage();
}

// The offscreen platform with one screen of the size a clerk's monitor has,
// unless another platform was asked for.
void chooseScreen(const QString& folder) {
    // Only an unset platform or the offscreen one is changed; any other is left as asked.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && platform != "offscreen")
        return;
    const QString config = folder + QStringLiteral("/screen.json");
    QFile f(config);
    if (!f.open(QIODevice::WriteOnly))
        fail(QStringLiteral("cannot write %1").arg(config));
    // One 96-dpi screen with a device pixel ratio of 1, so a picture's pixels match the kDpi
    // pixels the PDF is laid out in.
    f.write(QStringLiteral(R"({"screens": [{"name": "manual", "x": 0, "y": 0, "width": %1, "height": %2,
                                 "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                .arg(kScreenWidth)
                .arg(kScreenHeight)
                .toUtf8());
    f.close();
    // The platform is read when QApplication is constructed, so main calls this first.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
}

// Creates the register file in `folder`, fills in the demo families, computes their points, adds
// an account with the login and role the main window later logs in with, and commits.
fb::ConnectParams demoRegister(const QString& folder) {
    const fb::ConnectParams p{folder + QStringLiteral("/demo.fdb"), QStringLiteral("SYSDBA"), QString()};
    createRegister(p);
    TDataModule1 setup;
    setup.connect(p);
    auto& tx = setup.Transaction();
    demo::insertFamilies(tx, kFamilies, kSeed);
    recomputeAllPoints(tx);
    fb::execute(tx,
                QStringLiteral("insert into USERS (NAME, LOGIN, ROLE_NAME, PASS_HASH) values (?, ?, 'USER1', '-')"),
                {fb::val(kUserName), fb::val(kLogin)});
    setup.commit();
    return p;
}

// A row of the list whose card has at least `members` members.
int rowWithMembers(TMainForm& form, int members) {
    for (int r = 0; r < form.list().rowCount(); ++r)
        if (form.list().field(r, QStringLiteral("N")).toInt() >= members)
            return r;
    return 0;
}

// Entries of the kinds a day's work leaves in the action log.
void writeDayOfWork(TMainForm& form) {
    // Uses a card with at least three members; the two snapshots differ only in status and dekId,
    // and CardChangeEntries turns that difference into log entries using the group and status
    // lists.
    TDataModule1& dm = DataModule1();
    const int row = rowWithMembers(form, 3);
    const QString regNum = form.list().field(row, QStringLiteral("REG_NUM")).toString();
    const int cardId = form.list().field(row, QStringLiteral("CARD_ID")).toInt();
    dm.WriteLog(cardId, QStringLiteral("RGS_CARD"), CardCreatedText(regNum));
    dm.WriteLog(cardId, QStringLiteral("RGS_CARD"), MemberAddedText(QStringLiteral("ГЕОРГИ ИВАНОВ ПЕТРОВ")));
    CardSnapshot before;
    before.group = 1;
    before.status = 0;
    CardSnapshot after = before;
    after.status = 1;
    after.dekId = QStringLiteral("1254");
    const QStringList groups = dm.NomList(QStringLiteral("GROUP1"));
    const QStringList states = dm.NomList(QStringLiteral("STATUS"));
    for (const LogEntry& e : CardChangeEntries(before, after, groups, states, cardId, regNum))
        dm.WriteLog(e.id, e.table, e.text);
    dm.WriteLog(cardId, QStringLiteral("RGS_PERSON"),
                MemberChangeText({QStringLiteral("Промяна на ЕГН от 8503126741 на 8503126745"),
                                  QStringLiteral("Промяна на бележки от  на Представи служебна бележка от работодателя")},
                                 regNum));
    // Committed so that the history window opened next reads these entries.
    dm.commitRetaining();
}

// The offscreen platform says what it cannot do for a window; nothing here
// needs it, and the build's output stays readable without it.
QtMessageHandler g_standardHandler = nullptr;

// Only warnings starting with these two texts are dropped; everything else goes to the handler
// that was installed before.
void quietPlatform(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtWarningMsg && (text.startsWith(QLatin1String("This plugin does not support")) ||
                                 text.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR"))))
        return;
    g_standardHandler(type, context, text);
}

} // namespace

int main(int argc, char** argv) {
    // Installed before anything runs, so warnings from creating the application are filtered too.
    g_standardHandler = qInstallMessageHandler(quietPlatform);
    QTemporaryDir work;
    if (!work.isValid())
        fail(QStringLiteral("cannot make a temporary folder"));
    chooseScreen(work.path());
    // The per-user settings and saved views of the run stay in its folder.
    qputenv("USERPROFILE", QFile::encodeName(work.path()));

    QApplication app(argc, argv);
    QTranslator qtTranslator;
    pelvor::prepareApplication(app, qtTranslator);

    QStringList args = app.arguments();
    args.removeFirst();
    QString picturesFolder;
    // The option may stand anywhere and is removed together with its folder, leaving source and
    // output; a trailing "--pictures" with no folder stays and fails the count below.
    if (const qsizetype i = args.indexOf(QStringLiteral("--pictures")); i >= 0 && i + 1 < args.size()) {
        picturesFolder = args[i + 1];
        args.remove(i, 2);
    }
    if (args.size() != 2) {
        std::fprintf(stderr, "Usage: pelvor-manual SOURCE.md OUTPUT.pdf [--pictures FOLDER]\n");
        return 2;
    }
    QFile source(args[0]);
    if (!source.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read %1").arg(args[0]));
    const QString markdown = QString::fromUtf8(source.readAll());

    // Every message box the program shows during the run goes to NoMessages.
    auto messages = std::make_shared<NoMessages>();
    setMessages(messages);
    QMap<QString, QImage> pictures;
    pictures[QStringLiteral("program.png")] = ProgramPicture(128).toImage();
    // A register error anywhere while the pictures are taken ends the run through fail.
    try {
        const fb::ConnectParams db = demoRegister(work.path());
        TDataModule1 dm;
        TMainForm form(LoginInfo{db.database, {}, db.user, db.password, kUserName, kLogin, QStringLiteral("USER1")},
                       {});
        // The card window steps through the list by reading and setting the main window's current
        // row.
        auto cursor = std::make_unique<CardListCursor>(
            form.list(), [&form] { return form.currentRow(); }, [&form](int row) { form.setCurrentRow(row); });
        auto* card = new TViewKart(nullptr, std::move(cursor), &form);
        // The main window fills the screen's available area, the 1366×768 screen when chooseScreen
        // set it.
        if (QScreen* screen = QGuiApplication::primaryScreen())
            form.setGeometry(screen->availableGeometry());
        form.show();
        if (!form.loggedIn())
            fail(QStringLiteral("the main window did not log in"));
        // The printed ranking's heading, as a clerk sets it.
        IniFile(UserSettingsPath())
            .writeString(QStringLiteral("User"), QStringLiteral("pageheader"),
                         QStringLiteral("КЛАСИРАНЕ НА СЕМЕЙСТВАТА ОТ КАРТОТЕКАТА КЪМ"));
        form.setCurrentRow(2);
        pictures[QStringLiteral("main-window.png")] = picture(form);

        form.GetSTATUS();
        // The menu is opened at a fixed point and grabbed on its own.
        form.stateMenu()->popup(QPoint(420, 260));
        pictures[QStringLiteral("state-menu.png")] = picture(*form.stateMenu());
        form.stateMenu()->hide();

        // A card with at least four members, shown read-only.
        form.setCurrentRow(rowWithMembers(form, 4));
        card->prepare(CardMode::Show, true);
        card->show();
        card->FamilyListSelectCell(2);
        pictures[QStringLiteral("card-window.png")] = picture(*card);
        card->hide();

        form.mInvalidClick();
        // The hook grabs any TEGNRepair dialog the form holds as a child, then returns false.
        form.correctNumber = [&] {
            if (auto* dialog = form.findChild<TEGNRepair*>()) {
                dialog->show();
                pictures[QStringLiteral("egn-repair.png")] = picture(*dialog);
                dialog->hide();
            }
            return false;
        };
        form.FamilyGridCellClick();

        // The ranking dialog is grabbed and accepted; the check below fails the run unless the
        // ranking tab is then current.
        form.chooseRanking = [&](TKlasForm& dialog) {
            dialog.show();
            pictures[QStringLiteral("ranking-dialog.png")] = picture(dialog);
            dialog.hide();
            return true;
        };
        form.mClassClick();
        if (form.tabs()->currentIndex() != TMainForm::kAddedTab)
            fail(QStringLiteral("no ranking was shown"));
        pictures[QStringLiteral("ranking-tab.png")] = picture(form);

        form.showPreview = [&](TReportPreview& preview) {
            preview.resize(1000, 700);
            preview.show();
            pictures[QStringLiteral("print-preview.png")] = picture(preview);
            preview.hide();
        };
        form.ListClick();

        form.tabs()->setCurrentIndex(TMainForm::kAllCardsTab);
        // setSaveRepRunner returns the runner it replaces, which is put back right after the
        // export.
        const SaveRepRunner previous = setSaveRepRunner([&](TfrmSaveRep& dialog) {
            dialog.show();
            pictures[QStringLiteral("export-dialog.png")] = picture(dialog);
            dialog.hide();
        });
        form.mKartClick();
        setSaveRepRunner(previous);

        // Written before the history window opens, so its picture shows these entries.
        writeDayOfWork(form);
        {
            TLogF history(&form);
            history.resize(900, 420);
            history.show();
            pictures[QStringLiteral("history.png")] = picture(history);
        }
        form.hide();
    } catch (const fb::Error& e) {
        fail(e.message());
    }
    // Any box shown fails the run even when every picture was taken.
    if (messages->count > 0)
        fail(QStringLiteral("the windows showed messages while the pictures were taken"));

    if (!picturesFolder.isEmpty()) {
        QDir().mkpath(picturesFolder);
        // Each picture is saved under its key as file name, so the format follows its ".png"
        // extension.
        for (auto it = pictures.constBegin(); it != pictures.constEnd(); ++it)
            if (!it.value().save(picturesFolder + QLatin1Char('/') + it.key()))
                fail(QStringLiteral("cannot write %1/%2").arg(picturesFolder, it.key()));
    }
    if (const QString problem = manual::writeManualPdf(markdown, pictures, args[1]); !problem.isEmpty())
        fail(problem);
    return 0;
}
