#pragma once

#include <QStyledItemDelegate>

class QAbstractItemModel;

namespace qvd {

// Lays every line of a list with uniform item sizes out as wide as its
// widest line, so that a long line (a reader's header) scrolls sideways
// instead of being cut. Such a list asks the size of one line only; this
// answers with the widest, measuring each line once, when it arrives or
// changes.
class WidestLineDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    WidestLineDelegate(QAbstractItemModel* model, QObject* parent);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    void remeasureFrom(int row);
    void forget();

    QAbstractItemModel* model_;
    // Lines 0 .. measuredRows_ - 1 are measured; widest_ is the widest of them.
    mutable int measuredRows_ = 0;
    mutable int widest_ = 0;
};

}  // namespace qvd
