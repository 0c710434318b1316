#pragma once

// What the window tests share: answering the dialogs and menus that a window shows, a settings
// store of the test's own, and a window with a folder for the files that it opens.
// Header-only: the tests that include it link the widgets and the window themselves.

#include "app/mainwindow.h"
#include "tests/common/dngbuilder.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

// While it lives, answers the next modal dialog or popup menu of type W as soon as it is
// shown, from inside that widget's own event loop. Should none turn up within the time limit,
// whatever modal widget or popup is open then is closed, so that a fault fails the test
// instead of leaving it waiting.
template <typename W> class ModalAnswer
{
public:
    explicit ModalAnswer(std::function<void(W *)> answer, int timeLimitMs = 5000)
    {
        QObject::connect(&mTimer, &QTimer::timeout, &mTimer, [this, answer, timeLimitMs] {
            QWidget *shown = QApplication::activePopupWidget();
            if (!shown)
                shown = QApplication::activeModalWidget();
            if (W *wanted = qobject_cast<W *>(shown)) {
                mTimer.stop();
                mAnswered = true;
                answer(wanted);
            } else if ((mWaitedMs += interval) > timeLimitMs) {
                mTimer.stop();
                if (shown)
                    shown->close();
            }
        });
        mTimer.start(interval);
    }

    bool answered() const { return mAnswered; }

private:
    static constexpr int interval = 10;
    QTimer mTimer;
    int mWaitedMs = 0;
    bool mAnswered = false;
};

// Chooses path in a file dialog as a user would type it. The whole path goes into the name
// field: a bare name there would be taken in whatever folder the dialog has reached by then.
inline void chooseFile(QFileDialog *dialog, const QString &path)
{
    dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(path);
    static_cast<QDialog *>(dialog)->accept(); // the file dialog's own check of the choice
}

// An empty settings store of the test's own, in place of the user's.
class TestSettingsStore
{
public:
    TestSettingsStore() { QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, mDir.path()); }

    // The store as the window sees it.
    std::unique_ptr<QSettings> open() const
    {
        return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Helvorn"),
                                           QStringLiteral("Vexamo"));
    }
    QString fileName() const { return open()->fileName(); }

private:
    QTemporaryDir mDir;
};

// Drags urls onto target as a file manager does and, if target accepts the drag, drops them
// there: a drop follows only an accepted drag. Whether target accepted it.
inline bool dragAndDrop(QWidget *target, const QList<QUrl> &urls)
{
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    enter.ignore();
    QCoreApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    return true;
}

// A fresh start for each test function, made in its init() and undone in its cleanup(): an
// empty settings store, a folder for the files the test writes, and a window over both.
class WindowTest
{
protected:
    void setUpWindow()
    {
        mStore = std::make_unique<TestSettingsStore>();
        mFiles = std::make_unique<QTemporaryDir>();
        QVERIFY(mFiles->isValid());
        mWindow = std::make_unique<MainWindow>();
    }

    // Destroyed, not closed: closing asks for confirmation and writes the settings.
    void tearDownWindow()
    {
        mWindow.reset();
        mFiles.reset();
        mStore.reset();
    }

    // Writes a camera file into the folder, or into subdir inside it, and returns its path.
    QString writeDng(const QString &name, const DngContents &dng = DngContents(), const QString &subdir = QString())
    {
        const QString dir = mFiles->filePath(subdir);
        QDir().mkpath(dir);
        return writeFile(dir, name, buildDng(dng));
    }

    // Opens path the way a user does without a dialog: by dragging it onto the window and
    // dropping it there.
    void openByDrop(const QString &path) { QVERIFY(dragAndDrop(mWindow.get(), {QUrl::fromLocalFile(path)})); }

    std::unique_ptr<TestSettingsStore> mStore;
    std::unique_ptr<QTemporaryDir> mFiles;
    std::unique_ptr<MainWindow> mWindow;
};
