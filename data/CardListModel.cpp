/*
 * A Qt table model shows the card list query through a fixed column table. Each column names a
 * query field, and open resolves those names to field indices once into fieldOf_. When the
 * invalid-number filter is on, rows_ maps each shown row to a query row. rows_ is rebuilt on every
 * open and every change of the filter. Column 0 shows the row's position in place of its stored
 * value, and it gets its own colours.
 */
#include "CardListModel.h"

#include "ident/PersonalNumber.h"
#include "platform/DateTime.h"
#include "platform/GridRoles.h"

#include <QGuiApplication>
#include <QPalette>

namespace pelvor {

// All 22 columns are reported whatever their shown flag says; this model never reads shown or
// width. Fields such as "Stat", "grupa1" and "group_2" resolve to the query's derived fields.
const std::vector<GridColumn>& CardListModel::columns() {
    static const std::vector<GridColumn> cols = {
        {"  №", "CARD_ID", true, 45},
        {"Рег.номер", "REG_NUM", true, 80},
        {"Рег.дата", "REGDATE", true, 80},
        {"Име", "NAME", true, 230},
        {"ЕГН", "EGN", true, 90},
        {"Статус", "Stat", true, 150},
        {"Група", "grupa1", true, 190},
        {"от дата", "GRUPA_DATE", true, 80},
        {"особенности", "POINTS_DESCR", true, 110},
        {"Тежест(точки)", "POINTS", true, 90},
        {"Деца до 18г", "KIDS", true, 80},
        {"Адрес", "ADRESS", true, 300},
        {"Адр.дата", "ADRESS_DATE", true, 80},
        {"Заявление N:", "DOC_IDTXT", true, 90},
        {"Протокол N:", "PROT_ID", false, 80},
        {"Декл.N:", "LASTDEK_ID", true, 90},
        {"Декл. дата", "LASTDEK_DATE", true, 80},
        {"Процент на инвалидност", "INV_PROC", false, 80},
        {"Последно класиране", "CLASSINFO", true, 300},
        {"Валидно до", "INV_DATE", false, 80},
        {"Експертно решение на ТЕЛК", "TELK_NUM", false, 120},
        {"Подгрупа", "group_2", false, 120},
    };
    return cols;
}

CardListModel::CardListModel(QObject* parent) : QAbstractTableModel(parent) {}

void CardListModel::open(fb::Transaction& tx) {
    beginResetModel();
    try {
        query_.open(tx);
    } catch (...) {
        query_.close();
        rows_.clear();
        endResetModel();
        throw;
    }
    // Field indices depend on the select that was just run, so they are resolved again on each
    // open. A name the query lacks maps to -1 and shows nothing.
    fieldOf_.clear();
    for (const GridColumn& c : columns())
        fieldOf_.push_back(query_.fieldIndex(QString::fromUtf8(c.field)));
    applyFilter();
    endResetModel();
}

void CardListModel::close() {
    beginResetModel();
    query_.close();
    rows_.clear();
    endResetModel();
}

void CardListModel::setInvalidFilter(bool on) {
    // An unchanged setting returns early and spares the view a reset.
    if (on == invalidOnly_)
        return;
    beginResetModel();
    invalidOnly_ = on;
    applyFilter();
    endResetModel();
}

void CardListModel::applyFilter() {
    // With the filter off, rows_ stays empty and sourceRow passes rows straight through.
    rows_.clear();
    if (!invalidOnly_ || !query_.isOpen())
        return;
    const int egn = query_.fieldIndex(QStringLiteral("EGN"));
    for (int r = 0; r < query_.rowCount(); ++r)
        if (PersonalNumberDate(query_.value(r, egn).toString(), 0) == 0)
            rows_.push_back(r);
}

int CardListModel::rowOfRegNum(int regNum) const {
    const int source = query_.findRegNum(regNum);
    if (source < 0 || !invalidOnly_)
        return source;
    // A card hidden by the filter gives -1 even though the query holds it.
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i] == source)
            return int(i);
    return -1;
}

int CardListModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || !query_.isOpen())
        return 0;
    return invalidOnly_ ? int(rows_.size()) : query_.rowCount();
}

int CardListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(columns().size());
}

QVariant CardListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !query_.isOpen())
        return {};
    if (index.column() == 0 && role == Qt::BackgroundRole)
        return QGuiApplication::palette().color(QPalette::ToolTipBase);
    if (index.column() == 0 && role == Qt::ForegroundRole)
        return QGuiApplication::palette().color(QPalette::ToolTipText);
    if (role != Qt::DisplayRole)
        return {};
    // Numbering follows the shown order, so a filtered list runs 1..n with no gaps.
    if (index.column() == 0) // the position in the list stands in for the identifier
        return index.row() + 1;
    const QVariant v = query_.value(sourceRow(index.row()), fieldOf_[size_t(index.column())]);
    if (v.typeId() == QMetaType::QDateTime)
        return dateTimeText(v.toDateTime());
    // Doubles are shown with up to 15 significant digits in 'g' form; for example, 2.5 is shown as
    // "2.5".
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', 15);
    return v;
}

QVariant CardListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= int(columns().size()))
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromUtf8(columns()[size_t(section)].title);
    if (role == Qt::BackgroundRole && section == 0)
        return QGuiApplication::palette().color(QPalette::Dark);
    if (role == ColumnColourRole && section == 0)
        return QGuiApplication::palette().color(QPalette::ToolTipBase);
    // Before the first open, fieldOf_ is empty and every section reports false.
    if (role == FloatingColumnRole)
        return section < int(fieldOf_.size()) && query_.isFloating(fieldOf_[size_t(section)]);
    return {};
}

} // namespace pelvor
