#pragma once
// The printed ranking: a landscape list of the ranked families with a title,
// the date, the page numbers and a footer line, laid out over the card list
// as the ranking tab shows it.
#include "platform/print/BandedReport.h"

#include <QString>
#include <vector>

namespace pelvor {

class CardListModel;

// One printed column: its title and the list field it shows.
struct PrintColumn {
    QString title;
    QString field;
    double width; // points
    Qt::Alignment align = Qt::AlignLeft;
    bool wraps = false;     // onto the second line of its row
    int maxChars = -1;      // the first characters of the display text only
};

// The page header and footer texts of the per-user settings file.
struct PageTexts {
    static inline const QString kDefaultHeader = QStringLiteral("КЛАСИРАНЕ ЗА TARNIS ОТ");
    static inline const QString kDefaultFooter = QStringLiteral("Проверил:_________");
    QString header = kDefaultHeader;
    QString footer = kDefaultFooter;
};
// Reads "pageheader" and "pagefooter" of the section "User" into `texts`,
// the defaults standing for absent keys; false, leaving `texts` as it was,
// when the settings file cannot be opened.
bool ReadPageTexts(const QString& settingsPath, PageTexts& texts);
// "Файлът с настройки '<folder>pelvor.ini' не може да бъде отворен или редактиран!"
QString SettingsUnreadableText();

// The holder of the ranking report; never shown.
class TPrintForm {
public:
    TPrintForm();

    QString Title = PageTexts::kDefaultHeader;
    QString Footer = PageTexts::kDefaultFooter;
    bool printed = false; // a print run finished since the flag was cleared
    std::vector<PrintColumn> columns;

    // The sixth column, designed to show the points' description.
    void setSixthColumn(const QString& title, const QString& field);
    // The report over the rows the list shows now; it reads them while it
    // draws, so the list must stay as it is until the report is done with.
    BandedReport report(const CardListModel& list) const;
};

} // namespace pelvor
