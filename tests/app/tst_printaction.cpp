#include "app/mainwindow.h"
#include "common/programinfo.h"
#include "tests/common/dngbuilder.h"
#include "tests/common/windowtesting.h"

#include <QAction>
#include <QMessageBox>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QtTest>

// File > Print: the print preview of the report of the file shown, and nothing without one.
class TestPrintAction : public QObject, private WindowTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void nothingBeforeAFile();
    void nothingForARejectedFile();
    void previewOfTheFileShown();

private:
    // Triggers Print and answers the preview dialog, if one opens, with answer.
    bool print(const std::function<void(QPrintPreviewDialog *)> &answer = {});
};

void TestPrintAction::initTestCase()
{
    QCoreApplication::setApplicationVersion(ProgramInfo::version);
}

void TestPrintAction::init()
{
    setUpWindow();
}

void TestPrintAction::cleanup()
{
    tearDownWindow();
}

bool TestPrintAction::print(const std::function<void(QPrintPreviewDialog *)> &answer)
{
    ModalAnswer<QPrintPreviewDialog> preview([answer](QPrintPreviewDialog *dialog) {
        if (answer)
            answer(dialog);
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
    DngContents other;
    other.model = QByteArray("M8 Digital Camera");
    // Also after an accepted one: the rejected file's record is the current one.
    for (const QString &before : {QString(), QStringLiteral("accepted.dng")}) {
        if (!before.isEmpty())
            openByDrop(writeDng(before));
        ModalAnswer<QMessageBox> rejection([](QMessageBox *box) { box->accept(); });
        openByDrop(writeDng(QStringLiteral("other.dng"), other));
        QVERIFY(rejection.answered());
        QVERIFY(!print());
    }
}

void TestPrintAction::previewOfTheFileShown()
{
    openByDrop(writeDng(QStringLiteral("L1000417.DNG")));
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
