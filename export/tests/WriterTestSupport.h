#pragma once
// Reading the writers' outputs back: a list of records to export, the parts
// of a zip package, a small XML tree, the layout of a .docx and of an .xlsx
// as read from their XML, and LibreOffice's headless conversion.
#include "export/ReportWriters.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <ostream>
#include <vector>

namespace pelvor {
// Results as gtest shows them in a failure.
void PrintTo(const ExportResult& result, std::ostream* os);
} // namespace pelvor

namespace pelvor::test {

// An empty folder for the running test: "<test folder>/<kind>-<test name>".
QString freshFolder(const QString& kind);

// Records held in a list, walked like a dataset.
class ListSource : public RecordSource {
public:
    explicit ListSource(std::vector<QStringList> rows) : rows_(std::move(rows)) {}
    void last() override { at_ = rows_.empty() ? 0 : rows_.size() - 1; }
    void first() override { at_ = 0; }
    qint64 recordCount() override { return static_cast<qint64>(rows_.size()); }
    bool eof() override { return at_ >= rows_.size(); }
    void next() override { ++at_; }
    void values(QStringList& out) override { out = rows_.at(at_); }

private:
    std::vector<QStringList> rows_;
    size_t at_ = 0;
};

// A text in Windows-1251, failing the test when it does not fit the code page.
QByteArray cp1251(const QString& text);
// Lines in Windows-1251, each ended by CR LF, as the text export and the ini files write them.
QByteArray crlfLines(const QStringList& lines);

QByteArray readFile(const QString& path);
void writeFile(const QString& path, const QByteArray& bytes);
// One part of a zip package; throws when it is missing.
QByteArray zipPart(const QString& path, const QString& name);

struct XmlNode {
    QString name; // qualified, e.g. "w:p"
    QMap<QString, QString> attrs;
    std::vector<XmlNode> children;
    QString text;
    const XmlNode* child(const QString& n) const;
    std::vector<const XmlNode*> all(const QString& n) const; // descendants, document order
    QString attr(const QString& n) const { return attrs.value(n); }
};
XmlNode parseXml(const QByteArray& xml);

// A Word document as read from word/document.xml and word/styles.xml.
struct DocxLayout {
    struct Para {
        QString text; // tabs and breaks as \t and \n
        QString align; // w:jc, empty when none
    };
    std::vector<Para> before;                 // paragraphs before the table
    std::vector<std::vector<Para>> rows;      // the table's cells
    std::vector<Para> after;                  // paragraphs after the table
    int tables = 0;
    QString tableAlign;
    std::vector<int> gridWidths;
    bool landscape = false;
    int pageWidth = 0, pageHeight = 0;
    QString fontHalfPoints;                   // docDefaults w:sz
    QStringList rowTexts(size_t row) const;
};
DocxLayout readDocx(const QString& path);

// An Excel workbook's first sheet as read from its XML.
struct XlsxCell {
    QString text;
    bool bold = false;
    double fontSize = 0;
    QString horizontal, vertical; // alignment, empty when none
    int numFmt = 0;
    bool thinBorders = false;     // thin on all four sides
};
struct XlsxColumn {
    int min = 0, max = 0;
    double width = 0;
    XlsxCell style;
};
struct XlsxLayout {
    QMap<QString, XlsxCell> cells; // by reference, e.g. "A1"
    QStringList merges;            // e.g. "A1:C1"
    std::vector<XlsxColumn> columns;
    QString orientation;
    QString text(const QString& ref) const { return cells.value(ref).text; }
    QStringList rowRefs(int row) const; // the references of the cells in a row, in column order
    const XlsxColumn* column(int index) const; // 1-based
};
XlsxLayout readXlsx(const QString& path);

// Converts files with LibreOffice headless into `outDir`, e.g. filter "txt:Text".
void convertWithOffice(const QStringList& files, const QString& filter, const QString& outDir);

} // namespace pelvor::test
