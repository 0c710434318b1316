/*
 * Drops built DNG files on a main window, triggers its print action and checks whether a print
 * preview opens. The window, its settings store and the folder of files are made anew for each
 * test function. Modal dialogs hold up the code that opens them, so a ModalAnswer has to be in
 * place before the drop or the trigger that brings its dialog up.
 */
#include "app/mainwindow.h"
#include "app/programinfo.h"
#include "dngbuilder.h"
#include "tests/app/windowtesting.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QtTest>

// File > Print: the print preview of the report of the file shown, and nothing without one.
class TestPrintAction : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls these three by name: this one once before the tests, init before and cleanup
    // after each of them.
    void initTestCase();
    void init();
    void cleanup();
    void nothingBeforeAFile();
    void nothingForARejectedFile();
    void previewOfTheFileShown();

private:
    void openByDrop(const DngSpec &spec, const QString &name);
    // Triggers Print and answers the preview dialog, if one opens, with answer.
    bool print(const std::function<void(QPrintPreviewDialog *)> &answer = {});

    std::unique_ptr<TestSettingsStore> mStore;
    std::unique_ptr<QTemporaryDir> mFiles;
    std::unique_ptr<MainWindow> mWindow;
};

void TestPrintAction::initTestCase()
{
    QCoreApplication::setApplicationVersion(ProgramInfo::version);
}

void TestPrintAction::init()
{
    mStore = std::make_unique<TestSettingsStore>();
    mFiles = std::make_unique<QTemporaryDir>();
    mWindow = std::make_unique<MainWindow>();
}

void TestPrintAction::cleanup()
{
    // The reverse order of init: the window goes before the folder holding the file it shows.
    mWindow.reset();
    mFiles.reset();
    mStore.reset();
}

void TestPrintAction::openByDrop(const DngSpec &spec, const QString &name)
{
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(writeFile(mFiles->path(), name, buildDng(spec)))});
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(mWindow.get(), &enter);
    // sendEvent would deliver the drop even to a window that had refused the drag, so acceptance
    // is checked in between.
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(mWindow.get(), &drop);
}

bool TestPrintAction::print(const std::function<void(QPrintPreviewDialog *)> &answer)
{
    ModalAnswer<QPrintPreviewDialog> preview([answer](QPrintPreviewDialog *dialog) {
        if (answer)
            answer(dialog);
        // A failed check inside answer returns from answer alone, so the dialog is still closed
        // and trigger can return.
        dialog->reject();
    });
    mWindow->findChild<QAction *>(QStringLiteral("actionPrint"))->trigger();
    // Print returns at once when it shows nothing; let the answer's timer run to be sure.
    QTest::qWait(50);
    return preview.answered();
}

void TestPrintAction::nothingBeforeAFile()
{
    QVERIFY(!print());
}

void TestPrintAction::nothingForARejectedFile()
{
    DngSpec other;
    other.model = QByteArray("M8 Digital Camera");
    // Also after an accepted one: the rejected file's record is the current one.
    for (const QString &before : {QString(), QStringLiteral("accepted.dng")}) {
        if (!before.isEmpty())
            openByDrop(DngSpec(), before);
        // Set up before the drop, since the message box opens while the rejected file is being
        // handled.
        ModalAnswer<QMessageBox> rejection([](QMessageBox *box) { box->accept(); });
        openByDrop(other, QStringLiteral("other.dng"));
        QVERIFY(rejection.answered());
        QVERIFY(!print());
    }
}

void TestPrintAction::previewOfTheFileShown()
{
    openByDrop(DngSpec(), QStringLiteral("L1000417.DNG"));
    // Set as the last step of the answer, so it stays false when a check in there fails and leaves
    // early.
    bool seen = false;
    QVERIFY(print([&seen](QPrintPreviewDialog *dialog) {
        QCOMPARE(dialog->parentWidget(), nullptr);
        QVERIFY(dialog->isModal());
        auto *pages = dialog->findChild<QPrintPreviewWidget *>();
        QVERIFY(pages);
        QCOMPARE(pages->pageCount(), 1);
        QCOMPARE(dialog->printer()->pageLayout().pageSize().id(), QPageSize::A4);
        seen = true;
    }));
    QVERIFY(seen);
}

QTEST_MAIN(TestPrintAction)
#include "tst_printaction.moc"
