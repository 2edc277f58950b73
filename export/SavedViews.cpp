/*
 * Keeps saved views in an ini file through IniFile: load() reads every section, takes the number
 * counter from the main section and parses each view section into a TSaveRepView, while create(),
 * write() and erase() change the file and the in-memory set together. The counter sectionCount_ is
 * shared by load() and create(): without a load() first, numbering starts again from 1. Section
 * names split back into prefix and number through LastPosText, the inverse of sectionName(). Keys
 * are looked up without regard to case through the Entries class.
 */
#include "SavedViews.h"

#include "platform/IniFile.h"

#include <QHash>
#include <QStringView>

#include <algorithm>
#include <limits>

namespace pelvor {
namespace {

const QString kViewPrefix = QStringLiteral("VELMARView");
const QString kMainSection = QStringLiteral("VELMARViewMain");
const QString kSectionCount = QStringLiteral("SectionCount");
const QString kNoName = QStringLiteral("NONAME");

// More columns than any grid has: the count is broken, and so is the view.
constexpr int kMaxColumns = 10000;

bool sameText(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// The value as a whole number, or `fallback`.
int toWhole(const QString& text, int fallback) {
    // A value that does not parse as a whole number, the empty text among them, gives the
    // fallback.
    bool ok = false;
    const int n = text.toInt(&ok);
    return ok ? n : fallback;
}

// The entries of one section looked up by key without regard to case; the
// first of a key that occurs twice counts, as IniFile::readString has it.
class Entries {
public:
    // Keys are case-folded so a lookup in any case finds them; the contains() check keeps the
    // first value of a repeated key.
    explicit Entries(const IniEntries& entries) {
        values_.reserve(qsizetype(entries.size()));
        for (const auto& [key, value] : entries) {
            const QString folded = key.toCaseFolded();
            if (!values_.contains(folded))
                values_.insert(folded, value);
        }
    }
    QString text(const QString& key, const QString& fallback) const {
        return values_.value(key.toCaseFolded(), fallback);
    }
    // A missing key passes an empty text to toWhole, so it yields the fallback.
    int whole(const QString& key, int fallback) const { return toWhole(text(key, QString()), fallback); }

private:
    QHash<QString, QString> values_;
};

// Reads the columns stored under `countKey`, `nameKey` + i and `visKey` + i;
// false when the count is broken.
bool readColumns(const Entries& entries, const QString& countKey, const QString& nameKey, const QString& visKey,
                 std::vector<ViewColumn>& out) {
    // A missing count reads as 0, and a negative one runs the loop zero times; both give an empty,
    // valid column list.
    const int count = entries.whole(countKey, 0);
    if (count > kMaxColumns)
        return false;
    for (int i = 0; i < count; ++i) {
        const QString n = QString::number(i);
        // A missing caption reads as "NONAME"; a missing or non-numeric visibility reads as 0,
        // unticked.
        out.push_back({entries.text(nameKey + n, kNoName), entries.whole(visKey + n, 0) != 0});
    }
    return true;
}

void addColumns(IniEntries& out, const std::vector<ViewColumn>& columns, const QString& countKey,
                const QString& nameKey, const QString& visKey) {
    out.emplace_back(countKey, QString::number(columns.size()));
    for (size_t i = 0; i < columns.size(); ++i) {
        const QString n = QString::number(i);
        out.emplace_back(nameKey + n, columns[i].caption);
        out.emplace_back(visKey + n, columns[i].ticked ? QStringLiteral("1") : QStringLiteral("0"));
    }
}

// The view a section holds, or nullptr when it is broken.
std::unique_ptr<TSaveRepView> readView(const IniSection& section) {
    auto view = std::make_unique<TSaveRepView>();
    // The 1-based position splits the name around its last underscore: "X_12" gives 2, so left(1)
    // is "X" and mid(2) is "12". A name ending in "_" finds no underscore and keeps the whole name
    // as its prefix.
    const int underscore = LastPosText(QStringLiteral("_"), section.name);
    if (underscore == 0) {
        view->sectionPrefix = section.name;
    } else {
        view->sectionPrefix = section.name.left(underscore - 1);
        // An unparsable or negative number becomes -1, the unnumbered marker.
        view->viewNumber = std::max(toWhole(section.name.mid(underscore), -1), -1);
    }
    const Entries entries(section.entries);
    // A section without detail keys reads an empty detail list; only a count above kMaxColumns
    // breaks the view.
    if (!readColumns(entries, QStringLiteral("GridColCount"), QStringLiteral("COL_NAME_"), QStringLiteral("COL_VIS_"),
                     view->masterColumns) ||
        !readColumns(entries, QStringLiteral("GridColCountD"), QStringLiteral("COL_NAMED_"),
                     QStringLiteral("COL_VISD_"), view->detailColumns))
        return nullptr;
    view->viewName = entries.text(QStringLiteral("ViewName"), kNoName);
    view->user = entries.text(QStringLiteral("User"), QStringLiteral("NOUSER"));
    return view;
}

bool isLatinLower(char16_t c) { return c >= u'a' && c <= u'z'; }
// а..я, the Windows-1251 bytes E0..FF; ё and the other letters of 80..DF are left out.
bool isCyrillicLower(char16_t c) { return c >= u'\u0430' && c <= u'\u044F'; }

} // namespace

QString MakeIdentUpper(const QString& text) {
    static constexpr QStringView kDropped = u" !\"#'*+,-./:;?\\_";
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (kDropped.contains(ch))
            continue;
        if (isLatinLower(c) || isCyrillicLower(c))
            out += QChar(c - 0x20); // a..z -> A..Z, а..я -> А..Я
        else
            out += ch;
    }
    return out;
}

int LastPosText(const QString& part, const QString& text) {
    const QStringView whole(text);
    // The start at size - part.size - 1 skips a match that ends the text; i + 1 makes the result
    // 1-based, so "A_B" gives 2.
    for (qsizetype i = text.size() - part.size() - 1; i >= 0; --i)
        if (whole.mid(i, part.size()).compare(part, Qt::CaseInsensitive) == 0)
            return int(i + 1);
    return 0;
}

QString ViewSectionPrefix(const QString& form, const QString& container, const QString& grid, const QString& detail,
                          const QString& user, int masterCount, int detailCount) {
    const QStringList parts{kViewPrefix,
                            MakeIdentUpper(form),
                            MakeIdentUpper(container),
                            MakeIdentUpper(grid),
                            detail.isEmpty() ? kNoName : MakeIdentUpper(detail),
                            user,
                            QString::number(masterCount),
                            QString::number(detailCount)};
    return parts.join(QLatin1Char('_'));
}

QString TSaveRepView::sectionName() const { return sectionPrefix + QLatin1Char('_') + QString::number(viewNumber); }

TSaveRepViewSettings::TSaveRepViewSettings(QString iniPath) : path_(std::move(iniPath)) {}

void TSaveRepViewSettings::load() {
    // Cleared first, so an unreadable file leaves an empty set and a count of 0.
    views_.clear();
    sectionCount_ = 0;
    std::vector<IniSection> sections;
    if (!IniFile(path_).readSections(sections))
        return;
    // Should the main section occur more than once, the last one sets the count; a negative count
    // becomes 0.
    for (const IniSection& section : sections)
        if (sameText(section.name, kMainSection))
            sectionCount_ = std::max(Entries(section.entries).whole(kSectionCount, 0), 0);
    for (const IniSection& section : sections) {
        // The main section shares the prefix, so it is excluded by name.
        if (!section.name.startsWith(kViewPrefix, Qt::CaseInsensitive) || sameText(section.name, kMainSection))
            continue;
        auto view = readView(section);
        // A broken view stops the loading; the views after it in the file are dropped.
        if (!view)
            return;
        // A number beyond the count (a count that was not written) is given out all the same.
        sectionCount_ = std::max(sectionCount_, view->viewNumber);
        views_.push_back(std::move(view));
    }
}

TSaveRepView* TSaveRepViewSettings::find(int viewNumber) {
    if (viewNumber < 0)
        return nullptr;
    const auto it =
        std::find_if(views_.begin(), views_.end(), [&](const auto& v) { return v->viewNumber == viewNumber; });
    return it == views_.end() ? nullptr : it->get();
}

std::vector<const TSaveRepView*> TSaveRepViewSettings::offered(const QString& prefix, const QString& user) const {
    std::vector<const TSaveRepView*> out;
    for (const auto& v : views_)
        if (v->viewNumber >= 0 && sameText(v->sectionPrefix, prefix) && sameText(v->user, user))
            out.push_back(v.get());
    return out;
}

TSaveRepView& TSaveRepViewSettings::create(TSaveRepView view, bool* written) {
    // A count at the largest number (a file edited by hand) leaves no next
    // one: the view stays without a number and is not written.
    const bool numbered = sectionCount_ < std::numeric_limits<int>::max();
    // Numbers start at 1 above the highest given out, so an erased view's number is never reused
    // while the file keeps its count.
    view.viewNumber = numbered ? ++sectionCount_ : -1;
    view.sectionPrefix = ViewSectionPrefix(view.formName, view.containerName, view.gridName, view.detailName, view.user,
                                           int(view.masterColumns.size()), int(view.detailColumns.size()));
    views_.push_back(std::make_unique<TSaveRepView>(std::move(view)));
    // The short-circuit keeps an unnumbered view from being written.
    const bool ok = numbered && write(*views_.back());
    if (written)
        *written = ok;
    // The unique_ptr keeps the reference valid across later push_back calls, as long as the view
    // stays in the set.
    return *views_.back();
}

bool TSaveRepViewSettings::write(const TSaveRepView& view) {
    IniEntries entries;
    // Four single keys (the two counts, User, ViewName) and two keys per column.
    entries.reserve(4 + 2 * (view.masterColumns.size() + view.detailColumns.size()));
    addColumns(entries, view.masterColumns, QStringLiteral("GridColCount"), QStringLiteral("COL_NAME_"),
               QStringLiteral("COL_VIS_"));
    // Without a detail, no detail keys are written at all, so any from an earlier write stay in
    // the section.
    if (view.hasDetail())
        addColumns(entries, view.detailColumns, QStringLiteral("GridColCountD"), QStringLiteral("COL_NAMED_"),
                   QStringLiteral("COL_VISD_"));
    entries.emplace_back(QStringLiteral("User"), view.user);
    entries.emplace_back(QStringLiteral("ViewName"), view.viewName);
    IniFile ini(path_);
    // The count is written only after the view's section succeeds.
    return ini.writeStrings(view.sectionName(), entries) &&
           ini.writeString(kMainSection, kSectionCount, QString::number(sectionCount_));
}

bool TSaveRepViewSettings::erase(int viewNumber) {
    const TSaveRepView* view = find(viewNumber);
    // The file is changed first, so a failed erase leaves the set as it was.
    if (!view || !IniFile(path_).eraseSection(view->sectionName()))
        return false;
    // Matched by pointer, since find() has already picked the one view with that number.
    views_.erase(std::find_if(views_.begin(), views_.end(), [&](const auto& v) { return v.get() == view; }));
    return true;
}

bool ApplyViewTicks(const TSaveRepView& view, const QStringList& captions, std::vector<bool>& ticks) {
    // Checked before any tick changes, so a mismatch leaves the ticks untouched.
    if (view.masterColumns.size() != size_t(captions.size()) || ticks.size() != size_t(captions.size()))
        return false;
    // The views file keeps no blanks around a value ("  №" reads back as
    // "№"), so captions are matched without them.
    for (const ViewColumn& column : view.masterColumns) {
        const QString caption = column.caption.trimmed();
        // With duplicate captions only the first item takes the view's tick; a caption the list
        // lacks is skipped.
        const auto item = std::find_if(captions.begin(), captions.end(),
                                       [&](const QString& c) { return sameText(c.trimmed(), caption); });
        if (item != captions.end())
            ticks[size_t(item - captions.begin())] = column.ticked;
    }
    return true;
}

} // namespace pelvor
