#pragma once

#include "cli/fileresult.h"

#include <QByteArray>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Examines files on worker threads, one file a worker, and hands back what became of each on
// the adding thread in the order the files were added, a folder that could not be searched in
// its place among them. Only a few files per worker are in flight at once, so that memory does
// not grow with the number of files, and adding waits while that many are.
class ExamineQueue
{
public:
    struct Item
    {
        QByteArray path;
        int folderError = 0; // for a folder that could not be searched, its errno
        FileResult result; // for a file
    };
    using Examine = std::function<FileResult(const QByteArray &path)>;
    using Delivered = std::function<void(const Item &item)>;

    // With workers < 1, or where no thread can be started, the files are examined as they are
    // added.
    ExamineQueue(int workers, Examine examine, Delivered delivered);
    ~ExamineQueue();

    void addFile(const QByteArray &path);
    void addFolderFailure(const QByteArray &path, int error);
    // Hands back everything added, waiting for the files still examined.
    void finish();

    // The cores this process may run on (its affinity), at least 1.
    static int usableCores();

private:
    struct Slot
    {
        Item item;
        bool done = false;
    };

    void add(std::unique_ptr<Slot> slot, bool examine);
    // Hands back the slots that are done at the front, then waits until fewer than limit are
    // in flight.
    void deliverUntilBelow(std::size_t limit);
    void work();

    Examine mExamine;
    Delivered mDelivered;
    std::size_t mMaxInFlight;
    std::mutex mMutex;
    std::condition_variable mFileAdded;
    std::condition_variable mFileDone;
    std::deque<std::unique_ptr<Slot>> mInOrder; // added and not yet handed back
    std::deque<Slot *> mToExamine;
    bool mStopping = false;
    std::vector<std::thread> mWorkers;
};
