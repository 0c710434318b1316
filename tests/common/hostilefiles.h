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
};

QList<HostileFile> hostileFiles(QDataStream::ByteOrder order = QDataStream::LittleEndian);

// 65535 Make entries pointing at distinct places, step bytes apart, of a run of runLength
// bytes without a zero byte.
QByteArray textRunFile(QDataStream::ByteOrder order, int runLength, int step);

// Position of the value field of the nth entry with the given tag in the directory at
// directory, or 0 when there is none.
quint32 valueFieldPosition(const QByteArray &file, QDataStream::ByteOrder order, quint32 directory,
                           quint16 tag, int nth = 0);
// The 32-bit number at position, in the given order.
quint32 number32At(const QByteArray &file, QDataStream::ByteOrder order, quint32 position);
