#pragma once

#include "card/cardmodel.h"
#include "card/rawbadgestore.h"
#include "raw/rawdecoder.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QThreadPool>

#include <functional>
#include <optional>
#include <vector>

// Reads a card off the GUI thread: the folder's search, then each file's walk with its
// thumbnail and verdict, then each accepted file's raw count. Jobs run on a pool of the card's
// own, one per core; the rows in view go first (setInView), so what scrolls away waits behind
// what comes into view. Each answer comes back to the model on the GUI thread. A folder left
// (cancel, or another folder) starts no further job of it, its counts under way stop within a
// band of rows, and the answers of its other jobs go unused. A count started for a row in view
// stops as well when the row leaves the view, and waits in the queue again. Raw counts are
// kept by path, size and modification time (RawBadgeStore), in memory and in the user's cache,
// written there on the pool once a folder is counted or left: a folder opened again, also
// after a restart, shows the badges of its unchanged files without counting them.
class CardJobs : public QObject
{
    Q_OBJECT

public:
    // storeFile: where the raw counts are kept (RawBadgeStore).
    explicit CardJobs(CardModel *model, const QString &storeFile = RawBadgeStore::defaultFile(),
                      QObject *parent = nullptr);
    ~CardJobs() override;

    void openFolder(const QByteArray &folder, qreal devicePixelRatio);
    void cancel();
    // The model's rows in view, served before the others.
    void setInView(const QList<int> &rows);
    // At most this many jobs at once (the machine's cores by default).
    void setThreadCount(int count);
    // Whether no job is queued or under way.
    bool isIdle() const;
    // How a file's raw data is counted for its badge: countRawBadge unless told otherwise.
    using RawCount = std::function<std::optional<RawBadge>(const QByteArray &path, const RawStop &stop)>;
    void setRawCount(RawCount count);

signals:
    // The folder has been searched; unreadable names the folders that could not be read.
    void folderSearched(const QStringList &unreadable);
    // Every accepted file's raw data has been counted.
    void allCounted();

private:
    enum class Kind { Entry, Raw };
    struct Job
    {
        Kind kind;
        int row;
        QByteArray path;
        bool inView; // taken for a row in view
    };
    std::optional<Job> takeJob();
    void startWorkers();
    void startWorkersLocked();
    void work(Job job, int generation);
    void count(const Job &job, int generation);
    void deliver(int row, RawBadge badge, int generation);
    void finished(int generation);
    void saveStore();
    void showKnown(const std::vector<std::pair<int, RawBadge>> &known, int generation);

    CardModel *mModel;
    RawCount mRawCount;
    RawBadgeStore mStore;
    QThreadPool mPool;
    qreal mDevicePixelRatio = 1;

    // Shared with the workers.
    mutable QMutex mMutex;
    int mGeneration = 0;
    QList<QByteArray> mPaths;
    // Per row: the jobs still to start.
    std::vector<quint8> mPending;
    QList<int> mInView;
    int mEntryCursor = 0;
    int mRawCursor = 0;
    int mRunning = 0;
    bool mSearching = false;
    // The store is being asked for the badges of the folder's files: no count starts.
    bool mLookingUp = false;
    int mMaxRunning = 1;
};
