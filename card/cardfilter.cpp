/*
 * Filters and orders the rows of a card model for a view. A filter choice decides through
 * filterAcceptsRow which rows stay, and a sort role decides through lessThan where they stand;
 * changing either makes the proxy evaluate its rows again. Dynamic sorting keeps both right while
 * entries and badges still arrive in the source model.
 */
#include "card/cardfilter.h"
#include "card/cardmodel.h"

CardFilter::CardFilter(QObject *parent)
    : QSortFilterProxyModel(parent)
{
    setDynamicSortFilter(true);
    setSortRole(CardModel::OrderRole);
    // Dynamic sorting needs a sort column; until one is set the proxy keeps the source's order.
    sort(0);
}

void CardFilter::setChoice(const CardFilterChoice &choice)
{
    mChoice = choice;
    invalidateFilter();
}

void CardFilter::setSortKey(int role)
{
    const QList<CardSortKey> &keys = cardSortKeys();
    const auto key = std::find_if(keys.cbegin(), keys.cend(), [role](const CardSortKey &k) { return k.role == role; });
    // Set before the role, since setSortRole may sort at once through lessThan. A role outside the
    // keys sorts ascending.
    mDescending = key != keys.cend() && key->descending;
    setSortRole(role);
    // Sorted anew: the order may change while the role keeps its name.
    invalidate();
    sort(0);
}

bool CardFilter::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const QModelIndex at = sourceModel()->index(sourceRow, 0, sourceParent);
    const QVariant rating = at.data(CardModel::RatingRole);
    using Kind = CardFilterChoice::Kind;
    switch (mChoice.kind) {
    case Kind::All: return true;
    case Kind::MinStars: return rating.isValid() && rating.toInt() >= mChoice.stars;
    case Kind::Rejected: return rating.isValid() && rating.toInt() < 0;
    case Kind::Unrated: return !rating.isValid() || rating.toInt() == 0;
    case Kind::Label: return at.data(CardModel::LabelRole).toString() == mChoice.text;
    case Kind::Lens: return at.data(CardModel::LensRole).toString() == mChoice.text;
    case Kind::Clipped: return !at.data(CardModel::RawClippedRole).toStringList().isEmpty();
    }
    return true;
}

bool CardFilter::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    const QVariant a = left.data(sortRole());
    const QVariant b = right.data(sortRole());
    // Decided before the direction counts, so rows without a value come last in descending order
    // too.
    if (a.isValid() != b.isValid())
        return a.isValid();
    if (a.isValid()) {
        const QPartialOrdering order = mDescending ? QVariant::compare(b, a) : QVariant::compare(a, b);
        if (order == QPartialOrdering::Less)
            return true;
        if (order == QPartialOrdering::Greater)
            return false;
    }
    return left.data(CardModel::OrderRole).toInt() < right.data(CardModel::OrderRole).toInt();
}
