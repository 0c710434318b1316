// The viewer as main starts it, with a file dropped on the window right after show(): the
// time to the first paint of its panel.
//
//   vexamo_firstpaint_viewer FILE       measure, opening FILE
//   vexamo_firstpaint_viewer --write FILE  write the camera file that the measurement opens

#include "bench/firstpaint/firstpaint.h"

#include "app/deferrediconstyle.h"
#include "app/mainwindow.h"
#include "app/startuppreload.h"
#include "common/programinfo.h"
#include "tests/common/dngbuilder.h"

#include <QApplication>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include <cstring>

namespace {

// As a file manager drops a file: a drag that the window accepts, then the drop.
void drop(QWidget *window, const QString &path)
{
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath())});
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    QDropEvent dropped(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &dropped);
}

} // namespace

int main(int argc, char *argv[])
{
    FirstPaint::startClock();
    if (argc == 3 && std::strcmp(argv[1], "--write") == 0) {
        const QFileInfo target(QFile::decodeName(argv[2]));
        writeFile(target.absolutePath(), target.fileName(), buildDng());
        return 0;
    }

    const StartupPreload preload;
    QApplication application(argc, argv);
    QApplication::setApplicationVersion(ProgramInfo::version);
    QApplication::setStyle(new DeferredIconStyle(QApplication::style()->name()));
    if (QApplication::arguments().size() != 2) {
        std::fprintf(stderr, "usage: %s FILE | --write FILE\n", argv[0]);
        return 2;
    }

    MainWindow window;
    window.show();
    FirstPaint::Watch watch(&window);
    drop(&window, QApplication::arguments().at(1));
    return application.exec();
}
