/*
 * Tracks the current row of a CardListModel, held either in the cursor itself or through the
 * grid's getter and setter, and bounds every read and write of that row by the rows of the open
 * list. reopen reloads the list and puts the row back after a save.
 */
#include "CardListCursor.h"

namespace pelvor {

CardListCursor::CardListCursor(CardListModel& list) : list_(list) {
    currentRow_ = [this] { return list_.rowCount() > 0 ? ownRow_ : -1; };
    setCurrentRow_ = [this](int row) { ownRow_ = row; };
}

CardListCursor::CardListCursor(CardListModel& list, std::function<int()> currentRow,
                               std::function<void(int)> setCurrentRow)
    : list_(list), currentRow_(std::move(currentRow)), setCurrentRow_(std::move(setCurrentRow)) {}

int CardListCursor::rowCount() const { return list_.isOpen() ? list_.rowCount() : 0; }

int CardListCursor::currentRow() const {
    const int r = currentRow_();
    return r >= 0 && r < rowCount() ? r : -1;
}

void CardListCursor::setCurrentRow(int row) {
    if (row >= 0 && row < rowCount())
        setCurrentRow_(row);
}

QVariant CardListCursor::field(const QString& name) const {
    const int r = currentRow();
    return r < 0 ? QVariant() : list_.field(r, name);
}

void CardListCursor::reopen(fb::Transaction& tx, int cardId) {
    const int old = currentRow();
    list_.close();
    list_.open(tx);
    const int n = rowCount();
    if (n == 0)
        return;
    for (int r = 0; r < n; ++r) {
        if (list_.field(r, QStringLiteral("CARD_ID")).toInt() == cardId) {
            setCurrentRow_(r);
            return;
        }
    }
    // No row holds the card: an old row of 7 with 5 rows gives row 4, and an old row of -1 gives
    // row 0.
    setCurrentRow_(std::clamp(old, 0, n - 1));
}

} // namespace pelvor
