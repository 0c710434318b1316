// vexamo-thumbnailer -s SIZE INPUT OUTPUT
//
// Writes the thumbnail of INPUT (a path or a file:// URI) to OUTPUT as a PNG file whose longer
// side is at most SIZE: the program a file manager starts for each DNG file it shows, through
// the thumbnailer entry installed with it. It needs no display, no settings, no fonts and no
// home folder, so that it runs in the file manager's sandbox, and it writes nothing but
// OUTPUT: beside it first, renamed over it only when whole. Exit status 0 when the thumbnail
// was written, 1 when it was not, 2 for a usage error; every failure is one line on stderr.

#include "cli/outputfile.h"
#include "common/processend.h"
#include "common/programinfo.h"
#include "thumbnail/thumbnail.h"

#include <QFile>
#include <QImageWriter>
#include <QSaveFile>
#include <QUrl>

#include <cstdio>
#include <cstring>

namespace {

constexpr int kExitWritten = 0;
constexpr int kExitNotWritten = 1;
constexpr int kExitUsage = 2;

// File managers ask for 128, 256, 512 and 1024; a larger thumbnail is a picture, not a
// thumbnail, and would cost a file manager's folder of a thousand files the memory of one.
constexpr int kLargestSize = 4096;

// PNG's deflate at a low level: a thumbnail is written once and read a few times, and the
// default level takes longer than drawing a large one from the raw data.
constexpr int kPngQuality = 80;

const char kUsage[] = R"(Usage: vexamo-thumbnailer -s SIZE INPUT OUTPUT
       vexamo-thumbnailer --help | --version

Writes the thumbnail of INPUT, a DNG file given by its path or a file:// URI, to OUTPUT as a
PNG file whose longer side is at most SIZE pixels (1 to 4096). A file of the Leica M9 or
M Monochrom is drawn from its embedded preview up to 256 and from its raw data above; any
other DNG file from its largest embedded preview.

Exit status: 0 when the thumbnail was written, 1 when it was not, 2 for a usage error.
)";

struct Options
{
    int size = 0;
    QByteArray input;
    QByteArray output;
    bool help = false;
    bool version = false;
};

// The problem with the command line, empty when there is none.
QByteArray parse(int argc, char **argv, Options &options)
{
    QList<QByteArray> operands;
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument == "-h" || argument == "--help") {
            options.help = true;
        } else if (argument == "--version") {
            options.version = true;
        } else if (argument == "-s" || argument == "--size") {
            if (++i == argc)
                return "-s needs a size";
            bool number = false;
            options.size = QByteArray(argv[i]).toInt(&number);
            if (!number || options.size < 1 || options.size > kLargestSize)
                return "the size must be a whole number from 1 to 4096, not \"" + QByteArray(argv[i]) + '"';
        } else if (argument == "--") {
            for (++i; i < argc; ++i)
                operands.append(argv[i]);
        } else if (argument.startsWith('-') && argument.size() > 1) {
            return "unknown option " + argument;
        } else {
            operands.append(argument);
        }
    }
    if (options.help || options.version)
        return {};
    if (options.size == 0)
        return "no size given (-s SIZE)";
    if (operands.size() != 2)
        return "an INPUT and an OUTPUT are needed";
    options.input = operands[0];
    options.output = operands[1];
    return {};
}

void fail(const QByteArray &name, const QString &reason)
{
    std::fprintf(stderr, "vexamo-thumbnailer: %s: %s\n", name.constData(), reason.toLocal8Bit().constData());
}

// The local path an input names: a file:// URI's path (percent-decoded), anything else as it
// stands. Empty for a URI of another scheme.
QByteArray localPath(const QByteArray &input)
{
    if (!input.startsWith("file:"))
        return input.contains("://") ? QByteArray() : input;
    const QUrl url = QUrl::fromEncoded(input, QUrl::StrictMode);
    return url.isValid() && url.isLocalFile() ? QFile::encodeName(url.toLocalFile()) : QByteArray();
}

int writeThumbnail(const Options &options)
{
    const QByteArray input = localPath(options.input);
    if (input.isEmpty()) {
        fail(options.input, QStringLiteral("only local files are read"));
        return kExitNotWritten;
    }
    switch (outputProblem(options.output, input)) {
    case OutputProblem::IsInput:
        fail(options.output, QStringLiteral("is the file to make a thumbnail of; it is not written over"));
        return kExitNotWritten;
    case OutputProblem::NotRegularFile:
        fail(options.output, QStringLiteral("is not a regular file; it is not written over"));
        return kExitNotWritten;
    case OutputProblem::None:
        break;
    }
    const Thumbnail thumbnail = makeThumbnail(input, options.size);
    if (thumbnail.image.isNull()) {
        fail(input, thumbnail.error);
        return kExitNotWritten;
    }
    QSaveFile out(QFile::decodeName(options.output));
    QImageWriter writer(&out, "png");
    writer.setQuality(kPngQuality);
    if (!out.open(QIODevice::WriteOnly) || !writer.write(thumbnail.image) || !out.commit()) {
        fail(options.output, out.error() != QFileDevice::NoError ? out.errorString() : writer.errorString());
        return kExitNotWritten;
    }
    return kExitWritten;
}

} // namespace

int main(int argc, char **argv)
{
    Options options;
    const QByteArray usageError = parse(argc, argv, options);
    if (!usageError.isEmpty()) {
        std::fprintf(stderr, "vexamo-thumbnailer: %s (see vexamo-thumbnailer --help)\n", usageError.constData());
        return endProcess(kExitUsage);
    }
    if (options.help) {
        std::fputs(kUsage, stdout);
        return endProcess(kExitWritten);
    }
    if (options.version) {
        std::printf("vexamo-thumbnailer %s\n", qPrintable(ProgramInfo::version));
        return endProcess(kExitWritten);
    }
    return endProcess(writeThumbnail(options));
}
