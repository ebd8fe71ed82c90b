#pragma once

#include <QAbstractListModel>
#include <QListView>

#include <vector>

struct GFile;

// The rows of the declaration list: positions of records of one kind of one
// group, in display order. A row's text is its record's name, read from the
// record when the view asks for it, so a refill copies no names.
class DeclarationRows : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

    // Replaces every row at once.
    void Show(const GFile *group, int kind, std::vector<int> records);

    // The record position behind a row; -1 for a row that does not exist.
    int RecordAt(int row) const;
    QString TextAt(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    const GFile *group_ = nullptr;
    int kind_ = 0;
    std::vector<int> records_;
};

// The list control: a view over DeclarationRows with single selection and
// rows of one height, answering the questions a list box answers.
class DeclarationListView : public QListView
{
public:
    explicit DeclarationListView(QWidget *parent = nullptr);

    DeclarationRows *Rows() const { return rows_; }

    int count() const { return rows_->rowCount(); }
    QString text(int row) const { return rows_->TextAt(row); }
    // The selected row, -1 when none is.
    int selectedRow() const;
    QModelIndexList selectedItems() const;
    QModelIndexList findItems(const QString &text, Qt::MatchFlags flags) const;
    int row(const QModelIndex &index) const { return index.row(); }
    QModelIndex item(int row) const { return rows_->index(row); }

private:
    DeclarationRows *rows_;
};
