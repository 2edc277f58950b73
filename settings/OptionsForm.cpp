/*
 * Loads and stores the settings dialog: the page header and footer texts in the User group of a
 * settings file, and the register-wide values read and written through RegisterSettings. load
 * records the rights level and the current number as read, and store uses both to decide which
 * fields to check and what to change, so load comes first. Every check runs before anything is
 * written, and the settings file is written before the database.
 */
#include "OptionsForm.h"
#include "ui_OptionsForm.h"

#include "data/FieldCheck.h"
#include "data/RegisterSettings.h"
#include "platform/Guarded.h"
#include "platform/IniFile.h"
#include "platform/Messages.h"

namespace pelvor {
namespace {

const QString kUser = QStringLiteral("User");
const QString kHeaderKey = QStringLiteral("pageheader");
const QString kFooterKey = QStringLiteral("pagefooter");

// A whole number typed into a field: its value, or nothing.
std::optional<int> wholeNumber(const QString& text) {
    bool ok = false;
    // Surrounding spaces are allowed; empty text, a non-number or a value outside the int range
    // gives nothing. For example " 42 " gives 42, while "4x" gives nothing.
    const int n = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

} // namespace

TOptionsForm::TOptionsForm(QWidget* parent) : QDialog(parent), ui(new Ui::TOptionsForm) {
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    ui->Printer_GB->hide();
    QPalette yellow = ui->lastn->palette();
    // The start number field takes the dialog's tooltip colours for its background and text.
    yellow.setColor(QPalette::Base, palette().color(QPalette::ToolTipBase));
    yellow.setColor(QPalette::Text, palette().color(QPalette::ToolTipText));
    ui->lastn->setPalette(yellow);
    connect(ui->bOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->bCancel, &QPushButton::clicked, this, &QDialog::reject);
    setFixedSize(sizeHint());
}

TOptionsForm::~TOptionsForm() { delete ui; }

void TOptionsForm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Focus is set after the base show, so it lands on the header text rather than on the first
    // field in tab order.
    ui->PrHeader->setFocus();
}

bool TOptionsForm::load(TDataModule1& dm, int rightsLevel, const QString& settingsPath) {
    rights_ = rightsLevel;
    RegisterSettings s;
    if (!guarded([&] { s = ReadRegisterSettings(dm); }))
        return false;
    // A value that is null keeps what the field showed before.
    if (s.startNumber.isValid())
        ui->lastn->setText(s.startNumber.toString());
    if (s.owner.isValid())
        ui->edSob->setText(s.owner.toString());
    // This value is kept so that store writes the current number only when it changed; a null
    // value counts as 0.
    loadedCurrent_ = s.currentNumber.isValid() ? s.currentNumber.toInt() : 0;
    if (s.currentNumber.isValid())
        ui->currn->setText(s.currentNumber.toString());
    if (s.minYears.isValid())
        ui->DateNum->setText(s.minYears.toString());
    // The shared values need the level that may change cards; the owner and
    // the years, level 1.
    ui->currn->setEnabled(rights_ < 3);
    ui->edSob->setEnabled(rights_ == 1);
    ui->DateNum->setEnabled(rights_ == 1);

    const IniFile ini(settingsPath);
    // The defaults apply when the key is absent from the settings file.
    ui->PrHeader->setText(ini.readString(kUser, kHeaderKey, QStringLiteral("КЛАСИРАНЕ ЗА TARNIS ОТ")));
    ui->PrFooter->setText(ini.readString(kUser, kFooterKey, QStringLiteral("Проверил:_________")));
    return true;
}

bool TOptionsForm::store(TDataModule1& dm, const QString& settingsPath) {
    // Every value is checked before any is written; a refusal names the field.
    const auto refuse = [](const QString& why) {
        showError(kBadInput, QStringLiteral("Грешка"), why);
        return false;
    };
    const auto notWhole = [&](const QString& label) {
        return refuse(QStringLiteral("Полето „%1“ трябва да съдържа цяло число.").arg(label));
    };
    // The page texts are single lines of the settings file, in its code page.
    const std::pair<QString, QString> pageTexts[] = {
        {QStringLiteral("Текст за заглавие на класирането"), ui->PrHeader->text()},
        {QStringLiteral("Текст в долната част на листа на класирането"), ui->PrFooter->text()},
    };
    // Each page text goes through checkFieldText, and the first non-empty reason refuses the
    // store.
    for (const auto& [label, text] : pageTexts)
        if (const QString why = checkFieldText(label, text, 0); !why.isEmpty())
            return refuse(why);
    RegisterSettingsChange change;
    // Fields this level could not edit are not read, so their parts of change stay unset.
    if (rights_ < 3) {
        const std::optional<int> current = wholeNumber(ui->currn->text());
        if (!current)
            return notWhole(QStringLiteral("Текущ"));
        // An unchanged number stays unset, so it is not written back. With 17 loaded, "17" leaves
        // it unset and "18" sets 18.
        if (*current != loadedCurrent_)
            change.currentNumber = current;
    }
    if (rights_ == 1) {
        // For level 1 the owner is always set, even when unchanged, and is checked against the
        // S_INFO column of NOM.
        change.owner = ui->edSob->text();
        if (const QString why = checkColumnText(QStringLiteral("Собственик"), *change.owner, QStringLiteral("NOM"),
                                                QStringLiteral("S_INFO"));
            !why.isEmpty())
            return refuse(why);
        // An empty years field leaves minYears unset; any other text must be a whole number.
        if (!ui->DateNum->text().trimmed().isEmpty()) {
            change.minYears = wholeNumber(ui->DateNum->text());
            if (!change.minYears)
                return notWhole(
                    QStringLiteral("Не можете да впишете картон в картотеката при регистрация на адрес по-малко от"));
        }
    }
    IniFile ini(settingsPath);
    // A failure to write the settings file stops the store before any database change.
    if (!ini.writeStrings(kUser, {{kHeaderKey, ui->PrHeader->text()}, {kFooterKey, ui->PrFooter->text()}}))
        return refuse(QStringLiteral("Файлът с настройките „%1“ не може да бъде записан.").arg(settingsPath));
    if (!guarded([&] { StoreRegisterSettings(dm, change); }))
        return false;
    // Updating loadedCurrent_ lets a later store on the same dialog compare against what was just
    // stored.
    if (change.currentNumber)
        loadedCurrent_ = *change.currentNumber;
    return true;
}

} // namespace pelvor
