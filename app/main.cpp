#include "mainwindow.h"
#include "programinfo.h"
#include "tdeferrediconstyle.h"
#include "tstartuppreload.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    const TStartupPreload preload;
    // Takes the options that Qt knows (-platform, -style …) out of the arguments.
    QApplication application(argc, argv);
    QApplication::setApplicationVersion(ProgramInfo::version);
    // The style chosen (by -style or the platform), less a cost before the first paint.
    QApplication::setStyle(new TDeferredIconStyle(QApplication::style()->name()));

    MainWindow window;
    window.show();
    // Every other argument names a file: the first is opened, and with several they are
    // the files that Page Up and Page Down walk.
    window.openStartFiles(QApplication::arguments().mid(1));
    return application.exec();
}
