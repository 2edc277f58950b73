#pragma once
// The ranking window: the clerk reads which families are ranked, sets the
// order of the criteria after the group and the points, and starts the
// ranking. The window holds no SQL; the caller builds the query from
// orderClause().
#include "RankingOrder.h"

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class KlasForm;
}

namespace pelvor {

class TKlasForm : public QDialog {
    Q_OBJECT
public:
    static inline const QString kCaption = QStringLiteral("Класиране");

    // exec() returns Accepted when the clerk asked for the ranking.
    explicit TKlasForm(QWidget* parent = nullptr);
    ~TKlasForm() override;

    // Handlers, named after their controls. The moves follow RankingOrder
    // and keep the moved row selected.
    void FormShow();
    void sbUpClick();
    void sbDownClick();

    // The ORDER BY of the ranking query, in the order the list shows.
    QString orderClause() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    int selectedRow() const;
    void showOrder(int selected);
    void fitList();
    void centreOnScreen();

    std::unique_ptr<Ui::KlasForm> ui;
    RankingOrder order_;
};

} // namespace pelvor
