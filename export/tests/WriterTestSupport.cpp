/*
 * Helpers that let the writer tests read exported files back and check them. zipPart takes one
 * member out of a .docx or .xlsx package. parseXml turns it into a tree of XmlNode values, and
 * readDocx and readXlsx walk that tree into flat layout records the tests compare against. File
 * helpers throw std::runtime_error on failure, so a broken output stops the test with a message.
 * convertWithOffice runs LibreOffice headless over written files.
 */
#include "WriterTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <zip.h>

#include <memory>
#include <stdexcept>

namespace pelvor {

// gtest finds this overload by argument-dependent lookup because it lives in the namespace of
// ExportResult.
void PrintTo(const ExportResult& result, std::ostream* os) {
    // Indexed by the enum's integer value, so the order must match ExportStatus's declaration
    // order.
    static const char* const kStatus[] = {"Written", "NoColumns", "Cancelled", "Failed"};
    *os << '{' << kStatus[static_cast<int>(result.status)] << ", \"" << result.message.toStdString() << "\", "
        << (result.open ? "open" : "not opened") << '}';
}

} // namespace pelvor

namespace pelvor::test {

// Needs a running test, since the folder name comes from gtest's current test info.
QString freshFolder(const QString& kind) {
    const QString dir = testDir() + QLatin1Char('/') + kind + QLatin1Char('-') +
                        QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Leftovers from an earlier run are removed first, so the test always starts from an empty
    // folder.
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    return dir;
}

QByteArray cp1251(const QString& text) {
    QStringEncoder enc("windows-1251");
    QByteArray out = enc.encode(text);
    // A character outside the code page marks the test failed, but the encoded bytes are still
    // returned.
    EXPECT_FALSE(enc.hasError());
    return out;
}

// The last line is also ended, so {"a", "b"} gives "a\r\nb\r\n" and an empty list gives a lone
// "\r\n".
QByteArray crlfLines(const QStringList& lines) {
    return cp1251(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return f.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // A partial write is treated like a failed open, so the file never silently holds fewer bytes
    // than given.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

QByteArray zipPart(const QString& path, const QString& name) {
    int error = 0;
    // zip_discard closes the archive without writing anything back, because it is only read.
    std::unique_ptr<zip_t, void (*)(zip_t*)> z(zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error),
                                               zip_discard);
    if (!z)
        throw std::runtime_error("not a zip package: " + path.toStdString());
    zip_stat_t st;
    // zip_stat gives the uncompressed size that is used to size the buffer; the part is opened
    // only when the stat succeeds.
    zip_file_t* f = zip_stat(z.get(), name.toUtf8().constData(), 0, &st) == 0
        ? zip_fopen(z.get(), name.toUtf8().constData(), 0)
        : nullptr;
    if (!f)
        throw std::runtime_error("no part " + name.toStdString() + " in " + path.toStdString());
    // The whole part is read in one call into a buffer of exactly the stated size.
    QByteArray out(static_cast<qsizetype>(st.size), '\0');
    const zip_int64_t n = zip_fread(f, out.data(), st.size);
    // The member is closed before the length check, so it is released even when the read came up
    // short.
    zip_fclose(f);
    if (n != static_cast<zip_int64_t>(st.size))
        throw std::runtime_error("short read of " + name.toStdString());
    return out;
}

// Looks only at direct children and returns the first match, or nullptr.
const XmlNode* XmlNode::child(const QString& n) const {
    for (const XmlNode& c : children)
        if (c.name == n)
            return &c;
    return nullptr;
}

// Depth-first walk in document order: each match comes before the matches nested inside it, and
// the node itself is never included.
std::vector<const XmlNode*> XmlNode::all(const QString& n) const {
    std::vector<const XmlNode*> out;
    for (const XmlNode& c : children) {
        if (c.name == n)
            out.push_back(&c);
        auto below = c.all(n);
        out.insert(out.end(), below.begin(), below.end());
    }
    return out;
}

// Returns a nameless root whose only element child is the document element, which is why callers
// start with child("w:document") or child("styleSheet").
XmlNode parseXml(const QByteArray& xml) {
    QXmlStreamReader r(xml);
    XmlNode root;
    // The stack holds the open elements. Its pointers stay valid because a node's children vector
    // grows only while that node is the innermost open element, and its own parent's vector does
    // not change until the node is closed.
    std::vector<XmlNode*> stack{&root};
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            XmlNode n;
            n.name = r.qualifiedName().toString();
            for (const auto& a : r.attributes())
                n.attrs.insert(a.qualifiedName().toString(), a.value().toString());
            // The new node is moved into its parent and then becomes the innermost open element.
            stack.back()->children.push_back(std::move(n));
            stack.push_back(&stack.back()->children.back());
        } else if (r.isEndElement()) {
            stack.pop_back();
        } else if (r.isCharacters()) {
            // Every text run, including whitespace between elements, is appended to the innermost
            // open element.
            stack.back()->text += r.text();
        }
    }
    // After an error the reader reports atEnd, so the loop stops and the error is turned into an
    // exception here.
    if (r.hasError())
        throw std::runtime_error("bad XML: " + r.errorString().toStdString());
    return root;
}

namespace {

// Only runs that are direct children of the paragraph count. Their w:t texts, tabs and breaks are
// joined in order.
DocxLayout::Para readPara(const XmlNode& p) {
    DocxLayout::Para para;
    if (const XmlNode* ppr = p.child("w:pPr"))
        if (const XmlNode* jc = ppr->child("w:jc"))
            para.align = jc->attr("w:val");
    for (const XmlNode& r : p.children) {
        if (r.name != "w:r")
            continue;
        for (const XmlNode& c : r.children) {
            if (c.name == "w:t")
                para.text += c.text;
            else if (c.name == "w:tab")
                para.text += '\t';
            else if (c.name == "w:br")
                para.text += '\n';
        }
    }
    return para;
}

} // namespace

// rows.at throws std::out_of_range for a row past the table.
QStringList DocxLayout::rowTexts(size_t row) const {
    QStringList out;
    for (const Para& p : rows.at(row))
        out << p.text;
    return out;
}

// Reads the body's direct children in order. Paragraphs before the first table go to before, all
// later ones to after. Table rows and grid widths from every table are added to one list.
DocxLayout readDocx(const QString& path) {
    DocxLayout d;
    const XmlNode doc = parseXml(zipPart(path, "word/document.xml"));
    // The body is taken as a direct child of the document element.
    const XmlNode* body = doc.child("w:document")->child("w:body");
    for (const XmlNode& n : body->children) {
        // A paragraph is put in before while no table has been seen yet, and in after otherwise.
        if (n.name == "w:p") {
            (d.tables == 0 ? d.before : d.after).push_back(readPara(n));
        } else if (n.name == "w:tbl") {
            ++d.tables;
            if (const XmlNode* jc = n.child("w:tblPr")->child("w:jc"))
                d.tableAlign = jc->attr("w:val");
            // Grid columns are gathered at any depth inside the table.
            for (const XmlNode* g : n.all("w:gridCol"))
                d.gridWidths.push_back(g->attr("w:w").toInt());
            for (const XmlNode& tr : n.children) {
                if (tr.name != "w:tr")
                    continue;
                std::vector<DocxLayout::Para> cells;
                // Only the first paragraph of each cell is read.
                for (const XmlNode& tc : tr.children)
                    if (tc.name == "w:tc")
                        cells.push_back(readPara(*tc.child("w:p")));
                d.rows.push_back(cells);
            }
        } else if (n.name == "w:sectPr") {
            // Page sizes come straight from the w:w and w:h attributes.
            const XmlNode* sz = n.child("w:pgSz");
            d.pageWidth = sz->attr("w:w").toInt();
            d.pageHeight = sz->attr("w:h").toInt();
            // Landscape only when w:orient says so explicitly; a missing attribute reads as
            // portrait.
            d.landscape = sz->attr("w:orient") == "landscape";
        }
    }
    const XmlNode styles = parseXml(zipPart(path, "word/styles.xml"));
    // The first w:sz under each run-properties default is taken; when there are several defaults,
    // the last one wins.
    for (const XmlNode* def : styles.all("w:rPrDefault"))
        if (const auto sizes = def->all("w:sz"); !sizes.empty())
            d.fontHalfPoints = sizes.front()->attr("w:val");
    return d;
}

// Collects the keys whose digits equal the row, then orders them like columns.
QStringList XlsxLayout::rowRefs(int row) const {
    QStringList refs;
    // Splits a reference such as "AB12" into letters "AB" and row "12".
    static const QRegularExpression ref("^([A-Z]+)([0-9]+)$");
    for (auto it = cells.begin(); it != cells.end(); ++it) {
        const auto m = ref.match(it.key());
        if (m.captured(2).toInt() == row)
            refs << it.key();
    }
    // Shorter references sort first, then alphabetically, so for row 3 the order is A3, B3, Z3,
    // AA3.
    std::sort(refs.begin(), refs.end(), [](const QString& a, const QString& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    return refs;
}

// Returns the first <col> range with min <= index <= max, or nullptr when no range covers the
// column.
const XlsxColumn* XlsxLayout::column(int index) const {
    for (const XlsxColumn& c : columns)
        if (c.min <= index && index <= c.max)
            return &c;
    return nullptr;
}

// Reads styles first, then shared strings, then the first sheet. Each cell and column is resolved
// through its cellXfs entry.
XlsxLayout readXlsx(const QString& path) {
    XlsxLayout x;
    // Styles: cellXfs refer to fonts and borders by position.
    const XmlNode styles = parseXml(zipPart(path, "xl/styles.xml"));
    const XmlNode* sheetStyles = styles.child("styleSheet");
    std::vector<const XmlNode*> fonts, borders, xfs;
    for (const XmlNode& f : sheetStyles->child("fonts")->children)
        fonts.push_back(&f);
    for (const XmlNode& b : sheetStyles->child("borders")->children)
        borders.push_back(&b);
    for (const XmlNode& xf : sheetStyles->child("cellXfs")->children)
        xfs.push_back(&xf);
    // s is a cellXfs position. The entry's fontId and borderId then select a font and a border by
    // position, and at() throws when an index is out of range.
    const auto style = [&](const QString& s) {
        XlsxCell c;
        const XmlNode* xf = xfs.at(s.toUInt());
        c.numFmt = xf->attr("numFmtId").toInt();
        const XmlNode* font = fonts.at(xf->attr("fontId").toUInt());
        c.bold = font->child("b") != nullptr;
        // Every font the styles point to is expected to have an sz child.
        c.fontSize = font->child("sz")->attr("val").toDouble();
        if (const XmlNode* a = xf->child("alignment")) {
            c.horizontal = a->attr("horizontal");
            c.vertical = a->attr("vertical");
        }
        const XmlNode* border = borders.at(xf->attr("borderId").toUInt());
        // Starts true and stays true only when all four sides are present with style "thin".
        c.thinBorders = true;
        for (const char* side : {"left", "right", "top", "bottom"}) {
            const XmlNode* b = border->child(side);
            c.thinBorders = c.thinBorders && b && b->attr("style") == "thin";
        }
        return c;
    };

    // Stays empty when the part is missing or unreadable, because both zipPart and parseXml throw
    // std::runtime_error.
    QStringList shared;
    try {
        const XmlNode sst = parseXml(zipPart(path, "xl/sharedStrings.xml"));
        // A rich-text item spreads its text over several t pieces, which are joined into one
        // string.
        for (const XmlNode* si : sst.all("si")) {
            QString t;
            for (const XmlNode* piece : si->all("t"))
                t += piece->text;
            shared << t;
        }
    } catch (const std::runtime_error&) {
        // inline strings only
    }

    // Only sheet1.xml is read, so only the workbook's first sheet is ever checked.
    const XmlNode sheet = parseXml(zipPart(path, "xl/worksheets/sheet1.xml"));
    for (const XmlNode* c : sheet.all("c")) {
        // A cell without an s attribute gets default values: not bold, size 0, no alignment and no
        // borders.
        XlsxCell cell = c->attrs.contains("s") ? style(c->attr("s")) : XlsxCell{};
        const QString type = c->attr("t");
        // An inline string may also be split into several t pieces.
        if (type == "inlineStr") {
            for (const XmlNode* t : c->all("t"))
                cell.text += t->text;
        } else if (type == "s") {
            // For type "s", the value is an index into the shared strings; at() throws when it is
            // out of range.
            cell.text = shared.at(c->child("v")->text.toInt());
        } else if (const XmlNode* v = c->child("v")) {
            cell.text = v->text;
        }
        // Keyed by the r reference; a repeated reference replaces the earlier cell.
        x.cells.insert(c->attr("r"), cell);
    }
    for (const XmlNode* m : sheet.all("mergeCell"))
        x.merges << m->attr("ref");
    // Each <col> element covers the inclusive range min..max, and its style attribute gives the
    // column-wide format.
    for (const XmlNode* col : sheet.all("col")) {
        XlsxColumn c;
        c.min = col->attr("min").toInt();
        c.max = col->attr("max").toInt();
        c.width = col->attr("width").toDouble();
        if (col->attrs.contains("style"))
            c.style = style(col->attr("style"));
        x.columns.push_back(c);
    }
    // When there are several pageSetup elements, the last one wins.
    for (const XmlNode* p : sheet.all("pageSetup"))
        x.orientation = p->attr("orientation");
    return x;
}

// Blocks until soffice ends. A failed start, a run longer than 180000 ms (three minutes) or a
// non-zero exit code throws with LibreOffice's stderr.
void convertWithOffice(const QStringList& files, const QString& filter, const QString& outDir) {
    // The test program's own profile, so that runs side by side do not meet;
    // removed when the program ends.
    static const QTemporaryDir profile(QDir::tempPath() + QStringLiteral("/pelvor-office-XXXXXX"));
    // The static profile folder is created once per program and passed to LibreOffice as its user
    // installation.
    QStringList args{QStringLiteral("-env:UserInstallation=file://") + profile.path(), QStringLiteral("--headless"),
                     QStringLiteral("--convert-to"), filter, QStringLiteral("--outdir"), outDir};
    args << files;
    QProcess office;
    office.start(QStringLiteral("soffice"), args);
    if (!office.waitForFinished(180000) || office.exitCode() != 0)
        throw std::runtime_error("LibreOffice conversion failed: " + office.readAllStandardError().toStdString());
}

} // namespace pelvor::test
