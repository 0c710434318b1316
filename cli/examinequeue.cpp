#include "cli/examinequeue.h"

#include <QThread>

#include <algorithm>
#include <system_error>

#ifdef __linux__
#include <sched.h>
#endif

namespace {

// Files in flight per worker: the one it examines and one done, waiting for the files before it
// to be handed back, so that a worker finding a small file never waits for a large one. What
// a file comes to is small (the panel's texts, the record, the raw data's counts); the samples
// are never held.
constexpr std::size_t kInFlightPerWorker = 2;

} // namespace

ExamineQueue::ExamineQueue(int workers, Examine examine, Delivered delivered)
    : mExamine(std::move(examine))
    , mDelivered(std::move(delivered))
    , mMaxInFlight(kInFlightPerWorker * std::size_t(std::max(workers, 1)))
{
    try {
        for (int i = 0; i < workers; ++i)
            mWorkers.emplace_back(&ExamineQueue::work, this);
    } catch (const std::system_error &) {
        // Under a limit of threads or of address space: the workers started do the work.
    }
}

ExamineQueue::~ExamineQueue()
{
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        mStopping = true;
    }
    mFileAdded.notify_all();
    for (std::thread &worker : mWorkers)
        worker.join();
}

int ExamineQueue::usableCores()
{
#ifdef __linux__
    cpu_set_t cores;
    if (sched_getaffinity(0, sizeof cores, &cores) == 0)
        return std::max(CPU_COUNT(&cores), 1);
#endif
    return std::max(QThread::idealThreadCount(), 1);
}

void ExamineQueue::addFile(const QByteArray &path)
{
    auto slot = std::make_unique<Slot>();
    slot->item.path = path;
    add(std::move(slot), true);
}

void ExamineQueue::addFolderFailure(const QByteArray &path, int error)
{
    auto slot = std::make_unique<Slot>();
    slot->item.path = path;
    slot->item.folderError = error;
    slot->done = true;
    add(std::move(slot), false);
}

void ExamineQueue::finish()
{
    deliverUntilBelow(1);
}

void ExamineQueue::add(std::unique_ptr<Slot> slot, bool examine)
{
    if (examine && mWorkers.empty()) {
        slot->item.result = mExamine(slot->item.path);
        slot->done = true;
        examine = false;
    }
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        if (examine)
            mToExamine.push_back(slot.get());
        mInOrder.push_back(std::move(slot));
    }
    if (examine)
        mFileAdded.notify_one();
    deliverUntilBelow(mMaxInFlight);
}

void ExamineQueue::deliverUntilBelow(std::size_t limit)
{
    std::unique_lock<std::mutex> lock(mMutex);
    for (;;) {
        while (!mInOrder.empty() && mInOrder.front()->done) {
            const std::unique_ptr<Slot> slot = std::move(mInOrder.front());
            mInOrder.pop_front();
            lock.unlock();
            mDelivered(slot->item);
            lock.lock();
        }
        if (mInOrder.size() < limit)
            return;
        mFileDone.wait(lock);
    }
}

void ExamineQueue::work()
{
    std::unique_lock<std::mutex> lock(mMutex);
    for (;;) {
        mFileAdded.wait(lock, [this] { return mStopping || !mToExamine.empty(); });
        if (mToExamine.empty())
            return;
        Slot *slot = mToExamine.front();
        mToExamine.pop_front();
        lock.unlock();
        FileResult result = mExamine(slot->item.path);
        lock.lock();
        slot->item.result = std::move(result);
        slot->done = true;
        mFileDone.notify_one();
    }
}
