// vexamo-report [-platform NAME] [--] OUT FILE
//
// Writes the printed report of FILE to OUT as a PDF file: the part of vexamo-info that needs
// the drawing layers, started by `vexamo-info --report-pdf OUT FILE`, so that reading alone
// loads none of them. Exit status 0 when the report was written, 1 when it was not, 2 for a
// usage error.

#include "cli/fileresult.h"
#include "cli/outputfile.h"
#include "common/processend.h"
#include "inspect/tvexamofile.h"
#include "report/vexamoreport.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QRawFont>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kExitWritten = 0;
constexpr int kExitNotWritten = 1;
constexpr int kExitUsage = 2;

// Without a platform of the user's choosing the report is drawn on the offscreen one, so it
// needs no display.
bool platformChosen(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return true;
    }
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

// Qt asks for the user's runtime folder as the application starts, and warns on standard error
// when XDG_RUNTIME_DIR is unset or not a folder of this user's alone, as under cron or su -.
// The report keeps nothing there, so such a run gets a private folder for its while: the
// returned one, to be removed before the program ends.
std::unique_ptr<QTemporaryDir> privateRuntimeFolder()
{
    const QByteArray folder = qgetenv("XDG_RUNTIME_DIR");
    struct stat status;
    if (!folder.isEmpty() && stat(folder.constData(), &status) == 0 && S_ISDIR(status.st_mode)
        && status.st_uid == geteuid() && (status.st_mode & 0777) == 0700)
        return nullptr;
    auto made = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/vexamo-runtime-XXXXXX"));
    if (!made->isValid())
        return nullptr;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(made->path()));
    return made;
}

// The report program is started by vexamo-info and speaks for it: its error lines are written
// as vexamo-info's own.
void fail(const QByteArray &name, const QString &reason)
{
    std::fprintf(stderr, "vexamo-info: %s: %s\n", visibleName(name).constData(), reason.toLocal8Bit().constData());
}

int writeReport(const QByteArray &out, const QByteArray &input)
{
    switch (outputProblem(out, input)) {
    case OutputProblem::IsInput:
        fail(out, QStringLiteral("is the file to report on; the report is not written over it"));
        return kExitNotWritten;
    case OutputProblem::NotRegularFile:
        fail(out, QStringLiteral("is not a regular file; the report is not written over it"));
        return kExitNotWritten;
    case OutputProblem::None: break;
    }
    // A platform without fonts (such as "minimal") would give a report without any text.
    if (QFontDatabase::families().isEmpty()) {
        fail(out,
             QStringLiteral("the platform \"%1\" has no fonts to draw the report's text; "
                            "the report is not written")
                 .arg(QGuiApplication::platformName()));
        return kExitNotWritten;
    }
    // Fonts the database lists may still fail to open (too few file descriptors, a damaged or
    // vanished font file): the report would then be drawn without its text. Opening the
    // report's font here, before the report's own file is open, also keeps it for the drawing.
    if (QRawFont::fromFont(QFont()).fontTable("cmap").isEmpty()) {
        fail(out, QStringLiteral("no font could be opened to draw the report's text; the report is not written"));
        return kExitNotWritten;
    }
    TVexamoFile file(VexamoRecord::NativePath{input}, QFile::decodeName(input));
    if (!file.processFile()) {
        fail(input, rejection(file.record()));
        return kExitNotWritten;
    }
    QString error;
    if (!writeReportPdf(file, QFile::decodeName(out), &error)) {
        fail(out, error);
        return kExitNotWritten;
    }
    return kExitWritten;
}

} // namespace

int main(int argc, char **argv)
{
    if (!platformChosen(argc, argv))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::unique_ptr<QTemporaryDir> runtimeFolder = privateRuntimeFolder();
    QGuiApplication app(argc, argv); // takes the options that are Qt's out of argv
    int first = 1;
    if (first < argc && std::strcmp(argv[first], "--") == 0)
        ++first;
    int status = kExitUsage;
    if (argc - first == 2)
        status = writeReport(argv[first], argv[first + 1]);
    else
        std::fputs("Usage: vexamo-report [-platform NAME] [--] OUT FILE\n", stderr);
    if (runtimeFolder)
        runtimeFolder->remove(); // endProcess ends without running destructors
    return endProcess(status);
}
