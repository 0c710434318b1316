// vexamo-info: the viewer's information panel for many files at once, without a window.
//
// Prints, for every file named and every DNG file in the folders named, the texts the panel
// and the header strip would show; as JSON, as a CSV table, or summed up per camera. Reading
// needs only QtCore: no GUI application, no platform plugin. The printed report needs the
// drawing layers, so --report-pdf hands over to the report program installed with this one.

#include "cli/examinequeue.h"
#include "cli/filesearch.h"
#include "cli/privateprogram.h"
#include "cli/progress.h"
#include "cli/resultwriters.h"
#include "cli/verdictoutput.h"
#include "common/processend.h"
#include "common/programinfo.h"
#include "sidecar/verdict.h"

#include <QByteArray>
#include <QList>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kExitAllAccepted = 0;
constexpr int kExitNotAccepted = 1;
constexpr int kExitUsage = 2;

// Files counted at once with --raw, whatever the cores: each worker holds a band of rows and
// the count's tables (about 6 MiB for 16-bit data, so 8 stay within 64 MiB), and past eight
// the copies from the page cache and the memory's bandwidth, not the cores, set the pace.
constexpr int kMaxRawWorkers = 8;
// The sensor check holds each colour plane's cells of a frame, some 30 MiB for the camera's:
// one frame at a time, within 64 MiB.
constexpr int kSensorWorkers = 1;

const char kUsage[] = R"(Usage: vexamo-info [--json | --csv] [--raw] [--sensor [--keep]] [SELECTION] PATH...
       vexamo-info --summary [--json] [--raw] [SELECTION] PATH...
       vexamo-info --report-pdf OUT FILE
       vexamo-info --help | --version

Prints the shooting data of Leica M9 and M Monochrom DNG files as the viewer's
panel shows it. A folder is searched with its subfolders for files whose names
end in .dng (in any letter case), in path order; a file named directly is read
whatever its name.

Options:
  --json            one JSON array with an object per file: file, accepted,
                    panel (by label) or error, rating, label, sidecar, and
                    record (the stored values)
  --csv             a CSV table (RFC 4180): a header row, then a row per file
                    with its path, "accepted" or the reason, the panel texts,
                    then the rating and the label
  --summary         per camera (model and serial number): files, first and last
                    date/time, lowest and highest shutter number, lenses used,
                    files by rating; with --json as a JSON array
  --raw             also read and count every photosite of the raw data: per
                    channel the clipped photosites and the headroom (with
                    --summary: files clipped over 0.1 %, the least headroom,
                    and each file not read with its reason on stderr)
  --sensor          also check the sensor on each file: a flat frame (an even
                    wall or sky, out of focus, f/11 to f/22) gives its dust
                    spots (darker) and bright spots (the sign of corrosion),
                    each with its place, radius and contrast; a dark frame
                    (the lens cap on) its hot photosites; any other frame
                    "unsuitable" with the reason
  --keep            with --sensor: keep each flat or dark frame's check for
                    its camera (by serial number) in
                    ~/.local/share/vexamo/sensor/SERIAL.json, and say which
                    spots are new, which grew and which went since the check
                    kept before
  --rating-min N    print only the files rated N stars or more (0 to 5)
  --rejected        print only the rejected files
  --label COLOUR    print only the files labelled COLOUR: Red, Yellow, Green or
                    Blue (in any letter case)
  --report-pdf OUT  write the printed report of FILE to OUT as a PDF file; never
                    over FILE itself (by any name or link)
  -platform NAME    the Qt platform the report is drawn on (default: offscreen,
                    unless QT_QPA_PLATFORM is set)
  -h, --help        show this help and exit
  --version         show the name and version and exit
  --                end of the options: every argument after it is a PATH

Each file's verdict is read from its XMP sidecar, FILE.DNG.xmp or else
FILE.xmp: the rating (-1 rejected, 0 to 5 stars) and the colour label. A
SELECTION of several options prints the files that meet all of them.

Exit status: 0 when every file was accepted, 1 when any was not, could not be
read, its sidecar could not be read or its folder could not be searched (or the
report was not written), 2 for a usage error.
)";

// The report program, installed beside this one or in the package's private folder.
const char kReportProgram[] = "vexamo-report";

struct Options
{
    bool json = false;
    bool csv = false;
    bool summary = false;
    bool raw = false;
    bool sensor = false;
    bool keep = false;
    bool help = false;
    bool version = false;
    QByteArray reportOut;
    bool report = false;
    QByteArray platform; // handed to the report program
    VerdictOutput::Selection selection;
    QList<QByteArray> paths;
};

// The options that take a value, as "--option VALUE" or "--option=VALUE".
const QList<QByteArray> kValueOptions{"--report-pdf", "--rating-min", "--label", "-platform", "--platform"};

// Takes an option's value; the reason it cannot be used otherwise.
QByteArray takeValue(const QByteArray &option, const QByteArray &value, Options &options)
{
    if (option == "--report-pdf") {
        options.report = true;
        options.reportOut = value;
    } else if (option == "--rating-min") {
        bool ok = false;
        const int stars = value.toInt(&ok);
        if (!ok || stars < 0 || stars > kMaxRating)
            return "--rating-min takes a number of stars from 0 to 5, not '" + value + "'";
        options.selection.ratingMin = stars;
    } else if (option == "--label") {
        options.selection.label = VerdictOutput::labelNamed(value);
        if (options.selection.label.isEmpty())
            return "--label takes Red, Yellow, Green or Blue, not '" + value + "'";
    } else {
        options.platform = value;
    }
    return QByteArray();
}

// The options, or the reason they cannot be used.
QByteArray parse(int argc, char **argv, Options &options)
{
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (optionsEnded || !argument.startsWith('-') || argument == "-") {
            options.paths << argument;
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--json") {
            options.json = true;
        } else if (argument == "--csv") {
            options.csv = true;
        } else if (argument == "--summary") {
            options.summary = true;
        } else if (argument == "--raw") {
            options.raw = true;
        } else if (argument == "--sensor") {
            options.sensor = true;
        } else if (argument == "--keep") {
            options.keep = true;
        } else if (argument == "-h" || argument == "--help") {
            options.help = true;
        } else if (argument == "--version") {
            options.version = true;
        } else if (argument == "--rejected") {
            options.selection.rejected = true;
        } else if (const qsizetype equals = argument.indexOf('=');
                   equals > 0 && argument.startsWith("--") && kValueOptions.contains(argument.left(equals))) {
            const QByteArray problem = takeValue(argument.left(equals), argument.mid(equals + 1), options);
            if (!problem.isEmpty())
                return problem;
        } else if (kValueOptions.contains(argument)) {
            if (i + 1 == argc)
                return "option '" + argument + "' needs a value";
            const QByteArray problem = takeValue(argument, QByteArray(argv[++i]), options);
            if (!problem.isEmpty())
                return problem;
        } else {
            return "unknown option '" + argument + "'";
        }
    }
    if (options.help || options.version)
        return QByteArray();
    // --json beside --report-pdf is taken and passed over, as it always was.
    if (options.report
        && (options.csv || options.summary || options.raw || options.sensor || options.selection.isSet()))
        return "--report-pdf takes no --csv, --summary, --raw, --sensor or selection";
    if (options.sensor && options.summary)
        return "--sensor cannot be combined with --summary";
    if (options.keep && !options.sensor)
        return "--keep needs --sensor";
    if (options.selection.rejected && options.selection.ratingMin)
        return "--rejected cannot be combined with --rating-min";
    if (options.csv && (options.json || options.summary))
        return "--csv cannot be combined with --json or --summary";
    if (options.paths.isEmpty())
        return "no file given";
    if (options.report && options.paths.size() != 1)
        return "--report-pdf takes exactly one file";
    return QByteArray();
}

// Starts the report program in place of this one; returns only when it cannot be started.
int writeReport(const Options &options)
{
    QList<QByteArray> arguments;
    if (!options.platform.isNull())
        arguments << "-platform" << options.platform;
    arguments << "--" << options.reportOut << options.paths.first();
    execPrivateProgram(kReportProgram, "the report program", arguments, "vexamo-info");
    return kExitNotAccepted;
}

std::unique_ptr<ResultWriter> writerFor(const Options &options)
{
    if (options.summary)
        return std::make_unique<SummaryWriter>(stdout, options.json, options.raw);
    if (options.csv)
        return std::make_unique<CsvWriter>(stdout, options.raw, options.sensor);
    if (options.json)
        return std::make_unique<JsonWriter>(stdout);
    return std::make_unique<TextWriter>(stdout);
}

int readFiles(const Options &options)
{
    const std::unique_ptr<ResultWriter> writer = writerFor(options);
    Progress progress(!options.summary);
    bool allAccepted = true;
    const auto written = [&](const FileResult &examined) {
        // Kept in the order written, so that two frames of one body in a batch follow each other.
        FileResult keptResult;
        if (options.keep && examined.sensor) {
            keptResult = examined;
            keptResult.kept = keepSensorCheck(*examined.sensor, panelText(examined, QStringLiteral("lblSerial")),
                                              panelText(examined, QStringLiteral("lblDateTime")));
        }
        const FileResult &result = keptResult.kept ? keptResult : examined;
        if (result.kept && result.kept->refused) {
            allAccepted = false;
            progress.clear();
            std::fprintf(stderr, "vexamo-info: %s: %s\n", visibleName(result.nativePath).constData(),
                         result.kept->error.toLocal8Bit().constData());
        }
        allAccepted = allAccepted && result.accepted;
        // The summary leaves rejected files out and only counts those whose raw data was
        // not read; it names them here, with the reason.
        const auto tell = [&](const QString &reason) {
            progress.clear();
            std::fprintf(stderr, "vexamo-info: %s: %s\n", visibleName(result.nativePath).constData(),
                         reason.toLocal8Bit().constData());
        };
        if (options.summary && !result.accepted)
            tell(result.error);
        else if (options.summary && result.raw && !result.raw->error.isEmpty())
            tell(QStringLiteral("raw data not read: ") + result.raw->error);
        // A sidecar not read leaves the file's verdict unknown, whichever form is asked for.
        if (result.verdict && !result.verdict->error.isEmpty()) {
            allAccepted = false;
            progress.clear();
            std::fprintf(stderr, "vexamo-info: %s\n", visibleControls(result.verdict->error).toLocal8Bit().constData());
        }
        if (options.selection.selects(result))
            writer->add(result);
        progress.fileDone();
    };
    const auto folderFailed = [&](const QByteArray &path, int error) {
        allAccepted = false;
        progress.clear();
        std::fprintf(stderr, "vexamo-info: %s: %s\n", visibleName(path).constData(), std::strerror(error));
    };
    if (!options.raw && !options.sensor) {
        // A file's panel takes microseconds: handing it to another thread would cost more.
        const FileSearch search(
            [&](const QByteArray &path, bool named) {
                const FileResult result = examine(path, writer->needsRecord(), false);
                if (named && !result.opened && FileSearch::isFolder(path))
                    return false;
                written(result);
                return true;
            },
            folderFailed);
        search.search(options.paths);
    } else {
        // Counting or checking the raw data takes milliseconds a file: the files are counted on
        // the cores the process may use, one a worker, and written in their order.
        ExamineQueue queue(
            options.sensor ? kSensorWorkers : std::min(ExamineQueue::usableCores(), kMaxRawWorkers),
            [withRecord = writer->needsRecord(), &options](const QByteArray &path) {
                return examine(path, withRecord, options.raw, options.sensor);
            },
            [&](const ExamineQueue::Item &item) {
                if (item.folderError != 0)
                    folderFailed(item.path, item.folderError);
                else
                    written(item.result);
            });
        const FileSearch search(
            [&](const QByteArray &path, bool named) {
                if (named && FileSearch::isFolder(path))
                    return false;
                queue.addFile(path);
                return true;
            },
            [&](const QByteArray &path, int error) { queue.addFolderFailure(path, error); });
        search.search(options.paths);
        queue.finish();
    }
    progress.clear();
    writer->finish();
    return allAccepted ? kExitAllAccepted : kExitNotAccepted;
}

} // namespace

int main(int argc, char **argv)
{
    Options options;
    const QByteArray usageError = parse(argc, argv, options);
    if (!usageError.isEmpty()) {
        std::fprintf(stderr, "vexamo-info: %s\n\n%s", usageError.constData(), kUsage);
        return endProcess(kExitUsage);
    }
    if (options.help) {
        std::fputs(kUsage, stdout);
        return endProcess(kExitAllAccepted);
    }
    if (options.version) {
        std::printf("vexamo-info %s\n", qPrintable(ProgramInfo::version));
        return endProcess(kExitAllAccepted);
    }
    if (options.report)
        return endProcess(writeReport(options));
    // Into a pipe or a file in large writes; on a terminal line by line, as it comes.
    static char outputBuffer[1 << 16];
    if (!isatty(STDOUT_FILENO))
        std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);
    return endProcess(readFiles(options));
}
