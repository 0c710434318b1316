// vexamo-info: the viewer's information panel for many files at once, without a window.
//
//   vexamo-info [--json] FILE...
//   vexamo-info --report-pdf OUT.pdf FILE
//
// Prints, for every file, the texts the panel and the header strip would show; with --json,
// one array with an object per file that also holds the stored values themselves. With
// --report-pdf it writes the printed report of FILE instead. Exit status 0 when every file was
// accepted, 1 when any was not (or the report could not be written), 2 for a usage error.

#include "programinfo.h"
#include "paneltexts.h"
#include "tvexamofile.h"
#include "vexamoreport.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QTextStream>

#include <cstdio>
#include <cstring>

namespace {

// What became of one file.
struct FileResult
{
    QString path;
    bool accepted = false;
    QString error; // why it was not accepted
    QList<PanelLine> panel;
    QJsonObject record;
};

// The stored values, keyed by the record's field names.
QJsonObject recordObject(const TVexamoRecord &record)
{
    QJsonValue preview;
    if (record.hasPreview())
        preview = QJsonObject{{"width", record.previewSize().width()}, {"height", record.previewSize().height()}};
    return {
        {"mLeicaSerialNumber", record.mLeicaSerialNumber},
        {"mLeicaFirmwareVersion", record.mLeicaFirmwareVersion},
        {"mLeicaCameraTemperature", record.mLeicaCameraTemperature},
        {"mLeicaLensType", record.mLeicaLensType},
        {"mLeicaApproximateFNumberNum", qint64(record.mLeicaApproximateFNumberNum)},
        {"mLeicaApproximateFNumberDen", qint64(record.mLeicaApproximateFNumberDen)},
        {"mLeicaMeasuredLV", record.mLeicaMeasuredLV},
        {"mLeicaExternalSensorBrightnessValue", record.mLeicaExternalSensorBrightnessValue},
        {"mExifImageWidth", record.mExifImageWidth},
        {"mExifImageHeight", record.mExifImageHeight},
        {"mExifMake", record.mExifMake},
        {"mExifModel", record.mExifModel},
        {"mExifStripOffsets", qint64(record.mExifStripOffsets)},
        {"mExifOrientation", record.mExifOrientation},
        {"mExifStripByteCounts", qint64(record.mExifStripByteCounts)},
        {"mExifSoftware", record.mExifSoftware},
        {"mExifExposureTimeDen", qint64(record.mExifExposureTimeDen)},
        {"mExifExposureTimeNum", qint64(record.mExifExposureTimeNum)},
        {"mExifExposureProgram", record.mExifExposureProgram},
        {"mExifISO", record.mExifISO},
        {"mExifDateTimeOriginal", record.mExifDateTimeOriginal},
        {"mExifExposureCompensationNum", record.mExifExposureCompensationNum},
        {"mExifExposureCompensationDen", record.mExifExposureCompensationDen},
        {"mExifMeteringMode", record.mExifMeteringMode},
        {"mExifFocalLengthDen", qint64(record.mExifFocalLengthDen)},
        {"mExifFocalLengthNum", qint64(record.mExifFocalLengthNum)},
        {"mMakerNoteOffset", qint64(record.mMakerNoteOffset)},
        {"mExifImageUniqueID", record.mExifImageUniqueID},
        {"mSubDirPos3000", qint64(record.mSubDirPos3000)},
        {"mSubDirPos3100", qint64(record.mSubDirPos3100)},
        {"mSubDirPos3400", qint64(record.mSubDirPos3400)},
        {"mSubDirPos3900", qint64(record.mSubDirPos3900)},
        {"mPreviewImage", preview},
        {"mFileName", record.mFileName},
        {"mNextIFDOffset", qint64(record.mNextIFDOffset)},
        {"mFileKind", record.mFileKind},
    };
}

// Why a record of the file is not accepted: the record reads a file it cannot open as an
// empty one, so the user is told the cause instead of the rejection message.
QString rejection(const QString &path)
{
    // The record does not open a named pipe or a device, and neither does this probe.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile() && !info.isDir())
        return QStringLiteral("Not a regular file");
    QFile probe(path);
    return probe.open(QIODevice::ReadOnly) ? ProgramInfo::rejectedFileMessage : probe.errorString();
}

FileResult examine(const QString &path)
{
    FileResult result;
    result.path = path;
    TVexamoFile record(path);
    result.accepted = record.processFile();
    if (result.accepted)
        result.panel = PanelTexts(record).lines();
    else
        result.error = rejection(path);
    result.record = recordObject(record);
    return result;
}

int writeReport(const QString &outPath, const QString &path, QTextStream &err)
{
    TVexamoFile record(path);
    if (!record.processFile()) {
        err << path << ": " << rejection(path) << '\n';
        return 1;
    }
    QString error;
    if (!writeReportPdf(record, outPath, &error)) {
        err << outPath << ": " << error << '\n';
        return 1;
    }
    return 0;
}

void printText(QTextStream &out, const QList<FileResult> &results)
{
    bool first = true;
    for (const FileResult &result : results) {
        if (!first)
            out << '\n';
        first = false;
        out << result.path << '\n';
        if (!result.accepted)
            out << "  " << result.error << '\n';
        // Every accepted file has the same captions, so the columns line up across files.
        out << panelTextBlock(result.panel, QStringLiteral("  "));
    }
}

void printJson(QTextStream &out, const QList<FileResult> &results)
{
    QJsonArray files;
    for (const FileResult &result : results) {
        QJsonObject file{{"file", result.path}, {"accepted", result.accepted}, {"record", result.record}};
        if (result.accepted) {
            QJsonObject panel;
            for (const PanelLine &line : result.panel)
                panel.insert(line.objectName, line.text);
            file.insert("panel", panel);
        } else {
            file.insert("error", result.error);
        }
        files.append(file);
    }
    out << QJsonDocument(files).toJson(QJsonDocument::Indented);
}

// The preview is a QPixmap, which needs a GUI application; without a platform of the user's
// choosing the tool runs on the offscreen one, so it needs no display.
bool platformChosen(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return true;
    }
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

} // namespace

int main(int argc, char **argv)
{
    if (!platformChosen(argc, argv))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("vexamo-info"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Prints the shooting data of Leica M9 and M Monochrom DNG files as the viewer's panel shows it."));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption jsonOption(QStringLiteral("json"),
                                        QStringLiteral("Print one JSON array with an object per file, with the stored values."));
    parser.addOption(jsonOption);
    const QCommandLineOption reportOption(QStringLiteral("report-pdf"),
                                          QStringLiteral("Write the printed report of FILE to OUT as a PDF file."),
                                          QStringLiteral("OUT"));
    parser.addOption(reportOption);
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("DNG files to read."), QStringLiteral("FILE..."));

    QTextStream err(stderr);
    if (!parser.parse(QGuiApplication::arguments())) {
        err << parser.errorText() << "\n\n" << parser.helpText();
        return 2;
    }
    if (parser.isSet(helpOption)) {
        QTextStream(stdout) << parser.helpText();
        return 0;
    }
    const QStringList paths = parser.positionalArguments();
    if (paths.isEmpty()) {
        err << "vexamo-info: no file given\n\n" << parser.helpText();
        return 2;
    }

    if (parser.isSet(reportOption)) {
        if (paths.size() != 1) {
            err << "vexamo-info: --report-pdf takes exactly one file\n\n" << parser.helpText();
            return 2;
        }
        return writeReport(parser.value(reportOption), paths.first(), err);
    }

    QList<FileResult> results;
    bool allAccepted = true;
    for (const QString &path : paths) {
        results.append(examine(path));
        allAccepted = allAccepted && results.last().accepted;
    }

    QTextStream out(stdout);
    if (parser.isSet(jsonOption))
        printJson(out, results);
    else
        printText(out, results);
    return allAccepted ? 0 : 1;
}
