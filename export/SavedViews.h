#pragma once
// Saved report views: a named choice of ticked columns of one grid, kept per
// user in an ini file, offered again by the export dialog of the same grid.
//
// The file holds "[VELMARViewMain]" with "SectionCount", the highest view
// number given out, and one section per view named
// "<prefix>_<number>", where the prefix names the form, the container, the
// grid, the detail grid, the user and the grid's column counts (see
// ViewSectionPrefix). A view section holds:
//   GridColCount, COL_NAME_<i>, COL_VIS_<i>        the master grid's columns
//   GridColCountD, COL_NAMED_<i>, COL_VISD_<i>     the detail grid's, when it has any
//   User, ViewName
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace pelvor {

struct ViewColumn {
    QString caption;
    bool ticked = false;
};

// The identifying part of a name: without the characters  ' ' ! " # ' * + , - . / : ; ? \ _
// and with the Latin letters a-z and the Cyrillic а-я in capitals; every
// other character stays as it is (ё among them).
// "Main-Form_1" -> "MAINFORM1", "Списък-2" -> "СПИСЪК2".
QString MakeIdentUpper(const QString& text);

// The position (from 1) of the last occurrence of `part` in `text`, compared
// without regard to case, among those followed by at least one more character
// of the text; 0 when there is none.
int LastPosText(const QString& part, const QString& text);

// "VELMARView_<FORM>_<CONTAINER>_<GRID>_<DETAIL>_<user>_<masterCount>_<detailCount>",
// the names passed through MakeIdentUpper, "NONAME" for an empty detail, the
// user as given.
QString ViewSectionPrefix(const QString& form, const QString& container, const QString& grid, const QString& detail,
                          const QString& user, int masterCount, int detailCount);

class TSaveRepView {
public:
    QString formName, containerName, gridName, detailName = QStringLiteral("NONAME"), viewName, user;
    QString sectionPrefix;
    int viewNumber = -1; // -1: the section name carries no number
    std::vector<ViewColumn> masterColumns, detailColumns;

    bool hasDetail() const { return !detailColumns.empty(); }
    // sectionPrefix + "_" + viewNumber
    QString sectionName() const;
};

// The views of one views file.
class TSaveRepViewSettings {
public:
    explicit TSaveRepViewSettings(QString iniPath);

    const QString& path() const { return path_; }

    // Replaces the set with the views of the file, in file order. A file that
    // cannot be read, or a broken view, ends the loading without a word; the
    // views read before it stay.
    void load();
    // The highest view number given out so far: the file's SectionCount, or
    // a higher number a loaded view carries.
    int sectionCount() const { return sectionCount_; }
    // Loading and creation order.
    const std::vector<std::unique_ptr<TSaveRepView>>& views() const { return views_; }
    // The view with the number, or nullptr; a negative number finds nothing.
    TSaveRepView* find(int viewNumber);
    // The views for a grid: with the section prefix and the user given, both
    // compared without regard to case, in the set's order. Views without a
    // number are never offered.
    std::vector<const TSaveRepView*> offered(const QString& prefix, const QString& user) const;
    // Gives the view the next number and the section prefix of its own names
    // and column counts, adds it to the set and writes it. The view stays in
    // the set even when the file cannot be written; `written` tells. When the
    // count has reached the largest number, the view gets none (-1) and is
    // not written.
    TSaveRepView& create(TSaveRepView view, bool* written = nullptr);
    // Writes the view's section and the section count; keys of the section
    // that are not written stay. False when the file cannot be written.
    bool write(const TSaveRepView& view);
    // Removes the view's section from the file and the view from the set; the
    // section count stays. False, with the set unchanged, when there is no
    // such view or the file cannot be written.
    bool erase(int viewNumber);

private:
    QString path_;
    int sectionCount_ = 0;
    std::vector<std::unique_ptr<TSaveRepView>> views_;
};

// Ticks the dialog's columns (captions and ticks in list order) as the view
// has them: each of the view's master columns in turn sets the tick of the
// first item of the same caption, compared without regard to case. Items the
// view does not name keep their ticks; the order never changes. Does nothing
// and returns false when the view has a different number of master columns
// than the list, or the ticks do not match the captions.
bool ApplyViewTicks(const TSaveRepView& view, const QStringList& captions, std::vector<bool>& ticks);

} // namespace pelvor
