#pragma once
// The card window's view of the main card list: which card is current, how
// to move over the list and how to reopen it after a save.
#include "data/CardListModel.h"

#include <functional>

namespace pelvor {

class CardListCursor {
public:
    // Moves over `list`, keeping its own current row (the first).
    explicit CardListCursor(CardListModel& list);
    // Moves over `list` whose current row is kept by its grid.
    CardListCursor(CardListModel& list, std::function<int()> currentRow, std::function<void(int)> setCurrentRow);

    CardListModel& list() { return list_; }
    int rowCount() const;
    int currentRow() const;
    void setCurrentRow(int row);
    // A field of the current row; invalid when there is none.
    QVariant field(const QString& name) const;
    // The row of a registration number, or -1.
    int rowOfRegNum(int regNum) const { return list_.rowOfRegNum(regNum); }

    // Reopens the list on the transaction and makes the card with this id
    // current when the list holds it, otherwise the row nearest the old one.
    void reopen(fb::Transaction& tx, int cardId);

private:
    CardListModel& list_;
    std::function<int()> currentRow_;
    std::function<void(int)> setCurrentRow_;
    int ownRow_ = 0;
};

} // namespace pelvor
