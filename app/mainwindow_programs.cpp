// The external programs: the preferences dialog that edits their list, and the context menu
// that opens the current file in one of them.
#include "app/externalprogram.h"
#include "app/mainwindow.h"
#include "app/tdlgpreferences.h"
#include "card/culling.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>

namespace {

// macOS opens a file in a named application with `open -a`; elsewhere our own launcher, which
// takes the same arguments, is installed beside the viewer. (On Debian `open` is a console tool.)
// Either ends once the program runs, and says why on stderr when it cannot start it; ours
// is asked to leave the program in a session of its own with its output on /dev/null.
QString launcherProgram()
{
#ifdef Q_OS_MACOS
    return QStringLiteral("open");
#else
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("vexamo-open"));
#endif
}

QStringList launcherArguments(const QString &program, const QString &file)
{
#ifdef Q_OS_MACOS
    return {QStringLiteral("-a"), program, file};
#else
    return {QStringLiteral("--detach"), QStringLiteral("-a"), program, QStringLiteral("--"), file};
#endif
}

// A menu reads '&' as the mark of a shortcut letter; doubled, it shows as itself.
QString menuText(QString text)
{
    return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}

} // namespace

void MainWindow::on_actionPreferences_triggered()
{
    TDlgPreferences dialog(this, programmListe);
    dialog.setSidecarName(culling->sidecarName());
    if (dialog.exec() == QDialog::Accepted) {
        programmListe = dialog.programmListe();
        culling->setSidecarName(dialog.sidecarName());
        storedProgramList = StoredProgramList::Read;
    }
}

void MainWindow::verarbeiteKontextMenu(QContextMenuEvent *cmEvent)
{
    if (programmListe.isEmpty())
        return;

    // Each program by its name and icon, with the whole path in the tooltip; the chosen
    // entry hands on the path.
    QMenu menu(this);
    menu.setToolTipsVisible(true);
    for (const QString &path : std::as_const(programmListe)) {
        const ExternalProgram program = externalProgram(path);
        QAction *entry = menu.addAction(program.icon, menuText(program.name));
        entry->setData(path);
        entry->setToolTip(path);
    }

    // At the pointer, in whichever window the click was: the event's own screen position.
    const QAction *chosen = menu.exec(cmEvent->globalPos());
    if (!chosen)
        return;

    // Before the first file the path stays empty; not every Qt version's QFileInfo keeps an
    // empty name empty.
    const QString file = currentFileName.isEmpty() ? QString() : QFileInfo(currentFileName).absoluteFilePath();
    startProgram(chosen->data().toString(), file);
}

// Runs the launcher without waiting for it; its output stays out of the viewer's, and when it
// cannot start the program, the window says so with the launcher's reason.
void MainWindow::startProgram(const QString &program, const QString &file)
{
    auto *launcher = new QProcess(this);
    launcher->setStandardOutputFile(QProcess::nullDevice());
    launcher->setStandardInputFile(QProcess::nullDevice());
    const QString subject = QDir::toNativeSeparators(program);
    connect(launcher, &QProcess::finished, this, [this, launcher, subject](int exitCode, QProcess::ExitStatus status) {
        launcher->deleteLater();
        if (status == QProcess::NormalExit && exitCode == 0)
            return;
        const QString reason = QString::fromLocal8Bit(launcher->readAllStandardError()).trimmed();
        reportFailure(tr("Programm konnte nicht gestartet werden"), subject,
                      reason.isEmpty() ? launcher->errorString() : reason);
    });
    connect(launcher, &QProcess::errorOccurred, this, [this, launcher, subject](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        launcher->deleteLater();
        reportFailure(tr("Programm konnte nicht gestartet werden"), subject, launcher->errorString());
    });
    launcher->start(launcherProgram(), launcherArguments(program, file));
}
