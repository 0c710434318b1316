#pragma once

#include "thumbnail/thumbnail.h"

#include <QByteArray>
#include <QString>

// What vexamo-thumbnailer and the rendering program it hands over to share: the command line
// (-s SIZE INPUT OUTPUT), its checks, and the writing of the thumbnail. Both speak as
// vexamo-thumbnailer; every failure is one line on stderr.
namespace ThumbnailCommand {

constexpr int kExitWritten = 0;
constexpr int kExitNotWritten = 1;
constexpr int kExitUsage = 2;

struct Options
{
    int size = 0;
    QByteArray given; // INPUT as given: a path or a URI
    QByteArray input; // its local path (a file:// URI's decoded); empty for any other URI
    QByteArray output;
    bool help = false;
    bool version = false;
};

// The problem with the command line, empty when there is none.
QByteArray parse(int argc, char **argv, Options &options);

// Says on stderr why name's thumbnail was not written.
void fail(const QByteArray &name, const QString &reason);

// Why the thumbnail must not be made: an input that is no local file, an output that is the
// input or a special file. kExitWritten where it may.
int checkFiles(const Options &options);

// Writes the thumbnail, or says why there is none.
int write(const Thumbnail &thumbnail, const Options &options);

} // namespace ThumbnailCommand
