#pragma once
// Priority points of a family: the points, the items that gave them, the
// children's count and average age, the disabled members and the two family
// marks, derived from the card's members and three card fields and stored
// on the card. Everything runs inside the caller's transaction: nothing here
// starts, commits or rolls back.
#include "platform/firebird/Firebird.h"

#include <QString>

#include <functional>
#include <optional>

namespace pelvor {

// The card's data cannot give points (a disability validity that is not a
// date, a card without a group date). Raised before anything is written;
// it reaches the caller as a database error would, with a readable message.
class PointsError : public fb::Error {
public:
    using fb::Error::Error;
};

// What one computation stores on the card.
struct CardPoints {
    int kids = 0;            // KIDS: children under 18 and expected children
    int points = 0;          // POINTS
    QString description;     // POINTS_DESCR
    double kidsAge = 0;      // KIDS_AGE: average age of the counted children
    bool onlyParent = false; // ONLY_PARENT, stored as -1 / 0
    int invalids = 0;        // N_INVALIDS: members with a valid disability of 90 % or more
    bool youngFamily = false; // YOUNG_FAMILY, stored as -1 / 0
};

// Whole years completed by a member known to be under 18: a birthday counts
// once the current time is later than its 00:00. -1 for a birth date within
// the coming year.
int ChildAgeYears(const QString& egn);

// Computes and stores the points of many cards with statements prepared once.
class PointsCalculator {
public:
    explicit PointsCalculator(fb::Transaction& transaction);

    // Computes the card's points as of Clock::now() and writes them to the
    // card. No card with this CARD_ID: nothing is written, no result.
    // Throws PointsError (nothing written) when the data cannot give points.
    std::optional<CardPoints> compute(int cardId);

private:
    fb::Statement read_;   // the card's three fields with its members
    fb::Statement update_; // the seven computed columns
};

// Computes and stores one card's points; returns the points (0 when there
// is no such card).
int ComputeCardPoints(fb::Transaction& transaction, int cardId);

// Called before each card with its place k (1 = the first) and the number
// of cards.
using PointsProgress = std::function<void(int k, int total)>;

// The points of every card as of Clock::now(), highest CARD_ID first, each
// card computed as PointsCalculator::compute does. The cards and their
// members are read in one ordered pass and each card is written once all its
// rows are in, so a whole register costs one read and one update per card.
class PointsPass {
public:
    // Counts the cards of the transaction's view.
    explicit PointsPass(fb::Transaction& transaction);
    int cards() const { return cards_; }

    // Returns the number of cards done. The first card that fails stops the
    // pass with a PointsError naming its registration number and the reason;
    // the cards before it stay changed in the transaction for the caller to
    // commit or roll back.
    int run(const PointsProgress& progress = {});

private:
    fb::Transaction& transaction_;
    int cards_ = 0;
};

// PointsPass over the whole register.
int recomputeAllPoints(fb::Transaction& transaction, const PointsProgress& progress = {});

} // namespace pelvor
