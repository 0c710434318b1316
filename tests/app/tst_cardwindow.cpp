// The card view through real events: a folder opened from the command line or dropped on
// either window, Return opening the current file in the main and the raw window, G back to the
// card at that file, and sorting and filtering from the window's choices.

#include "app/cardwindow.h"
#include "app/mainwindow.h"
#include "app/rawwindow.h"
#include "app/tdlgpreferences.h"
#include "card/cardmodel.h"
#include "card/culling.h"
#include "common/programinfo.h"
#include "tests/common/dngbuilder.h"
#include "tests/common/nativefile.h"
#include "tests/common/windowtesting.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QtTest>

#include <unistd.h>

namespace {

DngContents withShutter(qint32 number)
{
    DngContents dng;
    dng.imageUniqueID
        = QByteArray("0000000000000000000000000000") + QByteArray::number(number, 16).rightJustified(4, '0');
    return dng;
}

Verdict onDisk(const QString &path)
{
    const VerdictRead read = readVerdict(path);
    return read.verdict;
}

// The verdict as "rating label", "-" for no rating.
QString described(const Verdict &verdict)
{
    return (verdict.rating ? QString::number(*verdict.rating) : QStringLiteral("-")) + QLatin1Char(' ') + verdict.label;
}

// The offscreen platform moves the focus from a hidden window to none: as a window manager
// would, the window given becomes the active one.
void activate(QWidget *window)
{
    QApplication::setActiveWindow(window);
    QVERIFY(QTest::qWaitForWindowActive(window));
}

} // namespace

class TestCardWindow : public QObject, private WindowTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void folderFromTheCommandLine();
    void folderDropped_data();
    void folderDropped();
    void returnOpensAndGComesBack();
    void comparedWithACardPicked();
    void sortAndFilter();
    void cullingKeysOnASelection();
    void cullingKeysInTheMainAndRawWindow();
    void keysAtKeyRepeatSpeed();
    void sidecarNameChosen();
    void unparsableSidecarRefused();
    void sidecarOfANameNotInUtf8();
    void readOnlyFolderReportedOnce();

private:
    // Writes L1000001.DNG … in the folder, shutter numbers counting down.
    void writeCard(int files, const QString &subdir = QString());
    CardWindow *waitForCard();
    QString shownFile() const;
    QListView *cardView() const;
    CardWindow *openCard(int files);
    // The verdicts' writes done and answered.
    void settle() { mWindow->verdicts()->waitForWrites(); }
    QString path(const QString &name) const { return mFiles->filePath(name); }
};

void TestCardWindow::initTestCase()
{
    QCoreApplication::setApplicationVersion(ProgramInfo::version);
}

void TestCardWindow::init()
{
    setUpWindow();
    mWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(mWindow.get()));
}

void TestCardWindow::cleanup()
{
    tearDownWindow();
}

void TestCardWindow::writeCard(int files, const QString &subdir)
{
    for (int i = 1; i <= files; ++i)
        writeDng(QStringLiteral("L100000%1.DNG").arg(i), withShutter(100 - i), subdir);
}

// The card window, once its folder's files have all been read.
CardWindow *TestCardWindow::waitForCard()
{
    CardWindow *card = mWindow->cardView();
    if (!card)
        return nullptr;
    if (!card->jobs()->isIdle() || card->model()->rowCount() == 0
        || card->model()->readCount() < card->model()->rowCount()) {
        QSignalSpy counted(card->jobs(), &CardJobs::allCounted);
        if (!counted.wait(10000))
            return nullptr;
    }
    return card;
}

QString TestCardWindow::shownFile() const
{
    return mWindow->findChild<QLabel *>(QStringLiteral("lblFileName"))->text();
}

QListView *TestCardWindow::cardView() const
{
    return mWindow->cardView()->findChild<QListView *>(QStringLiteral("cardView"));
}

void TestCardWindow::folderFromTheCommandLine()
{
    writeCard(2, QStringLiteral("DCIM/100LEICA"));
    writeCard(1, QStringLiteral("DCIM/101LEICA"));
    mWindow->openStartFiles({QFile::encodeName(mFiles->filePath(QStringLiteral("DCIM")))});
    CardWindow *card = waitForCard();
    QVERIFY(card);
    QVERIFY(card->isVisible());
    QCOMPARE(card->model()->rowCount(), 3);
    QCOMPARE(card->windowTitle(), QStringLiteral("%1 (3/3)").arg(mFiles->filePath(QStringLiteral("DCIM"))));
    // The panel opens nothing by itself.
    QCOMPARE(shownFile(), QStringLiteral("---"));
}

void TestCardWindow::folderDropped_data()
{
    QTest::addColumn<QString>("target");
    QTest::newRow("main window") << "main";
    QTest::newRow("raw window") << "raw";
    QTest::newRow("card window") << "card";
}

// The drop is accepted, so that the source knows it succeeded.
void TestCardWindow::folderDropped()
{
    QFETCH(QString, target);
    writeCard(2);
    const QString first = mFiles->filePath(QStringLiteral("L1000001.DNG"));
    openByDrop(first);
    QWidget *window = mWindow.get();
    if (target == QLatin1String("raw")) {
        mWindow->findChild<QAction *>(QStringLiteral("actionRaw_Image"))->trigger();
        window = mWindow->findChild<RawWindow *>();
    } else if (target == QLatin1String("card")) {
        QTest::keySequence(mWindow->windowHandle(), Qt::Key_G);
        window = waitForCard();
    }
    QVERIFY(window);
    writeCard(1, QStringLiteral("other"));

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(mFiles->filePath(QStringLiteral("other")))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    enter.ignore();
    QCoreApplication::sendEvent(window, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    drop.ignore();
    QCoreApplication::sendEvent(window, &drop);
    QVERIFY(drop.isAccepted());
    QCOMPARE(drop.dropAction(), Qt::CopyAction);

    CardWindow *card = waitForCard();
    QVERIFY(card);
    QCOMPARE(card->folder(), QFile::encodeName(mFiles->filePath(QStringLiteral("other"))));
    QCOMPARE(card->model()->rowCount(), 1);
}

void TestCardWindow::returnOpensAndGComesBack()
{
    writeCard(4);
    mWindow->openFolder(QFile::encodeName(mFiles->path()));
    CardWindow *card = waitForCard();
    QVERIFY(card);
    QVERIFY(QTest::qWaitForWindowExposed(card));
    QListView *view = cardView();
    view->setFocus();
    QCOMPARE(card->currentFile(), QFile::encodeName(mFiles->filePath(QStringLiteral("L1000001.DNG"))));
    QTest::keyClick(view, Qt::Key_Right);
    QTest::keyClick(view, Qt::Key_Right);
    QTest::keyClick(view, Qt::Key_Return);
    QCOMPARE(shownFile(), QStringLiteral("L1000003.DNG"));
    auto *raw = mWindow->findChild<RawWindow *>();
    QVERIFY(raw && raw->isVisible());
    QCOMPARE(raw->file(), QFile::encodeName(mFiles->filePath(QStringLiteral("L1000003.DNG"))));

    // Page Down in the main window, then G from the raw window: the card at that file.
    card->hide();
    activate(mWindow.get());
    QTest::keySequence(mWindow->windowHandle(), Qt::Key_PageDown);
    QCOMPARE(shownFile(), QStringLiteral("L1000004.DNG"));
    activate(raw);
    QTest::keySequence(raw->windowHandle(), Qt::Key_G);
    QVERIFY(card->isVisible());
    QCOMPARE(card->currentFile(), QFile::encodeName(mFiles->filePath(QStringLiteral("L1000004.DNG"))));
    QCOMPARE(card->selectedFiles(), QList<QByteArray>{card->currentFile()});

    // A double click opens as Return does.
    QVERIFY(QTest::qWaitForWindowExposed(card));
    const QModelIndex first = view->model()->index(0, 0);
    // As a mouse gives it: a click, then the second press as a double click.
    const QPoint centre = view->visualRect(first).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    QCOMPARE(shownFile(), QStringLiteral("L1000001.DNG"));
}

void TestCardWindow::sortAndFilter()
{
    writeCard(3);
    mWindow->openFolder(QFile::encodeName(mFiles->path()));
    CardWindow *card = waitForCard();
    QVERIFY(card);
    auto *sort = card->findChild<QComboBox *>(QStringLiteral("cardSort"));
    sort->setCurrentIndex(sort->findText(QStringLiteral("Shutter number")));
    QListView *view = cardView();
    QCOMPARE(view->model()->index(0, 0).data().toString(), QStringLiteral("L1000003.DNG"));
    auto *show = card->findChild<QComboBox *>(QStringLiteral("cardShow"));
    show->setCurrentIndex(show->findText(QStringLiteral("Rejected")));
    QCOMPARE(view->model()->rowCount(), 0);
    QCOMPARE(card->windowTitle(), QStringLiteral("%1 (0/3)").arg(mFiles->path()));
    // The lenses of the card are offered once it has been read.
    QVERIFY(show->findText(QStringLiteral("Summilux-M 1:1.4/35 ASPH.")) >= 0 || show->count() > 12);
}

// The card of a folder of files, shown, active and read, the grid with the focus.
CardWindow *TestCardWindow::openCard(int files)
{
    writeCard(files);
    mWindow->openFolder(QFile::encodeName(mFiles->path()));
    CardWindow *card = waitForCard();
    if (!card || !QTest::qWaitForWindowExposed(card))
        return nullptr;
    QApplication::setActiveWindow(card);
    cardView()->setFocus();
    return card;
}

// Two cards chosen with the mouse, then each key on both: the verdict shown and on disk.
// Two frames side by side, the second picked in the card: the frame compared stays frozen,
// and the one picked goes beside it.
void TestCardWindow::comparedWithACardPicked()
{
    for (int i = 1; i <= 3; ++i) {
        DngContents dng = withShutter(100 - i);
        dng.raw.emplace();
        dng.raw->width = 40;
        dng.raw->height = 30;
        dng.raw->bitsPerSample = 8;
        writeDng(QStringLiteral("L100000%1.DNG").arg(i), dng);
    }
    mWindow->openFolder(QFile::encodeName(mFiles->path()));
    CardWindow *card = waitForCard();
    QVERIFY(card && QTest::qWaitForWindowExposed(card));
    QListView *view = cardView();
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Return);
    auto *raw = mWindow->findChild<RawWindow *>();
    QVERIFY(raw);
    QTRY_VERIFY(raw->isVisible() && raw->isSettled());
    activate(raw);
    QTest::keySequence(raw->windowHandle(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    QTRY_VERIFY(raw->isComparing());

    activate(card);
    view->setFocus();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      view->visualRect(view->model()->index(2, 0)).center());
    QTest::keyClick(view, Qt::Key_Return);
    QCOMPARE(raw->file(), QFile::encodeName(mFiles->filePath(QStringLiteral("L1000003.DNG"))));
    QTRY_VERIFY(raw->isSettled());
    QVERIFY(raw->isComparing());
    QVERIFY(raw->findChild<QLabel *>(QStringLiteral("lblRawFrozenTitle"))->text().startsWith("L1000001.DNG"));
    QVERIFY(raw->findChild<QLabel *>(QStringLiteral("lblRawLiveTitle"))->text().startsWith("L1000003.DNG"));
}

void TestCardWindow::cullingKeysOnASelection()
{
    CardWindow *card = openCard(3);
    QVERIFY(card);
    QListView *view = cardView();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      view->visualRect(view->model()->index(0, 0)).center());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      view->visualRect(view->model()->index(2, 0)).center());
    QCOMPARE(card->selectedFiles().size(), 2);

    const QList<std::pair<QKeySequence, QString>> steps{
        {Qt::Key_3, "3 "},
        {Qt::Key_X, "-1 "},
        {Qt::Key_X, "0 "},
        {Qt::Key_7, "0 Yellow"},
        {Qt::Key_7, "0 "},
        {Qt::KeypadModifier | Qt::Key_9, "0 Blue"},
        {Qt::Key_0, "0 Blue"},
        {Qt::CTRL | Qt::Key_Z, "0 Blue"},
        {Qt::CTRL | Qt::Key_Z, "0 "},
        {Qt::Key_5, "5 "},
    };
    for (const auto &[keys, expected] : steps) {
        QTest::keySequence(card->windowHandle(), keys);
        settle();
        for (const QString name : {"L1000001.DNG", "L1000003.DNG"}) {
            QCOMPARE(described(onDisk(path(name))), expected);
            const int row = card->model()->rowOf(QFile::encodeName(path(name)));
            QCOMPARE(card->model()->index(row).data(CardModel::RatingRole).toInt(),
                     expected.section(' ', 0, 0).toInt());
        }
    }
    // The file not chosen has no sidecar.
    QVERIFY(!QFile::exists(path("L1000002.DNG.xmp")));
    QVERIFY(!QFile::exists(path("L1000002.xmp")));

    // X on a selection of a reject and another file rejects both; again, unrejects both.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      view->visualRect(view->model()->index(1, 0)).center());
    QTest::keyClick(view, Qt::Key_X);
    QTest::keySequence(card->windowHandle(), QKeySequence(QKeySequence::SelectAll));
    QTest::keyClick(view, Qt::Key_X);
    settle();
    QCOMPARE(described(onDisk(path("L1000001.DNG"))), QStringLiteral("-1 "));
    QTest::keyClick(view, Qt::Key_X);
    settle();
    QCOMPARE(described(onDisk(path("L1000002.DNG"))), QStringLiteral("0 "));
}

// The same keys on the file shown; in the raw window Z is 100 %, 1 a star.
void TestCardWindow::cullingKeysInTheMainAndRawWindow()
{
    writeCard(2);
    openByDrop(path("L1000001.DNG"));
    QTest::keySequence(mWindow->windowHandle(), Qt::Key_4);
    settle();
    QCOMPARE(described(onDisk(path("L1000001.DNG"))), QStringLiteral("4 "));
    QVERIFY(mWindow->windowTitle().endsWith(QStringLiteral(" ★★★★")));
    QTest::keySequence(mWindow->windowHandle(), Qt::Key_6);
    QVERIFY(mWindow->windowTitle().endsWith(QStringLiteral("★ Red")));

    mWindow->findChild<QAction *>(QStringLiteral("actionRaw_Image"))->trigger();
    auto *raw = mWindow->findChild<RawWindow *>();
    QVERIFY(raw);
    QTest::keySequence(raw->windowHandle(), Qt::Key_Z);
    QTest::keySequence(raw->windowHandle(), Qt::Key_1);
    settle();
    QCOMPARE(described(onDisk(path("L1000001.DNG"))), QStringLiteral("1 Red"));
    QVERIFY(raw->windowTitle().contains(QStringLiteral("L1000001.DNG ★ Red")));
    QTest::keySequence(raw->windowHandle(), QKeySequence::Undo);
    settle();
    QCOMPARE(described(onDisk(path("L1000001.DNG"))), QStringLiteral("4 Red"));
    // Stepping on: the next file's verdict is its own.
    QTest::keySequence(raw->windowHandle(), Qt::Key_PageDown);
    QTest::keySequence(raw->windowHandle(), Qt::Key_X);
    settle();
    QCOMPARE(described(onDisk(path("L1000002.DNG"))), QStringLiteral("-1 "));
    QCOMPARE(described(onDisk(path("L1000001.DNG"))), QStringLiteral("4 Red"));
}

// Keys as a held key repeats them, with no event loop turn between: every one is written, in
// the order pressed, and the last is on disk.
void TestCardWindow::keysAtKeyRepeatSpeed()
{
    CardWindow *card = openCard(1);
    QVERIFY(card);
    const QString file = path("L1000001.DNG");
    QList<int> written;
    connect(mWindow->verdicts(), &Culling::written, this,
            [&written](const QByteArray &, const Verdict &verdict) { written.append(verdict.rating.value_or(-2)); });
    QList<int> pressed;
    for (int i = 0; i < 300; ++i) {
        const int stars = i % 6;
        QTest::keyClick(cardView(), Qt::Key(Qt::Key_0 + stars));
        pressed.append(stars);
    }
    settle();
    QCOMPARE(written, pressed);
    QCOMPARE(onDisk(file).rating, std::optional<int>(pressed.last()));
}

// FILE.xmp chosen in the preferences: a new sidecar takes that name, and the choice is kept.
void TestCardWindow::sidecarNameChosen()
{
    writeCard(1);
    openByDrop(path("L1000001.DNG"));
    {
        ModalAnswer<TDlgPreferences> answer([](TDlgPreferences *dialog) {
            auto *names = dialog->findChild<QComboBox *>(QStringLiteral("cbSidecarName"));
            names->setCurrentIndex(names->findText(QStringLiteral("FILE.xmp"), Qt::MatchStartsWith));
            dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        });
        mWindow->findChild<QAction *>(QStringLiteral("actionPreferences"))->trigger();
        QVERIFY(answer.answered());
    }
    activate(mWindow.get());
    QTest::keySequence(mWindow->windowHandle(), Qt::Key_2);
    settle();
    QVERIFY(QFile::exists(path("L1000001.xmp")));
    QVERIFY(!QFile::exists(path("L1000001.DNG.xmp")));
    ModalAnswer<QMessageBox> confirm([](QMessageBox *box) { box->button(QMessageBox::Ok)->click(); });
    mWindow->close();
    QCOMPARE(mStore->open()->value(QStringLiteral("OtherSettings/sidecarName")).toString(), QStringLiteral("FILE.xmp"));
}

// A card from an old camera or another system may hold Latin-1 names: the verdict goes to
// the sidecar named by the DNG's own bytes, where other programs look for it.
void TestCardWindow::sidecarOfANameNotInUtf8()
{
    const QByteArray folder = QFile::encodeName(mFiles->path());
    const NativeFile dng(folder + "/caf\xE9.DNG", buildDng(withShutter(77)));
    QVERIFY(dng.written());
    mWindow->openFolder(folder);
    CardWindow *card = waitForCard();
    QVERIFY(card);
    QApplication::setActiveWindow(card);
    cardView()->setFocus();
    QTest::keySequence(card->windowHandle(), QKeySequence(QKeySequence::SelectAll));
    QTest::keyClick(cardView(), Qt::Key_4);
    settle();
    const QByteArray sidecar = dng.path() + ".xmp";
    const auto removeSidecar = qScopeGuard([&] { ::unlink(sidecar.constData()); }); // by its bytes
    QVERIFY(::access(sidecar.constData(), F_OK) == 0);
    QCOMPARE(readVerdictNative(dng.path()).verdict.rating, std::optional<int>(4));
}

void TestCardWindow::unparsableSidecarRefused()
{
    CardWindow *card = openCard(2);
    QVERIFY(card);
    const QByteArray damaged("<x:xmpmeta><rdf:RDF>not closed");
    writeFile(mFiles->path(), QStringLiteral("L1000001.DNG.xmp"), damaged);
    QTest::keySequence(card->windowHandle(), QKeySequence(QKeySequence::SelectAll));
    QTest::keyClick(cardView(), Qt::Key_2);
    settle();
    const QString message = card->findChild<QStatusBar *>()->currentMessage();
    QVERIFY2(message.contains(QStringLiteral("L1000001.DNG")), qPrintable(message));
    QFile sidecar(path("L1000001.DNG.xmp"));
    QVERIFY(sidecar.open(QIODevice::ReadOnly));
    QCOMPARE(sidecar.readAll(), damaged);
    // The other file took it.
    QCOMPARE(described(onDisk(path("L1000002.DNG"))), QStringLiteral("2 "));
    QVERIFY(!card->model()->index(0).data(CardModel::RatingRole).isValid());
}

void TestCardWindow::readOnlyFolderReportedOnce()
{
    if (::geteuid() == 0)
        QSKIP("root writes into a read-only folder: run as a plain user for this case");
    CardWindow *card = openCard(2);
    QVERIFY(card);
    QFile::setPermissions(mFiles->path(), QFile::ReadOwner | QFile::ExeOwner);
    auto *status = card->findChild<QStatusBar *>();
    QTest::keyClick(cardView(), Qt::Key_3);
    settle();
    QVERIFY(status->currentMessage().contains(mFiles->path()));
    QCOMPARE(card->model()->index(0).data(CardModel::RatingRole).toInt(), 3);
    QVERIFY(!card->model()->index(0).data(CardModel::VerdictSavedRole).toBool());
    status->clearMessage();
    QTest::keyClick(cardView(), Qt::Key_Right);
    QTest::keyClick(cardView(), Qt::Key_4);
    settle();
    QCOMPARE(status->currentMessage(), QString());
    QVERIFY(!card->model()->index(1).data(CardModel::VerdictSavedRole).toBool());
    QFile::setPermissions(mFiles->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QTEST_MAIN(TestCardWindow)
#include "tst_cardwindow.moc"
