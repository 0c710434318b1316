/*
 * Holds a card's rows and answers for them by role, while what is known of each file arrives piece
 * by piece. setFiles starts every row and both counts afresh; setEntry, setRawBadge and setVerdict
 * then each fill their part of one row and announce it through changed, so that views and proxies
 * ask data again. Rows are addressed by position, which holds only until the next setFiles: an
 * answer meant for an earlier list must be dropped by the caller.
 */
#include "card/cardmodel.h"

#include <QFile>
#include <QIcon>

namespace {

QString nameOf(const QByteArray &path)
{
    // Without a slash lastIndexOf gives -1, so the name starts at 0 and is the whole path; in
    // "/card/a.dng" the last slash is at 5 and the name starts at 6.
    return QFile::decodeName(path.mid(path.lastIndexOf('/') + 1));
}

// An empty optional becomes an invalid QVariant, which sorting and filtering can tell from a real
// value such as a rating of 0.
template <typename T> QVariant optionalValue(const std::optional<T> &value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}

} // namespace

const QList<CardSortKey> &cardSortKeys()
{
    static const QList<CardSortKey> keys{
        {QT_TRANSLATE_NOOP("CardWindow", "Name"), CardModel::OrderRole},
        {QT_TRANSLATE_NOOP("CardWindow", "Time taken"), CardModel::TakenRole},
        {QT_TRANSLATE_NOOP("CardWindow", "Shutter number"), CardModel::ShutterRole},
        {QT_TRANSLATE_NOOP("CardWindow", "Sharpest first"), CardModel::FocusRole, true},
    };
    return keys;
}

const QStringList &verdictLabels()
{
    static const QStringList labels{kLabelRed, kLabelYellow, kLabelGreen, kLabelBlue};
    return labels;
}

CardModel::CardModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void CardModel::setFiles(const QList<QByteArray> &paths)
{
    beginResetModel();
    mRows.clear();
    mRowOf.clear();
    mRows.reserve(paths.size());
    for (const QByteArray &path : paths) {
        // The size before the append is the new row's number. Were a path listed twice, both rows
        // would stay and the later one be found by rowOf.
        mRowOf.insert(path, int(mRows.size()));
        mRows.append(Row{path, nameOf(path), false, true, false, {}, {}});
    }
    mReadCount = 0;
    mCountedCount = 0;
    endResetModel();
}

int CardModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(mRows.size());
}

QVariant CardModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= mRows.size())
        return QVariant();
    const Row &row = mRows.at(index.row());
    const CardEntry &entry = row.entry;
    switch (role) {
    case Qt::DisplayRole: return row.name;
    // The first reason that applies wins, from a file that cannot be shown down to raw data not
    // read; the full path shows only when there is none.
    case Qt::ToolTipRole:
        if (!entry.error.isEmpty())
            return entry.error;
        if (!entry.verdictError.isEmpty())
            return entry.verdictError;
        if (!row.verdictSaved)
            return tr("The verdict is not saved");
        if (row.raw.state == RawBadge::State::Unreadable)
            return tr("Raw data not read: %1").arg(row.raw.error);
        return QFile::decodeName(row.path);
    case PathRole: return row.path;
    case OrderRole: return index.row();
    case ReadRole: return row.read;
    case ErrorRole: return entry.error;
    case ThumbnailRole: return entry.thumbnail;
    case ShutterRole: return optionalValue(entry.shutter);
    // An empty text would be a valid value and sort before every time; as an invalid one it goes
    // last.
    case TakenRole: return entry.taken.isEmpty() ? QVariant() : QVariant(entry.taken);
    case LensRole: return entry.lens;
    case OrientationRole: return entry.orientation;
    case RatingRole: return optionalValue(entry.verdict.rating);
    case LabelRole: return entry.verdict.label;
    case VerdictSavedRole: return row.verdictSaved;
    case RawStateRole: return int(row.raw.state);
    case RawClippedRole: return row.raw.clipped;
    case RawErrorRole: return row.raw.error;
    case FocusRole: return row.raw.focusScore ? QVariant(*row.raw.focusScore) : QVariant();
    default: return QVariant();
    }
}

QHash<int, QByteArray> CardModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert({{PathRole, "path"},
                  {OrderRole, "order"},
                  {ReadRole, "read"},
                  {ErrorRole, "error"},
                  {ThumbnailRole, "thumbnail"},
                  {ShutterRole, "shutter"},
                  {TakenRole, "taken"},
                  {LensRole, "lens"},
                  {OrientationRole, "orientation"},
                  {RatingRole, "rating"},
                  {LabelRole, "label"},
                  {VerdictSavedRole, "verdictSaved"},
                  {RawStateRole, "rawState"},
                  {RawClippedRole, "rawClipped"},
                  {RawErrorRole, "rawError"},
                  {FocusRole, "focus"}});
    return names;
}

void CardModel::changed(int row)
{
    const QModelIndex at = index(row);
    // No roles are named, which tells listeners that any of them may have changed, the sort and
    // filter roles included.
    emit dataChanged(at, at);
}

void CardModel::setEntry(int row, CardEntry entry)
{
    Row &shown = mRows[row];
    // A verdict given while the file was being read is newer than the sidecar's.
    if (shown.verdictGiven) {
        entry.verdict = shown.entry.verdict;
        entry.verdictError.clear();
    } else if (entry.error.isEmpty()) {
        // Sent before the entry is stored, so a directly connected slot that asks for the row's
        // verdict still gets the previous one.
        emit verdictRead(shown.path, entry.verdict);
    }
    shown.entry = std::move(entry);
    // A row read again is not counted twice, so the count reaches the number of rows only when
    // each has had an entry.
    if (!shown.read) {
        shown.read = true;
        ++mReadCount;
    }
    changed(row);
    if (mReadCount == mRows.size())
        emit allRead();
}

void CardModel::setRawBadge(int row, RawBadge badge)
{
    Row &shown = mRows[row];
    // Only the step out of NotCounted counts, and Unreadable is such a step too: a second badge
    // for the same row leaves the count as it was.
    if (shown.raw.state == RawBadge::State::NotCounted && badge.state != RawBadge::State::NotCounted)
        ++mCountedCount;
    shown.raw = std::move(badge);
    changed(row);
}

void CardModel::setVerdict(int row, const Verdict &verdict, bool saved)
{
    Row &shown = mRows[row];
    shown.entry.verdict = verdict;
    shown.entry.verdictError.clear();
    shown.verdictSaved = saved;
    // Stays set until the next setFiles, also where saving failed, so an entry arriving later
    // cannot replace this verdict.
    shown.verdictGiven = true;
    changed(row);
}
