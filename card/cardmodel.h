#pragma once

#include "sidecar/verdict.h"

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What the raw count gives a card: the channels with more than 0.1 % of their photosites
// clipped ("R", "G", "B" or "gray") and the focus score, or why the raw data could not be read.
struct RawBadge
{
    enum class State { NotCounted, Counted, Unreadable };
    State state = State::NotCounted;
    QStringList clipped;
    std::optional<double> focusScore; // none where the area is too small to measure
    QString error;
};

// What reading a file for its card gives; made on any thread.
struct CardEntry
{
    // Why the file cannot be shown (the reader's reason), empty for an accepted file.
    QString error;
    // The preview turned upright by IFD0's Orientation, at the size it is shown.
    QImage thumbnail;
    std::optional<qint32> shutter;
    // DateTimeOriginal as the camera wrote it ("2012:05:01 10:11:12"): sorted as text, in time.
    QString taken;
    QString lens;
    quint16 orientation = 1;
    // The verdict of the file's sidecar, or why it could not be read.
    Verdict verdict;
    QString verdictError;
};

// The files of a card, one row each, in the order the folder search lists them. A row's
// display text is the file's name; what the reader, the sidecar and the raw count find comes
// in later (setEntry, setRawBadge, setVerdict), each under its own role. A plain model:
// tested, sorted and filtered without a window.
class CardModel : public QAbstractListModel
{
    Q_OBJECT

public:
    // New roles go at the end; a sort key or a filter names the role it reads.
    enum Role {
        PathRole = Qt::UserRole + 1, // QByteArray, the file system's bytes
        OrderRole, // int, the search's order (by path)
        ReadRole, // bool, the reader's walk has come back
        ErrorRole, // QString, why the file cannot be shown
        ThumbnailRole, // QImage
        ShutterRole, // qint32, or invalid
        TakenRole, // QString, or invalid
        LensRole, // QString
        OrientationRole, // quint16
        RatingRole, // int −1 (rejected) … 5, or invalid for none
        LabelRole, // QString, "" or "Red", "Yellow", "Green", "Blue"
        VerdictSavedRole, // bool, false where the verdict shown is not on disk
        RawStateRole, // int, RawBadge::State
        RawClippedRole, // QStringList
        RawErrorRole, // QString
        FocusRole, // double, the focus score 0 to 100, or invalid
    };

    explicit CardModel(QObject *parent = nullptr);

    // The files of the card, as the search found them; every row not yet read.
    void setFiles(const QList<QByteArray> &paths);
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    QByteArray path(int row) const { return mRows.at(row).path; }
    // The row of path, or -1.
    int rowOf(const QByteArray &path) const { return mRowOf.value(path, -1); }
    // The rows the reader has come back for.
    int readCount() const { return mReadCount; }
    int countedCount() const { return mCountedCount; }

    void setEntry(int row, CardEntry entry);
    void setRawBadge(int row, RawBadge badge);
    void setVerdict(int row, const Verdict &verdict, bool saved);
    Verdict verdict(int row) const { return mRows.at(row).entry.verdict; }

signals:
    // Every row's entry has come (texts and thumbnails).
    void allRead();
    // The verdict a file's sidecar holds, as its entry brought it.
    void verdictRead(const QByteArray &path, const Verdict &verdict);

private:
    struct Row
    {
        QByteArray path;
        QString name;
        bool read = false;
        bool verdictSaved = true;
        // A verdict was given here: the sidecar read later is older than it.
        bool verdictGiven = false;
        CardEntry entry;
        RawBadge raw;
    };
    void changed(int row);

    QList<Row> mRows;
    QHash<QByteArray, int> mRowOf;
    int mReadCount = 0;
    int mCountedCount = 0;
};

// The orders a card can be shown in, each by one role, the search's order breaking ties.
struct CardSortKey
{
    const char *name; // shown in the window, translated in the context "CardWindow"
    int role;
    bool descending = false; // the highest first (the sharpest)
};
const QList<CardSortKey> &cardSortKeys();

// The colour labels, in the order of their keys (6 to 9).
const QStringList &verdictLabels();
