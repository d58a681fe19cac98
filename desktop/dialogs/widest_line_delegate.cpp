/*
 * Answers every size request with the width of the widest line in the asked line's column and
 * parent, measuring lines lazily inside sizeHint. The model's signals only move the measured mark:
 * inserted or changed rows pull it back to the first affected row, while removals, moves, resets
 * and layout changes start over from zero with widest_ cleared.
 */
#include "desktop/dialogs/widest_line_delegate.h"

#include <QAbstractItemModel>

namespace qvd {

WidestLineDelegate::WidestLineDelegate(QAbstractItemModel* model, QObject* parent)
    : QStyledItemDelegate(parent), model_(model) {
    connect(model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int) { remeasureFrom(first); });
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex&) { remeasureFrom(topLeft.row()); });
    // Lines that go may have been the widest.
    connect(model, &QAbstractItemModel::rowsRemoved, this, &WidestLineDelegate::forget);
    connect(model, &QAbstractItemModel::rowsMoved, this, &WidestLineDelegate::forget);
    connect(model, &QAbstractItemModel::modelReset, this, &WidestLineDelegate::forget);
    connect(model, &QAbstractItemModel::layoutChanged, this, &WidestLineDelegate::forget);
}

// Only lowers the mark, and a negative row counts as 0. Example: with measuredRows_ at 10, a
// change at row 4 sets it to 4, so rows 4 to 9 are measured again.
void WidestLineDelegate::remeasureFrom(int row) { measuredRows_ = qMin(measuredRows_, qMax(row, 0)); }

void WidestLineDelegate::forget() {
    measuredRows_ = 0;
    widest_ = 0;
}

QSize WidestLineDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    const int rows = model_->rowCount(index.parent());
    // Measures from the mark to the end, so the first call measures every line and later calls
    // only new or changed ones.
    for (; measuredRows_ < rows; ++measuredRows_) {
        const QModelIndex line = model_->index(measuredRows_, index.column(), index.parent());
        widest_ = qMax(widest_, QStyledItemDelegate::sizeHint(option, line).width());
    }
    size.setWidth(qMax(size.width(), widest_));
    return size;
}

}  // namespace qvd
