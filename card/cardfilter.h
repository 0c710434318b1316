#pragma once

#include <QSortFilterProxyModel>
#include <QString>

// Which cards a card view shows.
struct CardFilterChoice
{
    enum class Kind { All, MinStars, Rejected, Unrated, Label, Lens, Clipped };
    Kind kind = Kind::All;
    int stars = 0; // MinStars: at least this many
    QString text; // Label: the colour; Lens: the lens text
    bool operator==(const CardFilterChoice &other) const
    {
        return kind == other.kind && stars == other.stars && text == other.text;
    }
};

// A card model sorted by one of cardSortKeys() and filtered by a CardFilterChoice. Rows without
// the sort key (not read yet, or without a shutter number) come after those with it; ties keep
// the search's order.
class CardFilter : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit CardFilter(QObject *parent = nullptr);

    void setChoice(const CardFilterChoice &choice);
    const CardFilterChoice &choice() const { return mChoice; }
    // One of cardSortKeys()' roles, ascending or, where the key says so, descending.
    void setSortKey(int role);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    CardFilterChoice mChoice;
    bool mDescending = false;
};
