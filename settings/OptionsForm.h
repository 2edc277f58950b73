#pragma once
// The settings dialog: the ranking's page texts of the user's settings file
// and the register-wide numbers and owner kept in NOM.
#include <QDialog>

namespace Ui {
class TOptionsForm;
}

namespace pelvor {

class TDataModule1;

class TOptionsForm : public QDialog {
    Q_OBJECT
public:
    static inline const QString kBadInput = QStringLiteral("Грешно въведени данни");

    explicit TOptionsForm(QWidget* parent = nullptr);
    ~TOptionsForm() override;

    // Fills the dialog from NOM and from the settings file for a user of the
    // given rights level; false after a database error was shown.
    bool load(TDataModule1& dm, int rightsLevel, const QString& settingsPath);
    // Stores what the dialog holds after OK: checks the numbers first, then
    // writes the page texts and the NOM values. False, storing nothing,
    // after "Грешно въведени данни" or a database error was shown.
    bool store(TDataModule1& dm, const QString& settingsPath);

protected:
    void showEvent(QShowEvent* e) override;

private:
    Ui::TOptionsForm* ui;
    int rights_ = 6;
    int loadedCurrent_ = 0;
};

} // namespace pelvor
