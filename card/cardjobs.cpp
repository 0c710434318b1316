#include "card/cardjobs.h"
#include "card/cardreading.h"

#include <QMutexLocker>
#include <QThread>

namespace {

constexpr quint8 kEntryPending = 1;
constexpr quint8 kRawPending = 2;
constexpr quint8 kEntryRunning = 4;

} // namespace

CardJobs::CardJobs(CardModel *model, const QString &storeFile, QObject *parent)
    : QObject(parent)
    , mModel(model)
    , mRawCount([](const QByteArray &path, const RawStop &stop) { return countRawBadge(path, stop); })
    , mStore(storeFile)
{
    setThreadCount(QThread::idealThreadCount());
}

CardJobs::~CardJobs()
{
    cancel();
    mPool.waitForDone();
}

void CardJobs::setThreadCount(int count)
{
    const QMutexLocker lock(&mMutex);
    mMaxRunning = std::max(1, count);
    mPool.setMaxThreadCount(mMaxRunning);
}

void CardJobs::setRawCount(RawCount count)
{
    mRawCount = std::move(count);
}

bool CardJobs::isIdle() const
{
    const QMutexLocker lock(&mMutex);
    return !mSearching && !mLookingUp && mRunning == 0 && mEntryCursor >= mPaths.size() && mRawCursor >= mPaths.size();
}

void CardJobs::cancel()
{
    {
        const QMutexLocker lock(&mMutex);
        ++mGeneration;
        mSearching = false;
        mPaths.clear();
        mPending.clear();
        mInView.clear();
        mEntryCursor = mRawCursor = 0;
        mLookingUp = false;
    }
    saveStore();
}

void CardJobs::saveStore()
{
    if (mStore.hasNews())
        mPool.start([this] { mStore.save(); });
}

void CardJobs::openFolder(const QByteArray &folder, qreal devicePixelRatio)
{
    cancel();
    mDevicePixelRatio = devicePixelRatio;
    int generation;
    {
        const QMutexLocker lock(&mMutex);
        generation = mGeneration;
        mSearching = true;
    }
    mPool.start([this, folder, generation] {
        CardFolder card = searchCard(folder);
        const QList<QByteArray> files = card.files;
        QMetaObject::invokeMethod(
            this,
            [this, card = std::move(card), generation] {
                if (generation != mGeneration)
                    return;
                mModel->setFiles(card.files);
                {
                    const QMutexLocker lock(&mMutex);
                    mSearching = false;
                    mPaths = card.files;
                    mPending.assign(std::size_t(card.files.size()), kEntryPending | kRawPending);
                    mLookingUp = !card.files.isEmpty();
                }
                emit folderSearched(card.unreadable);
                startWorkers();
                if (card.files.isEmpty())
                    emit allCounted();
            },
            Qt::QueuedConnection);
        // Then the badges known for files unchanged since they were counted, which are not
        // counted again: the store is read while the first files are walked.
        if (files.isEmpty())
            return;
        mStore.load(files);
        std::vector<std::pair<int, RawBadge>> known;
        for (int row = 0; row < files.size(); ++row) {
            if (const std::optional<FileStamp> stamp = fileStampOf(files.at(row))) {
                if (std::optional<RawBadge> badge = mStore.find(files.at(row), *stamp))
                    known.emplace_back(row, std::move(*badge));
            }
        }
        QMetaObject::invokeMethod(
            this, [this, known = std::move(known), generation] { showKnown(known, generation); }, Qt::QueuedConnection);
    });
}

// The counts wait for this, so that no file the store knows is counted.
void CardJobs::showKnown(const std::vector<std::pair<int, RawBadge>> &known, int generation)
{
    if (generation != mGeneration)
        return;
    {
        const QMutexLocker lock(&mMutex);
        mLookingUp = false;
        for (const auto &[row, badge] : known)
            mPending[std::size_t(row)] &= quint8(~kRawPending);
    }
    for (const auto &[row, badge] : known)
        mModel->setRawBadge(row, badge);
    const QMutexLocker lock(&mMutex);
    startWorkersLocked();
    // Every file walked and known: nothing left to count.
    if (mRunning == 0)
        QMetaObject::invokeMethod(
            this, [this, generation] { finished(generation); }, Qt::QueuedConnection);
}

void CardJobs::setInView(const QList<int> &rows)
{
    {
        const QMutexLocker lock(&mMutex);
        mInView = rows;
    }
    startWorkers();
}

// Called with the mutex held: the walks of the rows in view, then every other walk in the
// search's order, then the counts of the rows in view, then every other count. A walk reads a
// few blocks of its file and a count the whole file, so the grid is whole (sorted, filtered,
// its title's numbers right) long before the badges, also from a slow card. A file is counted
// only once its walk has accepted it.
std::optional<CardJobs::Job> CardJobs::takeJob()
{
    const auto take = [this](int row, Kind kind, bool inView) {
        quint8 &pending = mPending[std::size_t(row)];
        pending
            = kind == Kind::Entry ? quint8((pending & ~kEntryPending) | kEntryRunning) : quint8(pending & ~kRawPending);
        return Job{kind, row, mPaths.at(row), inView};
    };
    const int rows = int(mPending.size());
    for (const int row : std::as_const(mInView)) {
        if (row < rows && (mPending[std::size_t(row)] & kEntryPending))
            return take(row, Kind::Entry, true);
    }
    while (mEntryCursor < rows && !(mPending[std::size_t(mEntryCursor)] & kEntryPending))
        ++mEntryCursor;
    if (mEntryCursor < rows)
        return take(mEntryCursor, Kind::Entry, false);
    if (mLookingUp)
        return std::nullopt;
    for (const int row : std::as_const(mInView)) {
        if (row < rows && mPending[std::size_t(row)] == kRawPending)
            return take(row, Kind::Raw, true);
    }
    while (mRawCursor < rows && !(mPending[std::size_t(mRawCursor)] & kRawPending))
        ++mRawCursor;
    // Past files whose walk is still under way.
    for (int row = mRawCursor; row < rows; ++row) {
        if (mPending[std::size_t(row)] == kRawPending)
            return take(row, Kind::Raw, false);
    }
    return std::nullopt;
}

void CardJobs::startWorkers()
{
    const QMutexLocker lock(&mMutex);
    startWorkersLocked();
}

// With the mutex held: a worker for each job that can start, up to the limit.
void CardJobs::startWorkersLocked()
{
    while (mRunning < mMaxRunning) {
        std::optional<Job> job = takeJob();
        if (!job)
            return;
        ++mRunning;
        const int generation = mGeneration;
        mPool.start([this, job = std::move(*job), generation] { work(job, generation); });
    }
}

void CardJobs::work(Job job, int generation)
{
    for (;;) {
        if (job.kind == Kind::Entry) {
            CardEntry entry = readCardEntry(job.path, mDevicePixelRatio);
            {
                const QMutexLocker lock(&mMutex);
                if (generation == mGeneration) {
                    quint8 &pending = mPending[std::size_t(job.row)];
                    // A file the reader refuses has no raw data to count.
                    pending = entry.error.isEmpty() ? quint8(pending & ~kEntryRunning) : quint8(0);
                }
            }
            QMetaObject::invokeMethod(
                this,
                [this, row = job.row, entry = std::move(entry), generation]() mutable {
                    if (generation == mGeneration)
                        mModel->setEntry(row, std::move(entry));
                },
                Qt::QueuedConnection);
        } else {
            count(job, generation);
        }
        const QMutexLocker lock(&mMutex);
        std::optional<Job> next = generation == mGeneration ? takeJob() : std::nullopt;
        if (!next) {
            --mRunning;
            if (generation != mGeneration)
                return;
            // The walk just ended may have freed counts for idle cores.
            startWorkersLocked();
            if (mRunning == 0 && mRawCursor >= int(mPending.size()))
                QMetaObject::invokeMethod(
                    this, [this, generation] { finished(generation); }, Qt::QueuedConnection);
            return;
        }
        job = std::move(*next);
        startWorkersLocked();
    }
}

// A count its folder no longer wants stops; so does one taken for a row in view once the row has
// left the view, and the row waits again, to be counted when it comes back or its turn comes.
void CardJobs::count(const Job &job, int generation)
{
    // Counted since the folder was searched, where it was opened twice in a row.
    const std::optional<FileStamp> stamp = fileStampOf(job.path);
    if (stamp) {
        if (std::optional<RawBadge> known = mStore.find(job.path, *stamp)) {
            deliver(job.row, std::move(*known), generation);
            return;
        }
    }
    const RawStop stop = [this, &job, generation] {
        const QMutexLocker lock(&mMutex);
        return generation != mGeneration || (job.inView && !mInView.contains(job.row));
    };
    std::optional<RawBadge> badge = mRawCount(job.path, stop);
    if (!badge) {
        const QMutexLocker lock(&mMutex);
        if (generation == mGeneration) {
            mPending[std::size_t(job.row)] |= kRawPending;
            mRawCursor = std::min(mRawCursor, job.row);
        }
        return;
    }
    if (stamp)
        mStore.insert(job.path, *stamp, *badge);
    deliver(job.row, std::move(*badge), generation);
}

void CardJobs::deliver(int row, RawBadge badge, int generation)
{
    QMetaObject::invokeMethod(
        this,
        [this, row, badge = std::move(badge), generation]() mutable {
            if (generation == mGeneration)
                mModel->setRawBadge(row, std::move(badge));
        },
        Qt::QueuedConnection);
}

void CardJobs::finished(int generation)
{
    if (generation != mGeneration)
        return;
    saveStore();
    emit allCounted();
}
