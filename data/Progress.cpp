/*
 * Maps an item's place to a bar position and drives a ProgressReport through one operation.
 */
#include "Progress.h"

#include <cmath>

namespace pelvor {

int ProgressPercent(qint64 k, qint64 n) {
    // std::nearbyint rounds a half to the even neighbour in the default mode.
    return int(std::nearbyint(double(k) / double(n + 1) * 100.0));
}

ProgressSteps::ProgressSteps(ProgressReport* report, const QString& caption, int width, qint64 total)
    : report_(report), total_(total) {
    if (report_) {
        report_->begin(caption, width);
        report_->setPosition(0);
    }
}

ProgressSteps::~ProgressSteps() {
    if (report_)
        report_->end();
}

void ProgressSteps::step(qint64 k) {
    const int p = ProgressPercent(k, total_);
    // position_ starts at 0 like the bar, so steps that still round to 0 report nothing.
    if (p == position_)
        return;
    position_ = p;
    ++moves_;
    if (report_)
        report_->setPosition(p);
}

} // namespace pelvor
