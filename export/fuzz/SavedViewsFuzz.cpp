// libFuzzer entry over the saved views of the export dialog: the input is the
// views file. Loading gives views whose numbers the section count covers;
// each view written alone into a new file loads back the same; a view
// created in the file comes after the loaded ones and erasing it gives the
// file's views back, with the section count kept.
#include "export/SavedViews.h"
#include "platform/IniFile.h"
#include "platform/Win1251.h"
#include "platform/fuzz/FuzzSupport.h"

#include <algorithm>
#include <cstdint>
#include <limits>

using namespace pelvor;
using pelvor::fuzz::check;

namespace {

// Writing is a rewrite of the file per value: more columns only take longer.
constexpr size_t kMaxWrittenColumns = 64;

bool sameColumns(const std::vector<ViewColumn>& a, const std::vector<ViewColumn>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const ViewColumn& x, const ViewColumn& y) {
        return x.caption == y.caption && x.ticked == y.ticked;
    });
}

// The fields a views file keeps (names of form, container and grid live in
// the section prefix only).
bool sameView(const TSaveRepView& a, const TSaveRepView& b) {
    return a.sectionPrefix == b.sectionPrefix && a.viewNumber == b.viewNumber && a.viewName == b.viewName &&
           a.user == b.user && sameColumns(a.masterColumns, b.masterColumns) &&
           sameColumns(a.detailColumns, b.detailColumns);
}

size_t columnCount(const TSaveRepView& v) { return v.masterColumns.size() + v.detailColumns.size(); }

// What loading gives, whatever the file holds.
void checkLoaded(TSaveRepViewSettings& settings) {
    check(settings.sectionCount() >= 0, "the section count is never negative");
    for (const auto& view : settings.views()) {
        check(view->viewNumber >= -1, "a view number is -1 or a number given out");
        check(view->viewNumber <= settings.sectionCount(), "the section count covers every loaded view");
        check(view->sectionPrefix.startsWith(QStringLiteral("VELMARView"), Qt::CaseInsensitive),
              "a view comes from a VELMARView section");
        const auto offered = settings.offered(view->sectionPrefix.toLower(), view->user.toUpper());
        const bool isOffered = std::find(offered.begin(), offered.end(), view.get()) != offered.end();
        check(isOffered == (view->viewNumber >= 0), "a view with a number is offered for its prefix and user");
        if (view->viewNumber >= 0) {
            const TSaveRepView* found = settings.find(view->viewNumber);
            check(found && found->viewNumber == view->viewNumber, "a view is found by its number");
        }
    }
    check(settings.find(-1) == nullptr, "a negative number finds nothing");
}

// The number of sections loading looks at.
size_t viewSections(const QString& path) {
    std::vector<IniSection> sections;
    IniFile(path).readSections(sections);
    return size_t(std::count_if(sections.begin(), sections.end(), [](const IniSection& s) {
        return s.name.startsWith(QStringLiteral("VELMARView"), Qt::CaseInsensitive) &&
               s.name.compare(QStringLiteral("VELMARViewMain"), Qt::CaseInsensitive) != 0;
    }));
}

// A lone CR or a NUL inside a line of the file reads into a text, and the
// views file refuses to write one back.
bool writable(const TSaveRepView& view) {
    const auto plain = [](const QString& t) { return !t.contains(QChar(u'\r')) && !t.contains(QChar(u'\0')); };
    for (const QString* t : {&view.formName, &view.containerName, &view.gridName, &view.detailName, &view.viewName,
                             &view.user, &view.sectionPrefix})
        if (!plain(*t))
            return false;
    for (const auto* columns : {&view.masterColumns, &view.detailColumns})
        for (const ViewColumn& c : *columns)
            if (!plain(c.caption))
                return false;
    return true;
}

// One view, written into a file of its own, loads back as it was.
void checkWrittenAlone(const TSaveRepView& view) {
    if (!writable(view))
        return;
    const QString path = pelvor::fuzz::scratchFile(QStringLiteral("alone.ini"));
    pelvor::fuzz::removeFile(path);
    TSaveRepViewSettings fresh(path);
    check(fresh.write(view), "a loaded view is written");
    TSaveRepViewSettings again(path);
    again.load();
    check(again.views().size() == 1 && sameView(*again.views().front(), view), "a written view loads back");
    check(again.sectionCount() == std::max(view.viewNumber, 0), "the count written covers the view");
}

// A name as the export dialog lets it through: the views file holds each
// value on one line and refuses a line break or NUL.
QString oneLine(QString text) {
    for (const QChar c : {QChar(u'\n'), QChar(u'\r'), QChar(u'\0')})
        text.replace(c, QLatin1Char(' '));
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const QString path = pelvor::fuzz::scratchFile(QStringLiteral("pelvor-views.ini"));
    pelvor::fuzz::writeBytes(path, input);

    TSaveRepViewSettings settings(path);
    settings.load();
    checkLoaded(settings);

    for (const auto& view : settings.views())
        if (columnCount(*view) <= kMaxWrittenColumns)
            checkWrittenAlone(*view);

    // A new view, named from the input's end as the user would type it, into
    // a file whose views all loaded.
    if (viewSections(path) != settings.views().size())
        return 0;
    const int countBefore = settings.sectionCount();
    std::vector<TSaveRepView> before;
    for (const auto& view : settings.views())
        before.push_back(*view);
    const QString typed = oneLine(fromWin1251(input.substr(input.size() > 16 ? input.size() - 16 : 0)));
    TSaveRepView view;
    view.formName = QStringLiteral("MainForm");
    view.containerName = QStringLiteral("GroupBox1");
    view.gridName = QStringLiteral("FamilyGrid");
    view.user = settings.views().empty() ? QStringLiteral("clerk") : settings.views().front()->user;
    view.viewName = typed;
    view.masterColumns = {{QStringLiteral("  №"), true}, {QStringLiteral("Име"), false}, {typed, true}};
    if (!writable(view))
        return 0; // the user name came from the file with a character the file cannot hold
    bool written = false;
    const QByteArray file = pelvor::fuzz::readBytes(path);
    const TSaveRepView& created = settings.create(view, &written);
    if (countBefore == std::numeric_limits<int>::max()) {
        check(created.viewNumber == -1 && !written, "after the largest number a view gets none");
        check(pelvor::fuzz::readBytes(path) == file, "a view without a number is not written");
        return 0;
    }
    check(created.viewNumber == countBefore + 1, "a new view takes the next number");
    check(settings.sectionCount() == created.viewNumber, "the count is the new number");
    check(written, "a new view is written");

    TSaveRepViewSettings reloaded(path);
    reloaded.load();
    checkLoaded(reloaded);
    check(reloaded.views().size() == before.size() + 1, "the new view loads after the others");
    for (size_t i = 0; i < before.size(); ++i)
        check(sameView(*reloaded.views()[i], before[i]), "creating a view keeps the others");
    const TSaveRepView& back = *reloaded.views().back();
    TSaveRepView expected = created;
    for (ViewColumn& c : expected.masterColumns)
        c.caption = c.caption.trimmed();
    expected.viewName = expected.viewName.trimmed();
    check(sameView(back, expected), "a new view loads as created, without blanks around its texts");
    check(reloaded.sectionCount() == created.viewNumber, "the count is kept");

    check(reloaded.erase(created.viewNumber), "the new view is erased");
    TSaveRepViewSettings erased(path);
    erased.load();
    check(erased.views().size() == before.size(), "erasing gives the other views back");
    for (size_t i = 0; i < before.size(); ++i)
        check(sameView(*erased.views()[i], before[i]), "erasing keeps the others");
    check(erased.sectionCount() == created.viewNumber, "erasing never lowers the count");
    return 0;
}
