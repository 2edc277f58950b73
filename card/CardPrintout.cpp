/*
 * Builds the name–value pairs of the printed card from one RGS_CARD row, the NOM code texts and
 * the card's RGS_PERSON rows, then fills the RTF template with them. CardPrintVariables reads the
 * card row first, then loads NOM once for every coded column and passes the same NomValues on to
 * the member lines, so a printout runs a single NOM query. PrintCard picks the template, asks for
 * the variables and hands them to rtf::Report. A missing template, a missing card, and rtf and fb
 * errors each become a CardPrintResult with a reason.
 */
#include "CardPrintout.h"

#include "CardRules.h"
#include "Members.h"

#include "data/DataModule.h"
#include "ident/Dates.h"
#include "ident/YesNo.h"
#include "platform/Clock.h"
#include "platform/DateTime.h"
#include "platform/ProgramFiles.h"
#include "platform/rtf/RtfReport.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <map>

namespace pelvor {
namespace {

// The date a null date column prints as.
const QDate kZeroDate(1899, 12, 30);

// A null date prints as kZeroDate rather than as an empty text.
QString printedDate(const fb::Record& r, const QString& column) {
    const QDateTime d = r.dateTime(column);
    return dateText(d.isValid() ? d.date() : kZeroDate);
}

// The NOM values of some columns, every row read in one query, looked up as
// TDataModule1::NomText and NomList look them up.
class NomValues {
public:
    // One select covers all requested columns, e.g. {"GROUP1","STATUS"} gives "select N, GROUP1,
    // STATUS from NOM", so list column i is result column i + 1. Null cells are skipped, so a row
    // is stored under a column only where it has a value; a repeated N keeps the last row read.
    NomValues(fb::Transaction& tx, const QStringList& columns) {
        fb::Statement st(tx, QStringLiteral("select N, %1 from NOM").arg(columns.join(QStringLiteral(", "))));
        fb::ResultSet rs = st.open();
        while (rs.next())
            for (int i = 0; i < int(columns.size()); ++i)
                if (!rs.isNull(i + 1))
                    values_[columns[i]][int(rs.integer(0))] = rs.text(i + 1);
    }

    // The value of row n, or nothing where NomText answers "false".
    std::optional<QString> text(const QString& column, int n) const {
        // A NOM row with no value in this column and an N that NOM lacks both give nothing.
        const std::map<int, QString>& rows = of(column);
        const auto it = rows.find(n);
        return it == rows.end() ? std::nullopt : std::optional<QString>(it->second);
    }
    // NomText as the card prints it: trimmed, empty where there is no value.
    QString printed(const QString& column, int n) const { return text(column, n).value_or(QString()).trimmed(); }

    // The list a drop-down of the card window offers: the values of rows 0..9
    // in order; an entry's position is its stored code.
    QStringList list(const QString& column) const {
        // std::map walks N in ascending order, so rows 0..9 come out sorted by N and rows outside
        // that range are left out.
        QStringList out;
        for (const auto& [n, value] : of(column))
            if (n >= 0 && n <= 9)
                out << value;
        return out;
    }

private:
    const std::map<int, QString>& of(const QString& column) const {
        // An unknown column yields this shared empty map instead of inserting into values_, which
        // lets of() stay const.
        static const std::map<int, QString> none;
        const auto it = values_.constFind(column);
        return it == values_.constEnd() ? none : it.value();
    }

    QHash<QString, std::map<int, QString>> values_;
};

// How long a member's disability decision holds: " до дата dd.mm.yyyy", or
// " Пожизнена " without a date or with one from the lifelong range.
QString validity(const fb::Record& r) {
    if (r.isNull(QStringLiteral("INV_DATE")))
        return QStringLiteral(" Пожизнена ");
    // The text is read back through ReadDateTimeText: "abc" prints as " до дата abc", while a
    // parsed date is reprinted through dateText.
    const QString text = r.text(QStringLiteral("INV_DATE")).trimmed();
    const std::optional<TDateTime> read = ReadDateTimeText(text);
    if (!read)
        return QStringLiteral(" до дата ") + text; // not a date: as it was entered
    const QDate date = fromTDateTime(*read).date();
    if (date > lifelongThreshold())
        return QStringLiteral(" Пожизнена ");
    return QStringLiteral(" до дата ") + dateText(date);
}

// Each RGS_PERSON row gives one line. Social group, disability and notes are appended only when
// their columns are not null, and the TELK number only inside the disability part. A SOCGRUPA code
// with no NOM text is left out, and a card with no members gives an empty text.
QString membersText(fb::Transaction& tx, int cardId, const NomValues& nom) {
    fb::Statement st(tx, QStringLiteral("select PERSON_TYPE, NAME, EGN, SOCGRUPA, INV_PROC, INV_DATE, TELK_NUM, NOTES "
                                        "from RGS_PERSON where CARD_ID = ?"));
    fb::ResultSet rs = st.open({fb::val(cardId)});
    auto text = [&](const char* column) { return rs.text(QString::fromLatin1(column)).trimmed(); };
    auto isNull = [&](const char* column) { return rs.isNull(QString::fromLatin1(column)); };
    QStringList lines;
    while (rs.next()) {
        QString line = TypeText(int(rs.integer(QStringLiteral("PERSON_TYPE")))).trimmed() + QStringLiteral(" с име ") +
                       text("NAME") + QStringLiteral(" и ЕГН ") + text("EGN");
        if (!isNull("SOCGRUPA"))
            if (const auto group = nom.text(QStringLiteral("SOCGRUPA"), int(rs.integer(QStringLiteral("SOCGRUPA")))))
                line += QStringLiteral(", Социална група: ") + group->trimmed();
        if (!isNull("INV_PROC")) {
            line += QStringLiteral(", Инвалид със процент на инвалидност ") + text("INV_PROC") + QStringLiteral(" %") +
                    validity(rs);
            if (!isNull("TELK_NUM"))
                line += QStringLiteral(", експертно решение на ТЕЛК ") + text("TELK_NUM");
        }
        if (!isNull("NOTES"))
            line += QStringLiteral(", Бележки: \"") + text("NOTES") + QLatin1Char('"');
        lines << line + QLatin1Char(';');
    }
    // The final trim strips only the two ends of the joined text, not the inner lines.
    return lines.join(QStringLiteral("\r\n")).trimmed();
}

} // namespace

// Loads only the SOCGRUPA column of NOM, the one the member lines need.
QString MembersText(TDataModule1& dm, int cardId) {
    fb::Transaction& tx = dm.Transaction();
    return membersText(tx, cardId, NomValues(tx, {QStringLiteral("SOCGRUPA")}));
}

std::optional<PrintVariables> CardPrintVariables(TDataModule1& dm, int cardId) {
    fb::Transaction& tx = dm.Transaction();
    fb::Statement st(tx, QStringLiteral("select REG_NUM, REGDATE, ADRESS, ADRESS_DATE, DOC_IDTXT, GROUP1, GRUPA_DATE, "
                                        "STATUS, GOT_HOUSE, HARD_LIFE, CHECK_DATE, CHECK_NAME, ALONE_PARENT, L_DATA, "
                                        "L_CONDITIONS, L_REASON, INCOME, KART, DEALS, ASSETS, LASTDEK_ID, "
                                        "LASTDEK_DATE, PROT_ID, PROT_DATE, CLASSINFO, NOTES "
                                        "from RGS_CARD where CARD_ID = ?"));
    fb::ResultSet rs = st.open({fb::val(cardId)});
    // No RGS_CARD row for the id means no variables, which PrintCard reports as an unsaved card.
    if (!rs.next())
        return std::nullopt;
    const NomValues nom(tx, {QStringLiteral("GROUP1"), QStringLiteral("STATUS"), QStringLiteral("LDATA"),
                             QStringLiteral("LREASON"), QStringLiteral("KARTFOR"), QStringLiteral("SOCGRUPA")});

    // Texts and numbers trimmed, null as empty; a null code counts as 0.
    auto text = [&](const char* column) { return rs.text(QString::fromLatin1(column)).trimmed(); };
    auto code = [&](const char* column) { return int(rs.integer(QString::fromLatin1(column))); };
    // Each card date ends in "г." with no space before it, unlike date_now, which has one.
    auto date = [&](const char* column) { return printedDate(rs, QString::fromLatin1(column)) + QStringLiteral("г."); };
    const QString yes = QStringLiteral("Да"), no = QStringLiteral("Не");

    // GROUP1 is looked up one row below its stored code. Code 3 prints NOM row 2, and a null code
    // (0) looks up row -1 and prints empty. The other coded columns use the code as the row. KART
    // indexes the drop-down list instead, so a code past its end prints empty.
    PrintVariables v = {
        {QStringLiteral("reg_nomer"), text("REG_NUM")},
        {QStringLiteral("reg_date"), date("REGDATE")},
        {QStringLiteral("address"), text("ADRESS")},
        {QStringLiteral("add_date"), date("ADRESS_DATE")},
        {QStringLiteral("vh_nom"), text("DOC_IDTXT")},
        {QStringLiteral("group"), nom.printed(QStringLiteral("GROUP1"), code("GROUP1") - 1)},
        {QStringLiteral("group_date"), date("GRUPA_DATE")},
        {QStringLiteral("cond"), nom.printed(QStringLiteral("STATUS"), code("STATUS"))},
        {QStringLiteral("cond_info"), text("GOT_HOUSE")},
        {QStringLiteral("hard_life"), code("HARD_LIFE") != 0 ? yes : no},
        {QStringLiteral("check_hard_date"), date("CHECK_DATE")},
        {QStringLiteral("check_hard_prs"), text("CHECK_NAME")},
        {QStringLiteral("alone"), YesNoText(code("ALONE_PARENT"))},
        {QStringLiteral("ap_type"), nom.printed(QStringLiteral("LDATA"), code("L_DATA"))},
        {QStringLiteral("ap_notes"), text("L_CONDITIONS")},
        {QStringLiteral("obit_type"), nom.printed(QStringLiteral("LREASON"), code("L_REASON"))},
        {QStringLiteral("dohod"),
         rs.isNull(QStringLiteral("INCOME")) ? QString() : incomeText(rs.number(QStringLiteral("INCOME")))},
        // The entry the card window shows for the stored code.
        {QStringLiteral("kartotekiran"), nom.list(QStringLiteral("KARTFOR")).value(code("KART")).trimmed()},
        {QStringLiteral("nedv_sdelki"), text("DEALS")},
        {QStringLiteral("dr_im"), text("ASSETS")},
        {QStringLiteral("last_dekl_num"), text("LASTDEK_ID")},
        {QStringLiteral("last_dekl_date"), date("LASTDEK_DATE")},
        {QStringLiteral("prot_num"), text("PROT_ID")},
        {QStringLiteral("prot_date"), date("PROT_DATE")},
        {QStringLiteral("notes"), text("CLASSINFO")},
        {QStringLiteral("notes1"), text("NOTES")},
    };
    // Everything needed from the card row is already in v, so the result set is closed before the
    // members query opens on the same transaction.
    rs.close();
    v.emplace_back(QStringLiteral("chlenove"), membersText(tx, cardId, nom));
    v.emplace_back(QStringLiteral("date_now"), dateText(Clock::now().date()) + QStringLiteral(" г."));
    // The user's name goes between slashes, so an empty name leaves "//".
    v.emplace_back(QStringLiteral("podpis_name"), (QLatin1Char('/') + dm.user.name + QLatin1Char('/')).trimmed());
    return v;
}

QStringList cardTemplateFolders() {
    return QStringList{QDir::currentPath()} + programDataFolders();
}

CardPrintResult PrintCard(TDataModule1& dm, int cardId, const QStringList& templateFolders, const QString& outputPath) {
    QString templatePath;
    // Folders are tried in order and the first one holding a regular file of this name wins. A
    // directory with that name is passed over.
    for (const QString& folder : templateFolders) {
        const QString path = QDir(folder).filePath(kCardTemplateName);
        if (QFileInfo(path).isFile()) {
            templatePath = path;
            break;
        }
    }
    if (templatePath.isEmpty())
        return {false, QStringLiteral("Шаблонът %1 не е намерен в: %2")
                           .arg(kCardTemplateName, templateFolders.join(QStringLiteral("; ")))};
    try {
        rtf::Report report;
        report.setFiles(templatePath, outputPath);
        // Reading inside the try turns an fb::Error from the register into the result's reason,
        // the same way an rtf::Error from the report is handled.
        const std::optional<PrintVariables> variables = CardPrintVariables(dm, cardId);
        if (!variables)
            return {false, QStringLiteral("Картонът не е записан в регистъра.")};
        for (const auto& [name, value] : *variables)
            report.addVariable(name, value);
        report.generateAndOpen();
    } catch (const rtf::Error& e) {
        return {false, e.message()};
    } catch (const fb::Error& e) {
        return {false, e.message()};
    }
    return {};
}

} // namespace pelvor
