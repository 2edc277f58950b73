#pragma once
// How an operation over many cards reports its progress: a caption, then a
// bar from 0 to 100 moved only when the rounded percentage changes, so that a
// run over any number of cards repaints the progress window at most about 100
// times. The window itself is a widget above this layer.
#include <QString>

namespace pelvor {

class ProgressReport {
public:
    virtual ~ProgressReport() = default;
    // Shows the window with `caption`, `width` pixels wide, the bar at 0.
    virtual void begin(const QString& caption, int width) = 0;
    // Moves the bar and repaints the window at once.
    virtual void setPosition(int percent) = 0;
    virtual void end() = 0; // hides the window
};

// The bar's position at item k (1-based) of n: k / (n + 1) * 100 rounded to
// the nearest integer, a half to the even neighbour. The fraction never
// reaches 1; from 199 items on, the last one rounds to 100.
int ProgressPercent(qint64 k, qint64 n);

// Walks one operation's items: begin() on creation, end() on destruction
// (also when the operation fails), the bar moved only when its position changes.
class ProgressSteps {
public:
    ProgressSteps(ProgressReport* report, const QString& caption, int width, qint64 total);
    ~ProgressSteps();
    ProgressSteps(const ProgressSteps&) = delete;
    ProgressSteps& operator=(const ProgressSteps&) = delete;

    void step(qint64 k); // item k of total is being worked on
    int moves() const { return moves_; }

private:
    ProgressReport* report_;
    qint64 total_;
    int position_ = 0;
    int moves_ = 0;
};

} // namespace pelvor
