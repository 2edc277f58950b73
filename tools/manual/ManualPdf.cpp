/*
 * Lays Markdown text out as an A4 PDF book by building a QTextDocument and painting it page by
 * page onto a QPdfWriter. writeManualPdf parses the text, then style sets the look of headings,
 * code, the title page and tables, placePictures binds each image name to a supplied picture and
 * scales it, and writeContents writes the contents lines, has breakPages force page breaks and
 * then fills in page numbers. The order matters: pictures, contents lines and breaks all move
 * headings, so page numbers are read only after all three are in place. The PDF is written to a
 * ".new" file, which replaces the target only after painting ends without error.
 */
#include "ManualPdf.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextImageFormat>
#include <QTextTable>

#include <cmath>
#include <utility>
#include <vector>

namespace pelvor::manual {
namespace {

const QString kBookTitle = QStringLiteral("Velmar Pelvor — ръководство на потребителя");
const QString kContents = QStringLiteral("Съдържание");
// The document is laid out in pixels of this resolution, as on a screen:
// a picture of a window keeps the size it had there unless it is too wide.
constexpr int kDpi = 96;
const QColor kHeadingColour(0x1F, 0x3A, 0x5F);

// Returns the first family the font database knows; when none is installed it still returns the
// first name and lets Qt substitute a font.
QString firstFamily(const QStringList& families) {
    for (const QString& f : families)
        if (QFontDatabase::hasFamily(f))
            return f;
    return families.first();
}

// A level-1 or level-2 heading as the contents lists it, held as a block handle so it keeps
// pointing at its block when lines are inserted above it.
struct Heading {
    QTextBlock block;
    int level;
};

// Only blocks starting strictly after `position` count, so the contents heading, which starts at
// `position`, is left out; levels 3 and deeper are skipped.
std::vector<Heading> headingsAfter(const QTextDocument& doc, int position) {
    std::vector<Heading> out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        if (b.position() > position && (b.blockFormat().headingLevel() == 1 || b.blockFormat().headingLevel() == 2))
            out.push_back({b, b.blockFormat().headingLevel()});
    return out;
}

// A block counts as code when Markdown fenced it or when its lines are non-breakable; style runs
// before writeContents adds its non-breakable contents lines, so those are not shaded as code.
bool isCodeBlock(const QTextBlock& b) {
    const QTextBlockFormat f = b.blockFormat();
    return f.hasProperty(QTextFormat::BlockCodeFence) || f.hasProperty(QTextFormat::BlockCodeLanguage) ||
           f.nonBreakableLines();
}

// The look of the book: headings, title page, code, tables.
void style(QTextDocument& doc) {
    QTextCursor c(&doc);
    int chapters = 0;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        c.setPosition(b.position());
        QTextBlockFormat bf;
        const int level = b.blockFormat().headingLevel();
        // `chapters` counts level-1 headings up to and including this block: it is 0 before the
        // first, 1 from the first up to just before the second, and 2 at the second, so centring
        // stops at the second level-1 heading.
        chapters += level == 1;
        const bool titlePage = chapters <= 1;
        if (level > 0) {
            QTextCharFormat cf;
            cf.setForeground(kHeadingColour);
            // The colour is merged over the heading's whole text by selecting to the end of the
            // block; the selection is cleared so the cursor sits in this block again.
            c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            c.mergeCharFormat(cf);
            c.clearSelection();
            bf.setTopMargin(level == 1 ? 22 : 12);
            bf.setBottomMargin(level == 1 ? 10 : 5);
        } else if (isCodeBlock(b)) {
            bf.setBackground(QColor(0xF2, 0xF2, 0xF2));
            bf.setLeftMargin(8);
        } else {
            bf.setBottomMargin(5);
        }
        if (titlePage)
            bf.setAlignment(Qt::AlignHCenter);
        // Merging keeps the heading level and other properties Markdown set; only the margins,
        // background and alignment chosen above change.
        c.mergeBlockFormat(bf);
    }
    // Only tables that are direct children of the root frame get the bordered, full-width look; a
    // table nested in another frame keeps Markdown's format.
    for (QTextFrame* frame : doc.rootFrame()->childFrames()) {
        auto* table = qobject_cast<QTextTable*>(frame);
        if (!table)
            continue;
        QTextTableFormat tf = table->format();
        tf.setBorder(0.6);
        tf.setBorderBrush(QColor(0x80, 0x80, 0x80));
        tf.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        tf.setBorderCollapse(true);
        tf.setCellPadding(3);
        tf.setCellSpacing(0);
        tf.setBottomMargin(8);
        tf.setWidth(QTextLength(QTextLength::PercentageLength, 100));
        table->setFormat(tf);
    }
}

// Each picture from `pictures`, no wider than the text; a paragraph holding
// a picture is centred. Returns what is wrong with the pictures.
QString placePictures(QTextDocument& doc, const QMap<QString, QImage>& pictures, double width) {
    QStringList missing;
    QSet<QString> used;
    std::vector<std::pair<QTextFragment, QTextImageFormat>> images;
    // Every image fragment is gathered first and changed afterwards, so formats are not rewritten
    // while the blocks are still being walked.
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                images.emplace_back(it.fragment(), it.fragment().charFormat().toImageFormat());
    QTextCursor c(&doc);
    for (auto& [fragment, format] : images) {
        const QString name = format.name();
        const auto found = pictures.constFind(name);
        // A name with no picture is collected and skipped, so all missing names are reported
        // together.
        if (found == pictures.constEnd()) {
            missing << name;
            continue;
        }
        used.insert(name);
        // Registering the picture as a resource under the name the text uses lets the layout draw
        // it without reading any file.
        doc.addResource(QTextDocument::ImageResource, QUrl(name), *found);
        const QSizeF natural = found->deviceIndependentSize();
        // The scale never exceeds 1, so a picture only shrinks: a 1366×768 picture in a 642-pixel
        // text width gets scale 0.47 and is placed at 642×361.
        const double scale = std::min(1.0, width / natural.width());
        format.setWidth(natural.width() * scale);
        format.setHeight(natural.height() * scale);
        // Selecting exactly the fragment and setting its format puts the new size in place;
        // earlier passes only changed formats, never text, so the stored positions still hold.
        c.setPosition(fragment.position());
        c.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
        c.setCharFormat(format);
        QTextBlockFormat centred;
        centred.setAlignment(Qt::AlignHCenter);
        centred.setTopMargin(6);
        c.mergeBlockFormat(centred);
    }
    // Both kinds of problem are joined with "; "; an empty result means every named picture was
    // found and every picture was named.
    QStringList problems;
    if (!missing.isEmpty())
        problems << QStringLiteral("no picture for %1").arg(missing.join(QStringLiteral(", ")));
    QStringList unused;
    for (auto it = pictures.constBegin(); it != pictures.constEnd(); ++it)
        if (!used.contains(it.key()))
            unused << it.key();
    if (!unused.isEmpty())
        problems << QStringLiteral("the text names no %1").arg(unused.join(QStringLiteral(", ")));
    return problems.join(QStringLiteral("; "));
}

// Where the pages break besides where the text fills them: the contents
// have pages of their own after the title page, and a heading low on a page
// goes to the next one with the text it heads: a chapter in the lower third,
// a section in the last lines.
void breakPages(QTextDocument& doc, const QTextBlock& contents, double pageHeight) {
    // Breaks are added only before level-1 and level-2 headings, as whole-block formats.
    QTextCursor c(&doc);
    QTextBlockFormat pageBreak;
    pageBreak.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    // True only while the last heading handled was the contents heading, so the first level-1
    // heading after it gets a break that ends the contents pages.
    bool afterContents = false;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        const int level = b.blockFormat().headingLevel();
        if (level != 1 && level != 2)
            continue;
        c.setPosition(b.position());
        if (b == contents || (afterContents && level == 1)) {
            c.mergeBlockFormat(pageBreak);
            afterContents = b == contents;
            continue;
        }
        // The top is read after the breaks above it are merged, so each test sees the pages as
        // they stand with those breaks.
        const double top = doc.documentLayout()->blockBoundingRect(b).top();
        // The heading's distance from the top of its own page: with a page height of 1000, a top
        // of 2700 gives 700.
        const double onPage = top - std::floor(top / pageHeight) * pageHeight;
        // With a page height of 1000, a chapter at 700 moves to the next page and one at 600
        // stays; a section at 900 moves and one at 880 stays.
        if (onPage > (level == 1 ? 0.66 * pageHeight : pageHeight - 110))
            c.mergeBlockFormat(pageBreak);
    }
}

// The contents: a line per heading after the contents heading, its page at
// the right edge. The lines are written before the pages are counted, with
// room for the numbers, so that filling the numbers in moves nothing.
void writeContents(QTextDocument& doc, double width, double pageHeight) {
    QTextBlock contents;
    // Every matching heading overwrites `contents`, so when there are several the last one is
    // used.
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        if (b.blockFormat().headingLevel() == 1 && b.text().trimmed() == kContents)
            contents = b;
    // Without a contents heading, breakPages gets an invalid block that matches nothing, so only
    // the rule for headings low on a page applies.
    if (!contents.isValid()) {
        breakPages(doc, contents, pageHeight);
        return;
    }
    const std::vector<Heading> headings = headingsAfter(doc, contents.position());
    QTextCursor c(contents);
    // Each insertBlock adds a new block after the cursor, so the lines follow the contents heading
    // in heading order.
    c.movePosition(QTextCursor::EndOfBlock);
    std::vector<int> lines; // block numbers of the contents lines
    for (const Heading& h : headings) {
        QTextBlockFormat bf;
        const double indent = h.level == 1 ? 0 : 18;
        bf.setLeftMargin(indent);
        // The indent is taken off the tab position so that chapter and section numbers end at the
        // same right edge.
        bf.setTabPositions({QTextOption::Tab(width - indent - 1, QTextOption::RightTab)});
        bf.setNonBreakableLines(true);
        bf.setTopMargin(h.level == 1 ? 4 : 0);
        QTextCharFormat cf;
        // A fresh character format from the default font, so the lines do not take the heading's
        // colour from the block the cursor stands in.
        cf.setFont(doc.defaultFont());
        cf.setFontWeight(h.level == 1 ? QFont::Bold : QFont::Normal);
        c.insertBlock(bf, cf);
        // "000" keeps room for up to three digits: page 7 later replaces it with the narrower "7",
        // so nothing wraps or moves.
        c.insertText(h.block.text().trimmed() + QStringLiteral("\t000"), cf);
        // Block numbers stay valid because no blocks are inserted after this loop.
        lines.push_back(c.block().blockNumber());
    }
    // The breaks are set after the contents lines exist, so the length of the contents counts
    // toward where each heading falls.
    breakPages(doc, contents, pageHeight);
    // Laid out now: each heading's page from where it stands.
    QAbstractTextDocumentLayout* layout = doc.documentLayout();
    std::vector<int> pages;
    for (const Heading& h : headings)
        pages.push_back(int(layout->blockBoundingRect(h.block).top() / pageHeight) + 1);
    for (size_t i = 0; i < lines.size(); ++i) {
        const QTextBlock line = doc.findBlockByNumber(lines[i]);
        // The last tab precedes the placeholder; `length` includes the block separator, hence the
        // -1, so only "000" is replaced.
        const int tab = int(line.text().lastIndexOf(QLatin1Char('\t')));
        c.setPosition(line.position() + tab + 1);
        c.setPosition(line.position() + line.length() - 1, QTextCursor::KeepAnchor);
        c.insertText(QString::number(pages[i]));
    }
}

} // namespace

QString writeManualPdf(const QString& markdown, const QMap<QString, QImage>& pictures, const QString& pdfPath) {
    // Any earlier file under this name is removed before writing.
    const QString unfinished = pdfPath + QStringLiteral(".new");
    QFile::remove(unfinished);
    QString problem;
    {
        QPdfWriter writer(unfinished);
        writer.setResolution(kDpi);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(20, 16, 20, 14), QPageLayout::Millimeter);
        writer.setTitle(kBookTitle);
        writer.setCreator(QStringLiteral("pelvor-manual"));

        const QString sans = firstFamily({QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
        const QFont footerFont(sans, 8);
        // The printable area inside the margins, in layout pixels at kDpi.
        const QRectF area = writer.pageLayout().paintRectPixels(kDpi);
        // A band of 2.2 footer lines is kept at the foot of each page, and the document's page
        // height leaves it out.
        const double footer = 2.2 * QFontMetricsF(footerFont, &writer).height();
        const double width = area.width();
        const double height = area.height() - footer;

        QTextDocument doc;
        // The layout measures fonts on the PDF device, so line breaks match what is printed.
        doc.documentLayout()->setPaintDevice(&writer);
        doc.setDefaultFont(QFont(sans, 10));
        doc.setDocumentMargin(0);
        doc.setMarkdown(markdown, QTextDocument::MarkdownDialectGitHub);
        doc.setPageSize(QSizeF(width, height));
        style(doc);
        // Pictures are sized before the contents are written, because their heights move the
        // headings the page numbers are read from.
        problem = placePictures(doc, pictures, width);
        if (!problem.isEmpty())
            return problem;
        writeContents(doc, width, height);

        QPainter painter;
        if (!painter.begin(&writer))
            return QStringLiteral("cannot write %1").arg(unfinished);
        // The page count is read only after the contents lines and breaks have changed the layout.
        const int pages = doc.pageCount();
        // The title page's lines stand a third of the way down.
        double titleBottom = 0;
        // titleBottom ends as the bottom of the last block starting on the first page.
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
            const QRectF r = doc.documentLayout()->blockBoundingRect(b);
            if (r.top() >= height)
                break;
            titleBottom = r.bottom();
        }
        for (int p = 0; p < pages; ++p) {
            if (p > 0)
                writer.newPage();
            painter.save();
            // Page 0 moves down by a third of its unused height: a height of 980 with titleBottom
            // 380 shifts it by 200. Every other page shifts up so that its band of the document
            // starts at the top.
            painter.translate(0, p == 0 ? (height - titleBottom) / 3 : -p * height);
            QAbstractTextDocumentLayout::PaintContext context;
            // The clip, in document coordinates, makes draw paint only the blocks of this page's
            // band.
            context.clip = QRectF(0, p * height, width, height);
            painter.setClipRect(context.clip);
            doc.documentLayout()->draw(&painter, context);
            painter.restore();
            if (p == 0)
                continue; // the title page has no number
            painter.setFont(footerFont);
            painter.setPen(QPen(QColor(0x60, 0x60, 0x60), 0.8));
            // The rule sits at 30% of the footer band, with the text line in its lower 60%.
            painter.drawLine(QPointF(0, height + footer * 0.3), QPointF(width, height + footer * 0.3));
            const QRectF line(0, height + footer * 0.4, width, footer * 0.6);
            painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, kBookTitle);
            // Numbers count the title page as page 1 without printing it, so the second sheet
            // reads 2.
            painter.drawText(line, Qt::AlignRight | Qt::AlignVCenter,
                             QStringLiteral("стр. %1 от %2").arg(p + 1).arg(pages));
        }
        if (!painter.end())
            return QStringLiteral("cannot write %1").arg(unfinished);
    }
    // The old file is removed first because QFile::rename does not overwrite an existing file.
    QFile::remove(pdfPath);
    if (!QFile::rename(unfinished, pdfPath))
        return QStringLiteral("cannot move %1 to %2").arg(unfinished, pdfPath);
    return {};
}

} // namespace pelvor::manual
