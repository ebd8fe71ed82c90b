#include "app/declarationlist.h"

#include "browser/declist.h"
#include "groupdata/records.h"

#include <QEvent>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QItemSelectionModel>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cmath>

namespace {

// Every row is sized by the view: its widest name, and a height that keeps
// the 13 pixels the rows have at the 11-pixel font in step with the font.
class RowSize : public QStyledItemDelegate
{
public:
    explicit RowSize(DeclarationListView *view)
        : QStyledItemDelegate(view), view_(view)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // What the style adds around a row's text, measured on this row.
        const int padding = QStyledItemDelegate::sizeHint(option, index).width()
                            - option.fontMetrics.horizontalAdvance(index.data().toString());
        return {view_->RowWidth() + padding, view_->RowHeight()};
    }

private:
    DeclarationListView *view_;
};

} // namespace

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
    if (role == Qt::ToolTipRole) {
        const int record = RecordAt(index.row());
        return record >= 0 && group_ ? RecordDeclaration(*group_, kind_, record) : QString();
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    return TextAt(index.row());
}

DeclarationListView::DeclarationListView(QWidget *parent)
    : QListView(parent), rows_(new DeclarationRows(this))
{
    setModel(rows_);
    setItemDelegate(new RowSize(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Uniform rows let the view size one row and skip the others on a refill.
    setUniformItemSizes(true);
    setTextElideMode(Qt::ElideNone);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
}

void DeclarationListView::Show(const GFile *group, int kind, std::vector<int> records)
{
    widestName_ = 0;
    if (group && !records.empty()) {
        const std::vector<int> &widths = NameWidths(*group, kind);
        int widest = -1;
        for (const int record : records) {
            if (record >= 0 && size_t(record) < widths.size()
                && (widest < 0 || widths[size_t(record)] > widths[size_t(widest)]))
                widest = record;
        }
        // The widths are the sums of the letters' advances, which a font's
        // kerning and rounding can only narrow in the ones tried; the widest
        // is measured as drawn, in case a font widens it.
        if (widest >= 0)
            widestName_ = std::max(widths[size_t(widest)],
                                   fontMetrics().horizontalAdvance(RecordName(*group, kind, widest)));
    }
    rows_->Show(group, kind, std::move(records));
}

void DeclarationListView::ForgetWidths()
{
    nameWidths_.clear();
    letterWidths_.clear();
}

const std::vector<int> &DeclarationListView::NameWidths(const GFile &group, int kind)
{
    std::vector<int> &widths = nameWidths_[{&group, kind}];
    const int count = std::max(kind == KindConstant ? group.LastConstant + 1 : kind == KindFunction ? group.LastFunction + 1 : 0, 0);
    if (widths.size() == size_t(count))
        return widths;
    // Measuring each name as drawn costs microseconds, thousands of times on
    // a group's first list; adding up its letters' advances costs nanoseconds.
    const QFontMetricsF metrics(font());
    if (letterWidths_.empty()) {
        letterWidths_.resize(256);
        for (char16_t c = 0; c < 256; ++c)
            letterWidths_[c] = metrics.horizontalAdvance(QChar(c));
    }
    widths.resize(size_t(count));
    for (int i = 0; i < count; ++i) {
        qreal width = 0;
        for (const QChar c : RecordName(group, kind, i))
            width += c.unicode() < 256 ? letterWidths_[c.unicode()] : metrics.horizontalAdvance(c);
        widths[size_t(i)] = int(std::ceil(width));
    }
    return widths;
}

int DeclarationListView::RowWidth() const
{
    return widestName_;
}

int DeclarationListView::RowHeight() const
{
    return qRound(13.0 * QFontInfo(font()).pixelSize() / 11.0);
}

void DeclarationListView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange) {
        // Widths measured in the old font no longer hold.
        ForgetWidths();
        Show(rows_->Group(), rows_->Kind(), rows_->Records());
    }
    QListView::changeEvent(event);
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
