#pragma once

#include <QByteArray>
#include <QDataStream>
#include <QList>

// Files built to make a reader loop, recurse, allocate or read without end. Most are M9
// files, which a reader that survives them still accepts.
struct HostileFile
{
    const char *name;
    QByteArray bytes;
    bool accepted; // whether the file names a supported camera
    const char *rawRefusal = nullptr; // for a raw layout: why its raw data is not read
};

// Full: the files at the sizes that make a literal walk cost billions of reads, for the tests
// and the benchmark. Seed: the same traps in a few kilobytes each, for the fuzzer's seed
// corpus: the counts are still claimed, but most of what they claim lies beyond the end of
// the file, and the camera files carry a 16 × 12 preview.
enum class HostileSize { Full, Seed };

QList<HostileFile> hostileFiles(QDataStream::ByteOrder order = QDataStream::LittleEndian,
                                HostileSize size = HostileSize::Full);

// entries − 1 Make entries (after the Model entry) pointing at distinct places, step bytes
// apart, of a run of runLength bytes without a zero byte.
QByteArray textRunFile(QDataStream::ByteOrder order, int runLength, int step, int entries = 65535);

// Position of the value field of the nth entry with the given tag in the directory at
// directory, or 0 when there is none.
quint32 valueFieldPosition(const QByteArray &file, QDataStream::ByteOrder order, quint32 directory, quint16 tag,
                           int nth = 0);
// The 16-bit and the 32-bit number at position, in the given order.
quint16 number16At(const QByteArray &file, QDataStream::ByteOrder order, quint32 position);
quint32 number32At(const QByteArray &file, QDataStream::ByteOrder order, quint32 position);
