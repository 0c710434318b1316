#include "app/deferrediconstyle.h"
#include "app/mainwindow.h"
#include "app/startuppreload.h"
#include "common/processend.h"
#include "common/programinfo.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

namespace {

const char usage[] = R"(Usage: vexamo [QT-OPTION...] [--] [FILE...]
       vexamo [QT-OPTION...] [--] FOLDER
       vexamo --help | --version

Shows the shooting data and the preview of a raw DNG file of the Leica M9 or
M Monochrom. The first FILE is opened at start; with several, Page Down and
Page Up step through them while one of them is open, else through the DNG
files of the current file's folder. A FOLDER shows the card view of the DNG
files in it and its subfolders.

Options:
  -h, --help   show this help and exit
  --version    show the name and version and exit
  --           end of the options: every argument after it is a FILE
Qt's own options (-platform NAME, -style NAME, -display DISPLAY, ...) may
stand among the names. An empty argument is passed over.
)";

} // namespace

int main(int argc, char *argv[])
{
    // Answered before Qt starts, so also where there is no display.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(usage, stdout);
        return endProcess(0);
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::puts("vexamo " VEXAMO_VERSION);
        return endProcess(0);
    }

    const StartupPreload preload;
    // Takes the options that Qt knows (-platform, -style …) out of the arguments.
    QApplication application(argc, argv);
    QApplication::setApplicationVersion(ProgramInfo::version);
    // The style chosen (by -style or the platform), less a cost before the first paint.
    QApplication::setStyle(new DeferredIconStyle(QApplication::style()->name()));

    MainWindow window;
    window.show();
    // The first file is opened, and with several they are the files that Page Up and Page
    // Down walk.
    window.openStartFiles(startFileArguments(argc, argv));
    return application.exec();
}
