#pragma once

#include <QByteArray>
#include <QIODevice>
#include <array>

// A read-only, random-access view of another device that keeps the blocks it has read.
//
// The walks of a file jump between directories, texts and values and come back many times;
// a QFile drops its buffer on every backward seek and asks the system again, so the record
// reads its directories through this view instead. It reads the source in whole blocks; reads
// past the end of the source deliver nothing. Texts and values read once go around the blocks
// (readDirect), so that a value in every block of a large file does not read the file whole.
class TBlockCacheDevice : public QIODevice
{
public:
    // source must be open for reading and outlive this device.
    explicit TBlockCacheDevice(QIODevice *source);
    ~TBlockCacheDevice() override;

    // Reads up to length bytes at position straight from the source; returns how many.
    qint64 readDirect(qint64 position, char *data, qint64 length);

    // Bytes read from the source so far.
    qint64 bytesRead() const { return mBytesRead; }

    qint64 size() const override { return mSize; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    static constexpr qint64 kBlockSize = 64 * 1024;
    static constexpr int kSlotCount = 16; // 1 MiB of blocks

    struct Slot
    {
        qint64 block = -1; // index of the block held, -1 for none
        QByteArray bytes;
    };

    // The slot holding the block with the given index, or nullptr when it cannot be read.
    const Slot *load(qint64 block);

    QIODevice *mSource;
    qint64 mSize;
    qint64 mBytesRead = 0;
    std::array<Slot, kSlotCount> mSlots;
};
