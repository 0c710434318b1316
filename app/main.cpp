#include "mainwindow.h"
#include "programinfo.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationVersion(ProgramInfo::version);

    MainWindow window;
    window.show();
    return application.exec();
}
