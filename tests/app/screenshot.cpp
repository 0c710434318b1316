// Draws the window as the README shows it: a file opened by a drop, the image pane open and
// the pointer resting on the preview.
//
//   vexamo_screenshot <output.png> [file.dng]
//
// Without a file it opens one made by the tests' DNG builder. Runs on any platform plugin,
// offscreen included; the settings go to a temporary store, never the user's.

#include "mainwindow.h"
#include "programinfo.h"
#include "dngbuilder.h"

#include <QApplication>
#include <QDropEvent>
#include <QGraphicsView>
#include <QMimeData>
#include <QMouseEvent>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QToolButton>
#include <QUrl>

#include <cstdio>

namespace {

void settle()
{
    for (int round = 0; round < 10; ++round) {
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
}

void dropFile(QWidget *window, const QString &path)
{
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);
}

void hover(QWidget *widget, QPoint position)
{
    QMouseEvent move(QEvent::MouseMove, position, widget->mapToGlobal(position), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &move);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationVersion(ProgramInfo::version);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: vexamo_screenshot <output.png> [file.dng]\n");
        return 2;
    }

    QTemporaryDir work;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, work.path());
    const QString dng = arguments.size() > 2
        ? arguments.at(2)
        : writeFile(work.path(), QStringLiteral("L1000417.DNG"), buildDng());

    MainWindow window;
    window.show();
    settle();
    dropFile(&window, dng);
    window.findChild<QToolButton *>(QStringLiteral("tbtnOpenClose"))->click();
    settle();
    auto *view = window.findChild<QGraphicsView *>(QStringLiteral("graphicsView"));
    window.activateWindow();
    hover(view->viewport(), view->viewport()->rect().center());
    settle();

    if (!window.grab().save(arguments.at(1), "png")) {
        std::fprintf(stderr, "vexamo_screenshot: cannot write %s\n", qPrintable(arguments.at(1)));
        return 1;
    }
    return 0;
}
