#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QListView>

#include <utility>
#include <vector>

struct GFile;

// The rows of the declaration list: positions of records of one kind of one
// group, in display order. A row's text is its record's name, read from the
// record when the view asks for it, so a refill copies no names; its tooltip
// is the record's whole declaration.
class DeclarationRows : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

    // Replaces every row at once.
    void Show(const GFile *group, int kind, std::vector<int> records);

    // The record position behind a row; -1 for a row that does not exist.
    int RecordAt(int row) const;
    QString TextAt(int row) const;
    const GFile *Group() const { return group_; }
    int Kind() const { return kind_; }
    const std::vector<int> &Records() const { return records_; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    const GFile *group_ = nullptr;
    int kind_ = 0;
    std::vector<int> records_;
};

// The list control: a view over DeclarationRows with single selection and
// rows of one height, answering the questions a list box answers. Every row
// is as wide as the widest name shown, so no name is cut short: a name wider
// than the list brings up the horizontal scroll bar.
class DeclarationListView : public QListView
{
public:
    explicit DeclarationListView(QWidget *parent = nullptr);

    DeclarationRows *Rows() const { return rows_; }

    // Replaces every row at once and sizes the rows to the widest name.
    void Show(const GFile *group, int kind, std::vector<int> records);
    // Forgets the names' measured widths; call before the groups they were
    // measured in are replaced.
    void ForgetWidths();

    // The width and height of every row, in pixels.
    int RowWidth() const;
    int RowHeight() const;

    int count() const { return rows_->rowCount(); }
    QString text(int row) const { return rows_->TextAt(row); }
    // The selected row, -1 when none is.
    int selectedRow() const;
    QModelIndexList selectedItems() const;
    QModelIndexList findItems(const QString &text, Qt::MatchFlags flags) const;
    int row(const QModelIndex &index) const { return index.row(); }
    QModelIndex item(int row) const { return rows_->index(row); }

protected:
    void changeEvent(QEvent *event) override;

private:
    // The width of every name of a kind of a group, measured once.
    const std::vector<int> &NameWidths(const GFile &group, int kind);

    DeclarationRows *rows_;
    QHash<std::pair<const GFile *, int>, std::vector<int>> nameWidths_;
    // The advance of each Latin-1 letter in the list's font.
    std::vector<qreal> letterWidths_;
    int widestName_ = 0;
};
