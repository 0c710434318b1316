#pragma once

#include <QByteArray>
#include <QString>

class QFile;

// Opens the file at path (the system's own bytes) for unbuffered reading when it is a regular
// file; returns why it was not opened, as the system words it ("Not a regular file" for
// anything else), or an empty text when it was. The open does not wait for a named pipe's
// writer, and the type is checked on the descriptor opened, so a name swapped between the
// check and the open cannot make the reader wait.
QString openRegularFile(QFile *file, const QByteArray &path);

// The same for a reader of its own: the descriptor opened, or -1 with *error saying why; *size
// is the file's size. The kernel is told that reading is random, so that it reads ahead no
// more than what is asked for.
int openRegularFileDescriptor(const QByteArray &path, QString *error, qint64 *size);
