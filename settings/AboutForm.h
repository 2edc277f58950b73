#pragma once
// The about box: the program's picture and name, the version and the maker
// with links to its site and e-mail, and its telephone numbers.
#include <QDialog>
#include <QIcon>
#include <QPixmap>

namespace Ui {
class TAboutForm;
}

namespace pelvor {

// The program's picture drawn at the given size from its SVG source.
QPixmap ProgramPicture(int size);
// The program's window icon, in the sizes a desktop asks for.
QIcon ProgramIcon();

class TAboutForm : public QDialog {
    Q_OBJECT
public:
    // The pale cyan background (BGR colour value 16776176).
    static inline const QColor kBackground{0xF0, 0xFB, 0xFF};

    explicit TAboutForm(QWidget* parent = nullptr);
    ~TAboutForm() override;

    // Opens the clicked link's address (kept as its hint) with the system.
    void Label5Click(const QString& address);

private:
    Ui::TAboutForm* ui;
};

} // namespace pelvor
