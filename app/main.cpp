#include "mainwindow.h"
#include "programinfo.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // Takes the options that Qt knows (-platform, -style …) out of the arguments.
    QApplication application(argc, argv);
    QApplication::setApplicationVersion(ProgramInfo::version);

    MainWindow window;
    window.show();
    // Every other argument names a file: the first is opened, and with several they are
    // the files that Page Up and Page Down walk.
    window.openStartFiles(QApplication::arguments().mid(1));
    return application.exec();
}
