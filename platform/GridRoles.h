#pragma once
// Roles a list model answers in its horizontal header so that windows which
// export or print a grid can tell its columns apart without knowing the model.
#include <Qt>

namespace pelvor {

enum GridRole : int {
    // The column's own background colour; none when it shows the grid's.
    ColumnColourRole = Qt::UserRole + 0x100,
    // True when the column's field holds floating-point numbers.
    FloatingColumnRole,
};

} // namespace pelvor
