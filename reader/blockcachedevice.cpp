/*
 * Serves reads of a device or a file descriptor from 8 KiB blocks held in memory. read(),
 * readCached and inBlock go through load, which returns a held block or fetches it with readSource
 * into the one place its index allows. readDirect copies from blocks already held but does not
 * keep what it fetches. Block buffers pass from a destroyed device to later ones through a list
 * per thread.
 */
#include "reader/blockcachedevice.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <unistd.h>

namespace {

// The blocks of records read one after the other on a thread: reused rather than handed back
// to the system and faulted in again for each file of a batch.
thread_local std::vector<QByteArray> tSpareBlocks;

} // namespace

BlockCacheDevice::BlockCacheDevice(QIODevice *source)
    : mSource(source)
    , mSize(source->isOpen() ? source->size() : 0)
{
    // The array has no initial value of its own, and held takes an index from 0 up as a slot in
    // use.
    mSlotAt.fill(-1);
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

BlockCacheDevice::BlockCacheDevice(int fd, qint64 size)
    : mFd(fd)
    , mSize(fd >= 0 ? size : 0)
{
    mSlotAt.fill(-1);
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

void BlockCacheDevice::closeFile()
{
    if (mFd >= 0)
        ::close(mFd);
    mFd = -1;
    // With size 0, reads from a descriptor end at the bounds checks, even for blocks still held; a
    // QIODevice source keeps its size and stays readable.
    mSize = mSource ? mSize : 0;
}

qint64 BlockCacheDevice::readSource(qint64 position, char *data, qint64 length)
{
    if (mFd >= 0) {
        ssize_t got;
        do
            got = ::pread(mFd, data, size_t(length), off_t(position));
        while (got < 0 && errno == EINTR);
        return got;
    }
    return mSource->seek(position) ? mSource->read(data, length) : -1;
}

BlockCacheDevice::~BlockCacheDevice()
{
    closeFile();
    for (Slot &slot : mSlots) {
        if (slot.bytes.capacity() > 0 && tSpareBlocks.size() < size_t(kSlotCount))
            tSpareBlocks.push_back(std::move(slot.bytes));
    }
}

qint64 BlockCacheDevice::readData(char *data, qint64 maxSize)
{
    return readCached(pos(), data, maxSize);
}

qint64 BlockCacheDevice::readCached(qint64 position, char *data, qint64 length)
{
    qint64 done = 0;
    while (done < length && position < mSize) {
        const Slot *slot = load(position / kBlockSize);
        if (!slot)
            break;
        const qint64 offset = position % kBlockSize;
        const qint64 part = qMin(length - done, slot->bytes.size() - offset);
        if (part <= 0)
            break; // the source ended before its size said
        std::memcpy(data + done, slot->bytes.constData() + offset, size_t(part));
        done += part;
        position += part;
    }
    return done;
}

const BlockCacheDevice::Slot *BlockCacheDevice::held(qint64 block) const
{
    // Blocks 3 and 131 share place 3, so the block number in the slot decides whether it is the
    // one wanted.
    const qint16 index = mSlotAt[size_t(block % kSlotCount)];
    return index >= 0 && mSlots[index].block == block ? &mSlots[index] : nullptr;
}

// The slot returned is good until the next load, which may refill it or move the slots as mSlots
// grows.
const BlockCacheDevice::Slot *BlockCacheDevice::load(qint64 block)
{
    if (const Slot *kept = held(block))
        return kept;
    qint16 &index = mSlotAt[size_t(block % kSlotCount)];
    if (index < 0) {
        index = qint16(mSlots.size());
        mSlots.emplace_back();
    }
    Slot &slot = mSlots[index];
    const qint64 start = block * kBlockSize;
    const qint64 length = qMin(kBlockSize, mSize - start);
    if (slot.bytes.capacity() == 0 && !tSpareBlocks.empty()) {
        slot.bytes = std::move(tSpareBlocks.back());
        tSpareBlocks.pop_back();
    }
    slot.bytes.reserve(kBlockSize); // whole, so that it serves any block of a later file
    slot.bytes.resize(length);
    const qint64 got = readSource(start, slot.bytes.data(), length);
    // The slot's former block may already be overwritten, so it must no longer count as held;
    // place and buffer stay for the next try.
    if (got <= 0) {
        slot.block = -1;
        return nullptr;
    }
    // A short read is kept as a short block, and readCached stops where its bytes end.
    slot.bytes.resize(got);
    slot.block = block;
    mBytesRead += got;
    return &slot;
}

QByteArrayView BlockCacheDevice::inBlock(qint64 position, qint64 length)
{
    const Slot *slot = position >= 0 && position < mSize ? load(position / kBlockSize) : nullptr;
    if (!slot)
        return {};
    const qint64 offset = position % kBlockSize;
    return QByteArrayView(slot->bytes.constData() + offset, qBound<qint64>(0, slot->bytes.size() - offset, length));
}

qint64 BlockCacheDevice::readDirect(qint64 position, char *data, qint64 length)
{
    // Negative for a position past the end, which skips the loop and returns 0.
    length = qMin(length, mSize - position);
    const qint64 end = position + length;
    qint64 done = 0;
    while (done < length) {
        const qint64 at = position + done;
        const qint64 block = at / kBlockSize;
        const qint64 offset = at % kBlockSize;
        qint64 part;
        qint64 got;
        if (const Slot *slot = held(block)) { // a block the walk holds anyway
            part = qMin(length - done, kBlockSize - offset);
            got = qBound<qint64>(0, slot->bytes.size() - offset, part);
            std::memcpy(data + done, slot->bytes.constData() + offset, size_t(got));
        } else {
            // Every block up to the next one held in one read: a preview's strip is one
            // request to the storage, not one a block, each waiting on a slow card.
            qint64 next = block + 1;
            while (next * kBlockSize < end && !held(next))
                ++next;
            // With only block 2 held, 20000 bytes from 8000 take one read of 16384 − 8000 = 8384
            // bytes, then 8192 copied from block 2, then a read of the last 3424.
            part = qMin(end, next * kBlockSize) - at;
            got = qMax<qint64>(0, readSource(at, data + done, part));
            mBytesRead += got;
        }
        done += got;
        // Without this, a part that yields nothing would be tried again forever.
        if (got < part)
            break;
    }
    return done;
}
