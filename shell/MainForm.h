#pragma once
// The main window: toolbar, menus, the search panel and the card list.
#include "LoginInfo.h"

#include "card/CardMode.h"
#include "data/CardListModel.h"
#include "data/Search.h"

#include <QDialog>
#include <QMainWindow>

#include <functional>
#include <memory>

class QCheckBox;
class QPrinter;
class QLabel;
class QMenu;
class QWidget;

namespace Ui {
class TMainForm;
}

namespace pelvor {

class TDataModule1;
class TStatusForm;
class TOptionsForm;
class TNomForm;
class TEGNRepair;
class TKlasForm;
class TLbdNamesForm;
class TPrintForm;
class TReportPreview;
class EgnRepairSource;

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    static inline const QString kSearchCaption = QStringLiteral("Търсене");
    static inline const QString kRankingCaption = QStringLiteral("Класиране");
    static inline const QString kInvalidCaption = QStringLiteral("Невалидни ЕГН-та");
    // The tabs of TabSet1: the whole register, the last search, and the tab
    // that the ranking or the invalid numbers view adds while it is shown.
    static constexpr int kAllCardsTab = 0;
    static constexpr int kSearchTab = 1;
    static constexpr int kAddedTab = 2;
    // A change of every listed card shows the progress window from this many cards.
    static constexpr size_t kProgressFrom = 500;

    TMainForm(LoginInfo login, LoginServices services, QWidget* parent = nullptr);
    ~TMainForm() override;

    // Opens the card window to register a new card or on the list's current
    // card; installed by the program.
    std::function<void(CardMode mode, bool canEdit)> openCard;
    // Shows the personal number correction dialog on the list's current row;
    // true when it closed asking to open the card. Tests replace it.
    std::function<bool()> correctNumber;
    // Shows the ranking dialog modally; true when confirmed. Tests replace it.
    std::function<bool(TKlasForm& dialog)> chooseRanking;
    // Shows the preview of the printed ranking modally. Tests replace it.
    std::function<void(TReportPreview& preview)> showPreview;
    // The printer setup dialog PrinterDlg of the certificate: true when
    // confirmed. Tests replace it.
    std::function<bool(QPrinter& printer)> choosePrinter;
    // Shows the name comparison window modally. Tests replace it.
    std::function<void(TLbdNamesForm& window)> showLbdNames;

    // Handlers, named after their controls.
    void FormShow();        // the log-in steps, on the first showing
    void SearchClick();
    bool TabSet1Change(int newIndex);
    void RunSearch();       // throws fb::Error when the query fails
    void FamilyGridDblClick();
    void FamilyGridKeyPress(int key);
    void FamilyGridCellClick();
    // The state menu pm_s: rebuilt for the current row at each pop-up; its
    // items set the state of the current card or of every listed card.
    void GetSTATUS();
    void SetSTATUS(int code);
    void SetALLSTATUS(int code);
    void tbRegisterClick();
    void tbRefreshClick();
    void tbExitClick();
    void mPassChangeClick();
    void mUsersClick() {}
    void mInvalidClick();
    void mClassClick();
    // The members' names against the population register (F10).
    void mLBDNamesClick();
    // The list command (F7, tbSpravka): prints the ranking on its tab and
    // exports the list elsewhere; mKartClick always exports.
    void ListClick();
    void mKartClick();
    // Prints the official certificate of the current card.
    void mSlBelClick();
    // The history window of the action log.
    void loginfClick();
    // The about box, and the user manual opened with the system's viewer.
    void mAboutClick();
    void hlpbtnClick();
    // Shows the about box modally. Tests replace it.
    std::function<void(QDialog& about)> showAbout;
    // The settings dialog: loaded, shown and stored. Tests replace how it
    // is shown (true for OK).
    void mOptionsClick();
    // The nomenclature editor; tests replace how it is shown.
    void mNomsClick();
    std::function<void(QDialog& editor)> showNoms;
    std::function<bool(QDialog& options)> showOptions;
    // Records each card's place of the ranking shown in its CLASSINFO and at
    // the end of its trail; run after the ranking was printed.
    void SaveRankingPlaces();

    // For the other windows.
    CardListModel& list() { return *model_; }
    int rightsLevel() const { return rights_; }
    const QString& searchFilter() const { return searchFilter_; }
    QString rankingOrder; // the order line of the ranking tab
    QTabBar* tabs() const;
    QLabel* statusPanel() const { return statusCount_; }
    QMenu* stateMenu() const { return pm_s; }
    TStatusForm* progressWindow() const { return statusForm_; }
    int currentRow() const;
    void setCurrentRow(int row);
    bool loggedIn() const { return loggedIn_; }

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    struct Criterion {
        QCheckBox* box;
        std::vector<QWidget*> inputs;
        bool exclusive; // unchecks all others
    };

    void connectSignals();
    void criterionEdited(QCheckBox* box);
    void applyCheckRule(QCheckBox* box);
    void setActiveLook(QWidget* w, bool active);
    SearchCriteria criteria() const;
    void fillSearchLists();
    void openList();         // opens the list and shows the row count; throws fb::Error
    void showRowCount();
    void showInvalidCount();
    void tabChanged(int index);
    bool invalidViewSelected() const;
    bool rankingShown() const;
    void printRanking();
    bool offerCorrection(); // true when the correction dialog was shown
    QStringList stateNames() const;
    void changeStates(const std::vector<int>& cardIds, int code, bool withProgress);
    QVariant currentRegNum() const;
    void refreshList(const QVariant& regNum);

    Ui::TMainForm* ui;
    LoginInfo login_;
    LoginServices services_;
    CardListModel* model_;
    QLabel* statusCount_;
    QMenu* pm_s;
    TStatusForm* statusForm_;
    std::unique_ptr<EgnRepairSource> holderNumbers_; // the list as the correction dialog walks it
    std::unique_ptr<TEGNRepair> egnRepair_;
    std::unique_ptr<TPrintForm> printForm_;
    TOptionsForm* optionsForm_; // created once: it keeps what it showed
    TNomForm* nomForm_ = nullptr; // created at its first use, then reused
    std::unique_ptr<TLbdNamesForm> lbdNames_; // made at its first use, kept for the run
    std::unique_ptr<QPrinter> printer_; // the certificate's printer, kept between prints
    std::vector<Criterion> criteria_;
    QString searchFilter_;
    QString searchCaption_ = kSearchCaption;
    int rights_ = 0;
    int previousTab_ = kAllCardsTab;
    bool shown_ = false;
    bool loggedIn_ = false;
    bool changingTab_ = false;
};

// The one main window of the run.
TMainForm* MainForm();

} // namespace pelvor
