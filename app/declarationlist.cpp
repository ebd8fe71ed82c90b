#include "app/declarationlist.h"

#include "browser/declist.h"
#include "groupdata/records.h"

#include <QItemSelectionModel>

void DeclarationRows::Show(const GFile *group, int kind, std::vector<int> records)
{
    beginResetModel();
    group_ = group;
    kind_ = kind;
    records_ = std::move(records);
    endResetModel();
}

int DeclarationRows::RecordAt(int row) const
{
    return row >= 0 && size_t(row) < records_.size() ? records_[size_t(row)] : -1;
}

QString DeclarationRows::TextAt(int row) const
{
    const int record = RecordAt(row);
    if (record < 0 || !group_)
        return {};
    return RecordName(*group_, kind_, record);
}

int DeclarationRows::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(records_.size());
}

QVariant DeclarationRows::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    return TextAt(index.row());
}

DeclarationListView::DeclarationListView(QWidget *parent)
    : QListView(parent), rows_(new DeclarationRows(this))
{
    setModel(rows_);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Uniform rows let the view size one row and skip the others on a refill.
    setUniformItemSizes(true);
}

int DeclarationListView::selectedRow() const
{
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

QModelIndexList DeclarationListView::selectedItems() const
{
    return selectionModel()->selectedIndexes();
}

QModelIndexList DeclarationListView::findItems(const QString &text, Qt::MatchFlags flags) const
{
    if (rows_->rowCount() == 0)
        return {};
    return rows_->match(rows_->index(0), Qt::DisplayRole, text, -1, flags);
}
