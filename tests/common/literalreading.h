#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// The values a file gives when it is read literally as the reader's design describes it: one
// sequential stream with a byte order, reads past the end giving 0 (a number the end of the
// file cuts included), texts to their zero byte, every directory walked each time it is met.
// Only the two rules that end cycles are added: the chain stops at a link back to one of its
// directories, and an EXIF directory being walked is not entered again. Slow on purpose and
// without any guard: for small files only.
//
// The result maps the record's field names (mExifMake, ...) to their values as text; see
// describeValues for the format.
QMap<QString, QString> readLiterally(const QByteArray &file);

// The same format for values already known, so that tests can put the reader's record beside
// the literal reading: integers in decimal, doubles with 'g' and 17 digits, texts as they are.
QString describeNumber(qint64 value);
QString describeNumber(double value);
