#pragma once
// The main window: toolbar, menus, the search panel and the card list.
#include "LoginInfo.h"

#include "data/CardListModel.h"
#include "data/Search.h"

#include <QMainWindow>

#include <functional>

class QCheckBox;
class QLabel;
class QWidget;

namespace Ui {
class TMainForm;
}

namespace pelvor {

class TDataModule1;

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    static inline const QString kSearchCaption = QStringLiteral("Търсене");
    static inline const QString kRankingCaption = QStringLiteral("Класиране");
    static inline const QString kInvalidCaption = QStringLiteral("Невалидни ЕГН-та");

    TMainForm(LoginInfo login, LoginServices services, QWidget* parent = nullptr);
    ~TMainForm() override;

    // Opens the card window: mode 0 registers a new card, mode 1 opens the
    // list's current card; installed by the card window.
    std::function<void(int mode, bool canEdit)> openCard;

    // Handlers, named after their controls.
    void FormShow();        // the log-in steps, on the first showing
    void SearchClick();
    bool TabSet1Change(int newIndex);
    void RunSearch();       // throws fb::Error when the query fails
    void FamilyGridDblClick();
    void FamilyGridKeyPress(int key);
    void tbRegisterClick();
    void tbRefreshClick();
    void tbExitClick();
    void mPassChangeClick();
    void mUsersClick() {}
    void mInvalidClick();

    // For the other windows.
    CardListModel& list() { return *model_; }
    int rightsLevel() const { return rights_; }
    const QString& searchFilter() const { return searchFilter_; }
    QString rankingOrder; // the order line of the ranking tab
    QTabBar* tabs() const;
    QLabel* statusPanel() const { return statusCount_; }
    int currentRow() const;
    void setCurrentRow(int row);
    bool loggedIn() const { return loggedIn_; }

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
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
    // Runs a command, showing a database error with the server's text.
    void guarded(const std::function<void()>& command);
    bool invalidViewSelected() const;

    Ui::TMainForm* ui;
    LoginInfo login_;
    LoginServices services_;
    CardListModel* model_;
    QLabel* statusCount_;
    QLabel* statusSecond_;
    std::vector<Criterion> criteria_;
    QString searchFilter_;
    QString searchCaption_ = kSearchCaption;
    int rights_ = 0;
    int previousTab_ = 0;
    bool shown_ = false;
    bool loggedIn_ = false;
    bool exiting_ = false;
    bool changingTab_ = false;
};

// The one main window of the run.
TMainForm* MainForm();

} // namespace pelvor
