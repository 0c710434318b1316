#pragma once

#include "card/cardmodel.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>

#include <optional>

// What a file's badge is known by besides its path: its size and modification time.
struct FileStamp
{
    qint64 size = -1;
    qint64 modifiedNs = 0;
    bool operator==(const FileStamp &other) const { return size == other.size && modifiedNs == other.modifiedNs; }
};
// The stamp of the file at path (the system's own bytes), or none where it cannot be asked.
std::optional<FileStamp> fileStampOf(const QByteArray &path);

// Raised whenever what countRawBadge gives means something else (the share that counts as
// clipped, the focus score's scale): a store written for another count is not read.
constexpr quint32 kRawBadgeVersion = 1;

// The raw badges of the files counted, by path: kept for the process's life and in a file of
// the user's cache, so that a card opened again, also after a restart, shows its badges at
// once. A badge is found only for the file's stamp it was counted with, so a file changed
// since is counted again; a store file that is missing, damaged, truncated, too large or of
// another count version is as an empty one. Any thread.
class RawBadgeStore
{
public:
    // file: where the badges are kept on disk; empty, in memory alone.
    explicit RawBadgeStore(QString file, quint32 countVersion = kRawBadgeVersion);
    // "vexamo/raw-badges" in the user's cache folder: $XDG_CACHE_HOME, else ~/.cache.
    static QString defaultFile();

    std::optional<RawBadge> find(const QByteArray &path, const FileStamp &stamp);
    void insert(const QByteArray &path, const FileStamp &stamp, const RawBadge &badge);

    // Reads in the badges the file holds for these paths (a card's files: reading only those
    // keeps a large store quick to look in); those in memory win.
    void load(const QList<QByteArray> &paths);
    // Whether a badge was counted or used since the file was last written.
    bool hasNews() const;
    // Writes the badges to the file, merged with those another window wrote meanwhile, the
    // most recently used first up to CardLimits::kMaxStoreBytes, through a new file renamed
    // over the old one. false where the file could not be written; the badges stay in memory.
    bool save();

    struct Entry
    {
        FileStamp stamp;
        qint64 usedMs = 0; // when the badge was last counted or found, for what is dropped first
        RawBadge badge;
    };
    using Entries = QHash<QByteArray, Entry>;

private:
    qint64 nextUse();

    const QString mFile;
    const quint32 mCountVersion;
    // One reader or writer of the file at a time.
    QMutex mFileMutex;
    mutable QMutex mMutex;
    Entries mEntries;
    qint64 mLastUseMs = 0;
    bool mNews = false;
};
