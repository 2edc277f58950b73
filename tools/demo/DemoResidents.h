#pragma once
// The residents file of the substitute population register for the demo
// families: every member with a valid personal number, except a few the
// register does not know, with names that mostly match the card, addresses
// from the family's address, registration dates and identity cards.
// The same families and seed give the same file.
#include "DemoData.h"

#include <QSaveFile>
#include <QSet>
#include <QString>

#include <vector>

namespace pelvor {

// Writes the file family by family; nothing reaches `path` before finish().
class DemoResidentsWriter {
public:
    // Throws std::runtime_error when the file cannot be created.
    DemoResidentsWriter(const QString& path, unsigned seed);
    void add(const demo::DemoFamily& family);
    // Writes out what was added, still away from `path`; throws
    // std::runtime_error when it cannot be written (a full disk).
    void flush();
    // Puts the file in place; throws std::runtime_error when it cannot.
    void finish();
    int residents() const { return residents_; }

private:
    void writeLine(const QStringList& values);

    QSaveFile file_;
    unsigned seed_;
    QSet<QString> written_;
    int residents_ = 0;
};

// The whole file at once.
void writeDemoResidents(const QString& path, const std::vector<demo::DemoFamily>& families, unsigned seed);

} // namespace pelvor
