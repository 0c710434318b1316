// The window's menu of external programs: what a right click offers, how the preferences
// dialog changes the list, and that the chosen program really receives the current file.
#include "tests/common/dngbuilder.h"
#include "tests/common/recorder.h"
#include "tests/common/windowtesting.h"

#include "app/mainwindow.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace {

const QString programListKey = QStringLiteral("OtherSettings/programmListe");

// A name a shell would act on in several ways.
const QString awkwardName = QStringLiteral("it's a \"test\"; $(touch pwned) & `id`");

} // namespace

class TestProgramsMenu : public QObject, private WindowTest
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void noMenuForAnEmptyList();
    void offersEveryProgramInOrder();
    void startsTheChosenProgramWithTheFile_data();
    void startsTheChosenProgramWithTheFile();
    void reportsAProgramThatCannotStart();
    void preferencesTakeOverTheListOnlyOnOk_data();
    void preferencesTakeOverTheListOnlyOnOk();

private:
    // A window whose settings hold the given program list, shown and ready for events.
    void openWindow(const QStringList &programs);
    // Right-clicks the window's central area at clickPlace and hands the menu, if one is
    // shown, to answer. Returns whether a menu was shown; menuPlace is where.
    bool rightClick(std::function<void(QMenu *)> answer);
    QStringList offeredPrograms();

    const QPoint clickPlace{20, 30};
    QPoint menuPlace;
};

void TestProgramsMenu::init()
{
    setUpWindow();
}

void TestProgramsMenu::cleanup()
{
    tearDownWindow();
}

void TestProgramsMenu::openWindow(const QStringList &programs)
{
    mStore->open()->setValue(programListKey, programs);
    mWindow = std::make_unique<MainWindow>();
    mWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(mWindow.get()));
}

bool TestProgramsMenu::rightClick(std::function<void(QMenu *)> answer)
{
    // A watcher that finds no menu runs out after its time limit.
    ModalAnswer<QMenu> watcher(
        [&](QMenu *menu) {
            menuPlace = menu->pos();
            answer(menu);
        },
        500);

    // Sent to a child, the request travels up to the window as a real click's would.
    QWidget *central = mWindow->centralWidget();
    QContextMenuEvent event(QContextMenuEvent::Mouse, clickPlace, central->mapToGlobal(clickPlace));
    QCoreApplication::sendEvent(central, &event);
    if (!watcher.answered())
        QTest::qWait(600); // the watcher's whole time for a menu that comes late
    return watcher.answered();
}

// The paths that the menu's entries hand on.
QStringList TestProgramsMenu::offeredPrograms()
{
    QStringList paths;
    rightClick([&](QMenu *menu) {
        for (const QAction *action : menu->actions())
            paths << action->data().toString();
        menu->close();
    });
    return paths;
}

void TestProgramsMenu::noMenuForAnEmptyList()
{
    openWindow({});
    QVERIFY(!rightClick([](QMenu *menu) { menu->close(); }));
}

// Each program by its name, a desktop entry's with its icon, and its whole path in the tooltip.
void TestProgramsMenu::offersEveryProgramInOrder()
{
    QImage red(16, 16, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QString iconPath = mFiles->filePath(QStringLiteral("editor.png"));
    QVERIFY(red.save(iconPath));
    const QString entry = writeFile(mFiles->path(), QStringLiteral("org.example.Editor.desktop"),
                                    "[Desktop Entry]\nType=Application\nName=Photo\\sEditor\n"
                                    "Icon="
                                        + QFile::encodeName(iconPath)
                                        + "\nExec=editor %f\n"
                                          "[Desktop Action New]\nName=New Window\n");
    const QStringList programs{QStringLiteral("/opt/b/editor"), QStringLiteral("/opt/a b/viewer"),
                               QStringLiteral("/opt/b/editor"), QStringLiteral("/opt/R&D/R&D tool"), entry};
    openWindow(programs);

    QMenu *shownMenu = nullptr;
    QStringList texts;
    QStringList paths;
    QStringList tips;
    QList<bool> icons;
    const bool shown = rightClick([&](QMenu *menu) {
        shownMenu = menu;
        for (const QAction *action : menu->actions()) {
            QVERIFY(!action->isSeparator());
            icons << !action->icon().isNull();
            texts << action->iconText(); // the text as the menu shows it
            paths << action->data().toString();
            tips << action->toolTip();
        }
        QVERIFY(menu->title().isEmpty());
        QVERIFY(menu->toolTipsVisible());
        menu->close();
    });

    QVERIFY(shown);
    QVERIFY(shownMenu);
    QCOMPARE(texts, (QStringList{"editor", "viewer", "editor", "R&D tool", "Photo Editor"}));
    QCOMPARE(paths, programs);
    QCOMPARE(tips, programs);
    QCOMPARE(icons, (QList<bool>{false, false, false, false, true}));
    QCOMPARE(menuPlace, mWindow->centralWidget()->mapToGlobal(clickPlace));
}

void TestProgramsMenu::startsTheChosenProgramWithTheFile_data()
{
    QTest::addColumn<bool>("fileOpened");

    QTest::newRow("the dropped file") << true;
    QTest::newRow("no file opened") << false;
}

void TestProgramsMenu::startsTheChosenProgramWithTheFile()
{
    QFETCH(bool, fileOpened);
    QVERIFY(QDir(mFiles->path()).mkpath(awkwardName + QStringLiteral("/my apps")));
    const Recorder other(mFiles->filePath(QStringLiteral("other")));
    const Recorder chosen(mFiles->filePath(awkwardName + QStringLiteral("/my apps/-editor ;x")));
    openWindow({other.path(), chosen.path()});

    QString file;
    if (fileOpened) {
        file = writeFile(mFiles->filePath(awkwardName), QStringLiteral("L1 $(id); 'a'.DNG"), buildDng());
        openByDrop(file);
    }

    const bool shown = rightClick([&](QMenu *menu) {
        const QAction *second = menu->actions().value(1);
        QVERIFY(second);
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier,
                          menu->actionGeometry(const_cast<QAction *>(second)).center());
    });

    QVERIFY(shown);
    QTRY_VERIFY_WITH_TIMEOUT(chosen.hasRun(), 10000);
    QCOMPARE(chosen.arguments(), fileOpened ? QStringList{file} : QStringList{});
    QVERIFY(!other.hasRun());
    QVERIFY(!QFile::exists(mFiles->filePath(QStringLiteral("pwned"))));
}

// A program the launcher cannot start is reported with the launcher's reason.
void TestProgramsMenu::reportsAProgramThatCannotStart()
{
    const QString missing = mFiles->filePath(QStringLiteral("gone/editor"));
    openWindow({missing});
    QString text;
    QString details;
    ModalAnswer<QMessageBox> message(
        [&](QMessageBox *box) {
            text = box->text();
            details = box->informativeText();
            box->button(QMessageBox::Ok)->click();
        },
        10000);
    QVERIFY(rightClick([](QMenu *menu) {
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(menu->actions().first()).center());
    }));
    QTRY_VERIFY_WITH_TIMEOUT(message.answered(), 10000);
    QCOMPARE(text, QStringLiteral("Programm konnte nicht gestartet werden"));
    const QString reason = QStringLiteral("vexamo-open: %1: No such file or directory").arg(missing);
    QCOMPARE(details, QStringLiteral("<qt>%1<br>%2</qt>").arg(missing.toHtmlEscaped(), reason.toHtmlEscaped()));
}

void TestProgramsMenu::preferencesTakeOverTheListOnlyOnOk_data()
{
    QTest::addColumn<QDialogButtonBox::StandardButton>("button");
    QTest::addColumn<bool>("takenOver");

    QTest::newRow("OK") << QDialogButtonBox::Ok << true;
    QTest::newRow("Cancel") << QDialogButtonBox::Cancel << false;
}

void TestProgramsMenu::preferencesTakeOverTheListOnlyOnOk()
{
    QFETCH(QDialogButtonBox::StandardButton, button);
    QFETCH(bool, takenOver);
    const QStringList initial{QStringLiteral("/opt/first"), QStringLiteral("/opt/second")};
    const QString added = writeFile(mFiles->path(), QStringLiteral("added tool"), QByteArray());
    QVERIFY(QFile::setPermissions(added, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    openWindow(initial);

    // Removes the first entry, adds a program, and ends the dialog with the button.
    ModalAnswer<QDialog> answer([&](QDialog *dialog) {
        auto *view = dialog->findChild<QListView *>(QStringLiteral("listView"));
        const QRect first = view->visualRect(view->model()->index(0, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, first.center());
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("pbRemove")), Qt::LeftButton);
        ModalAnswer<QFileDialog> choose([&](QFileDialog *fileDialog) { chooseFile(fileDialog, added); });
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("pbAdd")), Qt::LeftButton);
        QTest::mouseClick(dialog->findChild<QDialogButtonBox *>()->button(button), Qt::LeftButton);
    });
    mWindow->findChild<QAction *>(QStringLiteral("actionPreferences"))->trigger();

    const QStringList expected = takenOver ? QStringList{initial[1], added} : initial;
    QCOMPARE(offeredPrograms(), expected);
    // The store is written only when the program is quit.
    QCOMPARE(mStore->open()->value(programListKey).toStringList(), initial);
}

QTEST_MAIN(TestProgramsMenu)
#include "tst_programsmenu.moc"
