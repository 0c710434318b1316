#pragma once

#include <QStyledItemDelegate>

// Draws a card of the card view: the thumbnail with the raw clipping badges on its corner, the
// file's name, and under it the stars or the reject mark, the colour label and the shutter
// number. A file that cannot be shown is drawn greyed, without thumbnail.
class CardDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// The colour a label is drawn in; invalid for no label.
QColor verdictLabelColour(const QString &label);
