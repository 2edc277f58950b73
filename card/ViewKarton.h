#pragma once
// The card window: registers a new card or shows and changes the current
// card of the main list, with the family's members, the checks and the save.
#include "CardListCursor.h"
#include "CardMode.h"
#include "CardRules.h"
#include "CardStore.h"
#include "Members.h"

#include <QDialog>

#include <functional>
#include <memory>

class QComboBox;
class QDateEdit;

namespace Ui {
class TViewKart;
}

namespace pelvor {

class TDataModule1;

class TViewKart : public QDialog {
    Q_OBJECT
public:
    enum NavigateButton { nbFirst, nbPrior, nbNext, nbLast };

    static inline const QString kCloseQuestion = QStringLiteral("Искате ли да запазите промените върху картона");
    static inline const QString kNotAvailable = QStringLiteral("Командата не е достъпна в тази версия.");
    static inline const QString kPrintFailed = QStringLiteral("Моля затворете Document.rtf или output.rtf!");
    // A save that finds the card changed at another workstation asks what to do.
    static inline const QString kChangedElsewhereCaption = QStringLiteral("Запитване");
    static inline const QString kChangedElsewhere =
        QStringLiteral("Картонът е променен от друго работно място, след като е зареден в този прозорец.");
    static inline const QString kReload = QStringLiteral("Презареждане");
    static inline const QString kSaveOver = QStringLiteral("Запис върху тях");
    static inline const QString kBackToEditing = QStringLiteral("Отказ");
    static inline const QString kDeletedElsewhere =
        QStringLiteral("Картонът е изтрит от друго работно място, след като е зареден в този прозорец. Нищо не е "
                       "записано и картонът не е създаден отново.");
    // A save that waited the lock timeout for a row another workstation holds.
    static inline const QString kCardHeld = QStringLiteral(
        "Картонът се променя в момента от друго работно място. Нищо не е записано: опитайте отново след малко.");
    static inline const QString kRegistrationHeld = QStringLiteral(
        "Друго работно място регистрира картон в момента. Нищо не е записано: опитайте отново след малко.");
    // The question for a card changed elsewhere; `added`: the members the
    // other workstation added, which a save over its changes removes.
    static QString changedElsewhereQuestion(const std::vector<StoredMember>& added);

    // `dm` null: the shared data module, looked up at each use.
    TViewKart(TDataModule1* dm, std::unique_ptr<CardListCursor> cursor, QWidget* parent = nullptr);
    ~TViewKart() override;

    // Shows the window modally, to register a new card or on the main
    // list's current card. Returns when the window closes.
    void OpenCard(CardMode mode, bool canEdit);
    // What OpenCard does before showing: mode, permission, first tab, title.
    // A following show() loads the window without waiting for it to close.
    void prepare(CardMode mode, bool canEdit);

    // The window's state.
    CardMode Mode = CardMode::Register;
    bool CanEdit = false;
    int CardId = 0;
    bool Modified = false;
    bool RowJustAdded = false;
    int MinAddressYears = 0;
    bool ListEmpty() const { return members_.listEmpty(); }
    const MemberList& members() const { return members_; }
    CardListCursor& cursor() { return *cursor_; }

    // Loading and moving.
    void FormShow();
    void LoadCard();
    void FillFromNom(QComboBox* box, const QString& column);
    void LoadClick();
    // Enter in the number box of a shown card loads the typed card; true when handled.
    bool ebRegNumKeyDown(int key);
    void DBNavigator1Click(NavigateButton button);
    void ShowClick();
    void CancelClick();
    // The closing steps; false keeps the window open (a save asked for failed).
    bool FormClose();

    // The members. Rows are numbered from 1.
    int selectedRow() const;
    void FamilyListSelectCell(int row);
    void AddClick();
    void ModifyClick();
    void DeleteClick();
    void Button1Click();
    void ButtonFillPrsClick();
    void PersonTypeSelect();
    void pojizClick();
    void cbSocGrupaChange();
    void UpdateDisabilityPanel();
    void PutMemberRow(int row);
    void ClearMemberEditor();
    int CountMembers();
    int CountChildren();

    // Checking and saving.
    void OKClick();
    // Writes the card; true when it was saved (or there was nothing to save).
    bool SaveCard();
    void TakeSnapshot();
    const CardSnapshot& snapshot() const { return snapshot_; }
    // The shown card as loaded: what its save expects to find stored.
    const std::optional<CardVersion>& loaded() const { return loaded_; }

    // "Печат": the card as stored (the loaded one, or the one just
    // registered) filled into the card template, in output.rtf of the
    // user's folder, opened with the system's program.
    void ButtonPrintClick();
    // Where "Печат" looks for the card template; empty: cardTemplateFolders().
    QStringList templateFolders;

    // "ЛБД", installed by its window; without it the button says that the
    // command is not available.
    std::function<void()> registerCheck;

protected:
    void showEvent(QShowEvent* e) override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void connectSignals();
    // Sizes the window to what its pages show, within the screen's free
    // area: the pages scroll when the screen is too small. Opening, the
    // window comes up in the middle of the screen; growing, it is moved
    // back onto the screen where it would leave it.
    void fitToScreen(bool centre);
    // A drop-down list at least as wide as its longest entry.
    void fitToEntries(QComboBox* box);
    void showCard(int cardId);
    void fillCard(int cardId);
    void renderMembers();
    // The member list's column widths: from the widths they start with
    // (loading a card) or from the present ones, each widened to its title
    // and its cells.
    void sizeColumns(bool fromStart);
    void selectRow(int row);
    void showCounts();
    void updateNavigator();
    // Fields and commands that change the card answer only when it can be saved.
    void applyEditRights();
    // On a shown card with editing allowed and unsaved changes: the closing
    // question; false when a save was asked for and failed.
    bool confirmLeavingCard();
    CardForm cardForm() const;
    MemberInput memberInput() const;
    void markModified();
    void reopenList(int cardId);

    Ui::TViewKart* ui;
    TDataModule1& dm() const;

    TDataModule1* dm_;
    std::unique_ptr<CardListCursor> cursor_;
    MemberList members_;
    CardSnapshot snapshot_;
    std::optional<CardVersion> loaded_;
    QString loadedRegNum_;
    bool loading_ = false;
    bool rendering_ = false;
    bool mouseInList_ = false;
};

// The card window of the run: the first one created.
TViewKart* ViewKart();

} // namespace pelvor
