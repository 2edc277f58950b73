// The main window's own list on a large register: the list opened and shown
// with its row count, a search by name and the invalid-number view, each
// against the engine's bare fetch of the same query text in the same run.
#include "bench/BenchRegister.h"
#include "data/DataModule.h"
#include "platform/Messages.h"
#include "shell/MainForm.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include <cstdio>
#include <cstdlib>

using namespace pelvor;

namespace {

// Records the engine has read for the attachment so far, seen from a
// monitoring attachment of its own: a fresh transaction each time, since a
// transaction sees the monitoring tables as they were at its first look.
qint64 recordReads(fb::Attachment& monitor, qint64 attachmentId) {
    fb::Transaction tx(monitor);
    const qint64 reads =
        fb::scalar(tx,
                   QStringLiteral("select R.MON$RECORD_SEQ_READS + R.MON$RECORD_IDX_READS from MON$ATTACHMENTS A "
                                  "join MON$RECORD_STATS R on R.MON$STAT_ID = A.MON$STAT_ID "
                                  "where A.MON$ATTACHMENT_ID = ?"),
                   {fb::val(attachmentId)})
            .toLongLong();
    tx.commit();
    return reads;
}

double bareFetch(fb::Transaction& tx, const QString& sql) {
    const double t0 = bench::seconds();
    fb::Statement st(tx, sql);
    fb::ResultSet rs = st.open();
    while (rs.next()) {
    }
    return bench::seconds() - t0;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int families = argc > 1 ? std::atoi(argv[1]) : 100000;
    const fb::ConnectParams p = bench::benchRegister(families);
    const QString user = QStringLiteral("Бенчмарк");
    {
        TDataModule1 setup;
        setup.connect(p);
        auto& tx = setup.Transaction();
        if (fb::scalar(tx, QStringLiteral("select count(*) from USERS where NAME = ?"), {fb::val(user)}).toInt() == 0)
            fb::execute(tx, QStringLiteral("insert into USERS (NAME, LOGIN, ROLE_NAME, PASS_HASH) values (?, 'bench', "
                                           "'USER1', '-')"),
                        {fb::val(user)});
        setup.commit();
    }
    TDataModule1 dm;
    TMainForm form(LoginInfo{p.database, {}, p.user, p.password, user, QStringLiteral("bench"), QStringLiteral("USER1")},
                   {});
    auto* grid = form.findChild<QTableView*>(QStringLiteral("FamilyGrid"));

    // Opening: the log-in steps open the list; the refresh reopens it the same way.
    form.show();
    app.processEvents();
    auto& tx = dm.Transaction();
    const QString listSql = form.list().query().sqlText();
    double bareList = 1e9, shown = 1e9;
    for (int r = 0; r < 3; ++r) {
        bareList = std::min(bareList, bareFetch(tx, listSql));
        const double t0 = bench::seconds();
        form.tbRefreshClick();
        grid->viewport()->repaint();
        app.processEvents();
        shown = std::min(shown, bench::seconds() - t0);
    }
    std::printf("%s\n", qPrintable(form.statusPanel()->text()));
    std::printf("bare fetch of the list query: %.3f s\n", bareList);
    std::printf("list refreshed and shown:     %.3f s  ratio %.2f\n", shown, shown / bareList);

    // Search by name: typed in the panel and run with the search button.
    auto* name = form.findChild<QLineEdit*>(QStringLiteral("sName"));
    name->setText(QStringLiteral("иван"));
    emit name->textEdited(name->text());
    double bareSearch = 1e9, search = 1e9;
    for (int r = 0; r < 3; ++r) {
        const double t0 = bench::seconds();
        form.SearchClick();
        grid->viewport()->repaint();
        app.processEvents();
        search = std::min(search, bench::seconds() - t0);
        bareSearch = std::min(bareSearch, bareFetch(tx, form.list().query().sqlText()));
    }
    std::printf("%s\n", qPrintable(form.statusPanel()->text()));
    std::printf("bare fetch of the name search: %.3f s\n", bareSearch);
    std::printf("search run and shown:          %.3f s  ratio %.2f\n", search, search / bareSearch);

    // The invalid-number view: the list query without a filter line, only the
    // holders whose personal number is invalid kept. The engine's record
    // reads while it opens show whether anything is read per row.
    fb::Attachment monitor = fb::Attachment::connect(p);
    const qint64 attachmentId =
        fb::scalar(tx, QStringLiteral("select CURRENT_CONNECTION from RDB$DATABASE")).toLongLong();
    double bareInvalid = 1e9, invalid = 1e9;
    qint64 viewReads = 0, bareReads = 0;
    for (int r = 0; r < 3; ++r) {
        qint64 before = recordReads(monitor, attachmentId);
        const double t0 = bench::seconds();
        form.mInvalidClick();
        grid->viewport()->repaint();
        app.processEvents();
        invalid = std::min(invalid, bench::seconds() - t0);
        viewReads = recordReads(monitor, attachmentId) - before;
        before = recordReads(monitor, attachmentId);
        bareInvalid = std::min(bareInvalid, bareFetch(tx, form.list().query().sqlText()));
        bareReads = recordReads(monitor, attachmentId) - before;
    }
    std::printf("%s of %d holders\n", qPrintable(form.statusPanel()->text()), form.list().query().rowCount());
    std::printf("records read: view %lld, bare fetch %lld\n", static_cast<long long>(viewReads),
                static_cast<long long>(bareReads));
    std::printf("bare fetch of the list query:        %.3f s\n", bareInvalid);
    std::printf("invalid-number view opened and shown: %.3f s  ratio %.2f\n", invalid, invalid / bareInvalid);

    // The ranking tab in the default order, as a ranking shows it once the
    // points are refreshed.
    form.rankingOrder = QStringLiteral("order by GRUPA,POINTS DESC,REGDATE,KIDS DESC,ONLY_PARENT DESC,N_INVALIDS DESC,"
                                       "YOUNG_FAMILY DESC,HARD_LIFE DESC,KIDS_AGE DESC");
    double bareRanking = 1e9, ranking = 1e9;
    for (int r = 0; r < 3; ++r) {
        form.tabs()->setCurrentIndex(TMainForm::kAllCardsTab);
        form.tabs()->addTab(TMainForm::kRankingCaption);
        const double t0 = bench::seconds();
        form.tabs()->setCurrentIndex(TMainForm::kAddedTab);
        grid->viewport()->repaint();
        app.processEvents();
        ranking = std::min(ranking, bench::seconds() - t0);
        bareRanking = std::min(bareRanking, bareFetch(tx, form.list().query().sqlText()));
    }
    std::printf("%s in the ranking\n", qPrintable(form.statusPanel()->text()));
    std::printf("bare fetch of the ranking query: %.3f s\n", bareRanking);
    std::printf("ranking tab opened and shown:    %.3f s  ratio %.2f\n", ranking, ranking / bareRanking);
    return 0;
}
