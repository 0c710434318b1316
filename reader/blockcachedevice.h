#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QVarLengthArray>

#include <array>

// A read-only, random-access view of another device that keeps the blocks it has read.
//
// The walks of a file jump between directories, texts and values and come back many times;
// a QFile drops its buffer on every backward seek and asks the system again, so the record
// reads its directories through this view instead. It reads the source in whole blocks; reads
// past the end of the source deliver nothing. Texts and values read once go around the blocks
// (readDirect), so that a value in every block of a large file does not read the file whole.
class BlockCacheDevice : public QIODevice
{
public:
    // source must be open for reading and outlive this device.
    explicit BlockCacheDevice(QIODevice *source);
    // A file read through its descriptor (pread, no seek), which the device closes; -1 for
    // none, which reads as empty.
    BlockCacheDevice(int fd, qint64 size);

    // Closes the descriptor: every later read delivers nothing.
    void closeFile();
    ~BlockCacheDevice() override;

    // Reads up to length bytes at position through the blocks that hold them, which are kept,
    // as read() does from there but without moving; returns how many.
    qint64 readCached(qint64 position, char *data, qint64 length);
    // Reads up to length bytes at position straight from the source, the blocks held copied
    // from them and each run of the others in one read; returns how many.
    qint64 readDirect(qint64 position, char *data, qint64 length);
    // Up to length bytes at position in the block that holds it, which is kept, and no further
    // than that block's end: read in place, valid until the next read.
    QByteArrayView inBlock(qint64 position, qint64 length);

    // Bytes read from the source so far.
    qint64 bytesRead() const { return mBytesRead; }

    qint64 size() const override { return mSize; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    // Small blocks: a camera file's directories and texts lie in its first 7 KiB, and a block
    // is read only where a pointer leads, so that a cold file from a slow card costs little
    // more than the bytes the walk needs.
    static constexpr qint64 kBlockSize = 8 * 1024;
    static constexpr int kSlotCount = 128; // 1 MiB of blocks

    struct Slot
    {
        qint64 block = -1; // index of the block held, -1 for none
        QByteArray bytes;
    };

    // The slot holding the block with the given index, or nullptr when it cannot be read.
    const Slot *load(qint64 block);
    // The slot holding the block with the given index if it is held, else nullptr.
    const Slot *held(qint64 block) const;
    // Up to length bytes at position from the source; how many, or -1.
    qint64 readSource(qint64 position, char *data, qint64 length);

    QIODevice *mSource = nullptr;
    int mFd = -1;
    qint64 mSize;
    qint64 mBytesRead = 0;
    // A block goes to the place of its index modulo kSlotCount, and each place taken has a
    // slot in mSlots (mSlotAt gives which, -1 for none): a camera file fills one or two
    // places, so a record sets up and gives back only those.
    std::array<qint16, kSlotCount> mSlotAt;
    QVarLengthArray<Slot, 4> mSlots;
};
