#pragma once
// The personal number correction window: the clerk walks the cards whose
// holder has an invalid number and corrects the numbers one by one. The
// window holds no SQL; it works on the main window's list.
#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class EGNRepair;
}

namespace pelvor {

// The list the dialog walks: the main card list, whose rows are cards joined with their holder.
class EgnRepairSource {
public:
    virtual ~EgnRepairSource() = default;
    virtual int rowCount() const = 0;
    virtual int currentRow() const = 0;          // -1 when the list is empty
    virtual void setCurrentRow(int row) = 0;     // moves the main list too
    virtual QString holderName(int row) const = 0;
    virtual QString storedNumber(int row) = 0;   // the holder's EGN as stored now; throws fb::Error
    virtual void storeNumber(int row, const QString& text) = 0; // stores and commits-retaining; throws fb::Error
};

class TEGNRepair : public QDialog {
    Q_OBJECT
public:
    enum NavigateBtn { nbFirst, nbPrior, nbNext, nbLast };

    static inline const QString kCaption = QStringLiteral("Редактиране на ЕГН");
    static inline const QString kInvalidCaption = QStringLiteral("Невалидно ЕГН");
    static inline const QString kNotTenDigits = QStringLiteral("ЕГН-то не е 10 цифри!");
    static inline const QString kNoValidDate =
        QStringLiteral("ЕГН-то не отговаря на валидна дата.Желаете ли го запишете?");
    static inline const QString kChanged = QStringLiteral("ЕГН-то е сменено.");

    // exec() returns Accepted only when the clerk asked to open the card of
    // the list's current row.
    explicit TEGNRepair(EgnRepairSource& source, QWidget* parent = nullptr);
    ~TEGNRepair() override;

    // Handlers, named after their controls. The key handlers return true
    // when they took the key.
    void FormShow();
    void NavClick(NavigateBtn button);
    void OKClick();
    void SpeedButton2Click();
    bool EgnEditKeyPress(const QString& text);
    bool EgnEditKeyDown(int key);
    bool FormKeyPress(const QString& text);
    void FormClose();

    // The holder and the stored number of the list's current row.
    void ShowCurrentNumber();

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitName();
    void focusNumber();

    std::unique_ptr<Ui::EGNRepair> ui;
    EgnRepairSource& source_;
};

} // namespace pelvor
