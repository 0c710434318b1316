/*
 * Takes the thumbnailer from its arguments to a PNG file in three steps: parse() fills Options,
 * checkFiles() judges the two paths, write() stores the picture. parse() hands a problem back as
 * text, while the other two report it through fail() and return an exit status. write() does not
 * itself compare the output with the input, so checkFiles() has to come first.
 */
#include "cli/thumbnailoptions.h"

#include "cli/outputfile.h"

#include <QFile>
#include <QList>
#include <QUrl>

#include <cstdio>

namespace ThumbnailCommand {

namespace {

// File managers ask for 128, 256, 512 and 1024; a larger thumbnail is a picture, not a
// thumbnail, and would cost a file manager's folder of a thousand files the memory of one.
constexpr int kLargestSize = 4096;

// The local path an input names: a file:// URI's path (percent-decoded), anything else as it
// stands. Empty for a URI of another scheme.
QByteArray localPath(const QByteArray &input)
{
    if (!input.startsWith("file:"))
        return input.contains("://") ? QByteArray() : input;
    const QUrl url = QUrl::fromEncoded(input, QUrl::StrictMode);
    return url.isValid() && url.isLocalFile() ? QFile::encodeName(url.toLocalFile()) : QByteArray();
}

} // namespace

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
            // Takes all the rest as operands, even "-x", and leaves i at argc, so the outer loop
            // ends too.
            for (++i; i < argc; ++i)
                operands.append(argv[i]);
        } else if (argument.startsWith('-') && argument.size() > 1) {
            return "unknown option " + argument;
        } else {
            // A lone "-" also lands here.
            operands.append(argument);
        }
    }
    // Help needs neither a size nor files, but the whole line has been read by now, so "--help -x"
    // is still refused.
    if (options.help || options.version)
        return {};
    // 0 is the default and means that -s was absent, since "-s 0" is refused above.
    if (options.size == 0)
        return "no size given (-s SIZE)";
    if (operands.size() != 2)
        return "an INPUT and an OUTPUT are needed";
    options.given = operands[0];
    // Empty for a URI of another scheme: parse() still succeeds, and checkFiles() reports it under
    // the name given.
    options.input = localPath(operands[0]);
    options.output = operands[1];
    return {};
}

void fail(const QByteArray &name, const QString &reason)
{
    std::fprintf(stderr, "vexamo-thumbnailer: %s: %s\n", name.constData(), reason.toLocal8Bit().constData());
}

int checkFiles(const Options &options)
{
    if (options.input.isEmpty()) {
        fail(options.given, QStringLiteral("only local files are read"));
        return kExitNotWritten;
    }
    switch (outputProblem(options.output, options.input)) {
    case OutputProblem::IsInput:
        fail(options.output, QStringLiteral("is the file to make a thumbnail of; it is not written over"));
        return kExitNotWritten;
    case OutputProblem::NotRegularFile:
        fail(options.output, QStringLiteral("is not a regular file; it is not written over"));
        return kExitNotWritten;
    case OutputProblem::None: break;
    }
    return kExitWritten;
}

int write(const Thumbnail &thumbnail, const Options &options)
{
    // A missing picture is reported under the input's name, a failure to store it under the
    // output's.
    if (thumbnail.picture.isNull()) {
        fail(options.input, thumbnail.error);
        return kExitNotWritten;
    }
    if (const QString error = writePng(thumbnail.picture, QFile::decodeName(options.output)); !error.isEmpty()) {
        fail(options.output, error);
        return kExitNotWritten;
    }
    return kExitWritten;
}

} // namespace ThumbnailCommand
