#pragma once
// The history window: the action log, oldest first, each entry's text cut to
// 150 characters; a double click on the text shows it whole.
#include <QDialog>

#include <functional>

namespace Ui {
class TLogF;
}

namespace pelvor {

class LogListModel;

class TLogF : public QDialog {
    Q_OBJECT
public:
    explicit TLogF(QWidget* parent = nullptr);
    ~TLogF() override;

    // Shows a whole text; installed by the program (the text viewer).
    std::function<void(const QString& text)> showText;

    void FormCreate(); // opens the log; a database error is shown
    void FormClose();
    void DBGrid1DblClick();
    LogListModel& log() { return *model_; }

protected:
    void done(int result) override;

private:
    Ui::TLogF* ui;
    LogListModel* model_;
};

} // namespace pelvor
