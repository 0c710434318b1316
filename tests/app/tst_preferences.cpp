// The preferences dialog that edits the list of external programs, driven through its buttons,
// its file dialog and in-place editing as a user drives it.
#include "tests/common/missingpackage.h"
#include "tests/common/windowtesting.h"

#include "app/tdlgpreferences.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The middle path has a space in its file name, so looking at row 1 also shows that "/opt/b b"
// survives as one entry named "b b". Tests address these by row, 0 to 2.
const QStringList threePrograms{QStringLiteral("/opt/a"), QStringLiteral("/opt/b b"), QStringLiteral("/opt/c")};

// Searches all levels below parent by object name. findChild gives null when no widget has both
// this name and type W, and callers use the result directly, so the names passed in must match
// those set in the dialog.
template <typename W> W *child(QWidget *parent, const char *name)
{
    return parent->findChild<W *>(QLatin1String(name));
}

// Item views receive mouse events on their viewport, and visualRect is in viewport coordinates, so
// the click goes there and not to the view itself. The view has to be shown first, or the row has
// no real geometry to hit.
void clickRow(QListView *view, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const QRect rect = view->visualRect(view->model()->index(row, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers, rect.center());
}

} // namespace

// Qt Test runs a slot that has a _data twin once for each row the twin adds. Each run builds its
// own dialog, so list contents never carry over from one run to the next; only the two members
// below are shared.
class TestPreferences : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void showsTheListItWasGiven();
    void addAppendsTheChosenProgram_data();
    void addAppendsTheChosenProgram();
    void addStartsInTheApplicationsFolder();
    void addOffersOnlyPrograms();
    void removeTakesTheSelectedEntry_data();
    void removeTakesTheSelectedEntry();
    void editsAnEntryInPlace_data();
    void editsAnEntryInPlace();
    void buttonBoxEndsTheDialog_data();
    void buttonBoxEndsTheDialog();

private:
    // The file dialog keeps its history in the settings store.
    TestSettingsStore mStore;
    // Lives as long as the test object, because the _data slots put paths from it into rows that
    // the test slots use later. The folder is deleted with the object.
    QTemporaryDir mProgramsDir;
};

// Runs once before the other slots. It creates three empty files and makes two of them executable;
// notes.txt keeps its default permissions, and that alone is what makes it "no program" in the Add
// test.
void TestPreferences::initTestCase()
{
    for (const char *name : {"editor", "viewer", "notes.txt"}) {
        QFile program(mProgramsDir.filePath(QLatin1String(name)));
        QVERIFY(program.open(QIODevice::WriteOnly));
    }
    for (const char *name : {"editor", "viewer"})
        QVERIFY(QFile::setPermissions(mProgramsDir.filePath(QLatin1String(name)),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

void TestPreferences::showsTheListItWasGiven()
{
    TDlgPreferences dialog(nullptr, threePrograms);

    QCOMPARE(dialog.windowTitle(), QStringLiteral("Dialog"));
    QCOMPARE(child<QLabel>(&dialog, "label")->text(), QStringLiteral("External Programs:"));
    QCOMPARE(child<QPushButton>(&dialog, "pbAdd")->text(), QStringLiteral("Add"));
    QCOMPARE(child<QPushButton>(&dialog, "pbRemove")->text(), QStringLiteral("Remove"));
    auto *buttons = child<QDialogButtonBox>(&dialog, "buttonBox");
    QCOMPARE(buttons->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    auto *view = child<QListView>(&dialog, "listView");
    QCOMPARE(view->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(view->model()->rowCount(), 3);
    // By name, with the whole path in the tooltip and in the editor.
    QCOMPARE(view->model()->index(1, 0).data().toString(), QStringLiteral("b b"));
    QCOMPARE(view->model()->index(1, 0).data(Qt::ToolTipRole).toString(), QStringLiteral("/opt/b b"));
    QCOMPARE(view->model()->index(1, 0).data(Qt::EditRole).toString(), QStringLiteral("/opt/b b"));
    // The model shows bare names, but the list handed back has to be the full paths, in the order
    // given.
    QCOMPARE(dialog.programmListe(), threePrograms);
}

void TestPreferences::addAppendsTheChosenProgram_data()
{
    QTest::addColumn<QStringList>("initial");
    QTest::addColumn<QStringList>("chosen"); // one Add each; empty: the file dialog is cancelled
    QTest::addColumn<QStringList>("expected");

    const QString editor = mProgramsDir.filePath(QStringLiteral("editor"));
    const QString viewer = mProgramsDir.filePath(QStringLiteral("viewer"));
    QTest::newRow("to an empty list") << QStringList{} << QStringList{editor} << QStringList{editor};
    QTest::newRow("at the end") << threePrograms << QStringList{viewer} << (threePrograms + QStringList{viewer});
    // This is a list holding one empty string, not an empty list: the test loop has to run once so
    // that Add is pressed and the file dialog is then rejected.
    QTest::newRow("cancelled") << threePrograms << QStringList{QString()} << threePrograms;
    QTest::newRow("a name typed that is no program")
        << threePrograms << QStringList{mProgramsDir.filePath(QStringLiteral("notes.txt"))} << threePrograms;
    // Duplicates are kept. Three Adds of editor, viewer, editor give three entries in that order.
    QTest::newRow("the same path twice") << QStringList{} << QStringList{editor, viewer, editor}
                                         << QStringList{editor, viewer, editor};
}

// Presses Add once per chosen entry on the same dialog, so later rounds work on the list the
// earlier ones left, and compares the list only after the last round.
void TestPreferences::addAppendsTheChosenProgram()
{
    QFETCH(QStringList, initial);
    QFETCH(QStringList, chosen);
    QFETCH(QStringList, expected);
    TDlgPreferences dialog(nullptr, initial);
    dialog.show();

    for (const QString &program : chosen) {
        QString title;
        // Has to exist before the click: the click on Add does not return until the file dialog is
        // closed, and this callback is what closes it.
        ModalAnswer<QFileDialog> answer([&](QFileDialog *fileDialog) {
            title = fileDialog->windowTitle();
            if (program.isEmpty()) {
                fileDialog->reject();
                return;
            }
            chooseFile(fileDialog, program);
        });
        QTest::mouseClick(child<QPushButton>(&dialog, "pbAdd"), Qt::LeftButton);
        // The title stays empty if no file dialog came up, so this comparison also fails when Add
        // opened nothing.
        QCOMPARE(title, QStringLiteral("Select Program"));
    }

    QCOMPARE(dialog.programmListe(), expected);
}

// Where the installed programs are: on Linux the system's desktop entries, which the
// launcher starts.
void TestPreferences::addStartsInTheApplicationsFolder()
{
#if defined(Q_OS_MACOS)
    const QString expected = QStringLiteral("/Applications");
#elif defined(Q_OS_LINUX)
    const QString expected = QStringLiteral("/usr/share/applications");
#else
    const QString expected = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
#endif
    // A file dialog cannot start in a folder that does not exist, so the comparison below means
    // something only where the folder is present.
    if (!QFileInfo(expected).isDir())
        VEXAMO_SKIP_MISSING("this system has no applications folder (desktop-file-utils)");
    TDlgPreferences dialog(nullptr, {});
    dialog.show();

    QString folder;
    QStringList filters;
    // The callback just records values and the comparisons follow after the click. A failing
    // QCOMPARE in here would return from the lambda alone and skip reject(), leaving the dialog
    // open.
    ModalAnswer<QFileDialog> answer([&](QFileDialog *fileDialog) {
        folder = fileDialog->directory().absolutePath();
        filters = fileDialog->nameFilters();
        fileDialog->reject();
    });
    QTest::mouseClick(child<QPushButton>(&dialog, "pbAdd"), Qt::LeftButton);

    QCOMPARE(folder, expected);
    QCOMPARE(filters, QStringList{QStringLiteral("Applications (*.*)")});
    QCOMPARE(dialog.programmListe(), QStringList{});
}

// The chooser lists folders, desktop entries and executable files, not the other files of a
// folder of desktop entries.
void TestPreferences::addOffersOnlyPrograms()
{
    QTemporaryDir folder;
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("more")));
    for (const char *name : {"gimp.desktop", "mimeinfo.cache", "run.sh", "readme"}) {
        QFile file(folder.filePath(QLatin1String(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // run.sh and readme differ only in this permission, so it decides which of the two is listed.
    // gimp.desktop stays without it and is expected all the same.
    QVERIFY(QFile::setPermissions(folder.filePath(QStringLiteral("run.sh")),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    TDlgPreferences dialog(nullptr, {});
    dialog.show();

    QStringList listed;
    ModalAnswer<QFileDialog> answer([&](QFileDialog *fileDialog) {
        fileDialog->setDirectory(folder.path());
        // This "listView" belongs to Qt's own file dialog, not to the preferences dialog, whose
        // list has the same name.
        auto *view = fileDialog->findChild<QListView *>(QStringLiteral("listView"));
        // The file model is a tree, so rows are counted below the view's root index, which stands
        // for the folder on display.
        const auto names = [view] {
            QStringList shown;
            const QModelIndex root = view->rootIndex();
            for (int row = 0; row < view->model()->rowCount(root); ++row)
                shown << view->model()->index(row, 0, root).data().toString();
            return shown;
        };
        // The folder is read on a thread of the dialog's; then nothing more may come.
        for (int waited = 0; waited < 5000 && listed.size() < 3; waited += 20) {
            // qWait keeps the event loop running, so that names read on the other thread can reach
            // the model. The loop polls every 20 ms, at most 250 times.
            QTest::qWait(20);
            listed = names();
        }
        // The loop ends at three names even if a fourth is on its way. This pause lets a wrongly
        // listed one, such as readme, turn up and fail the comparison.
        QTest::qWait(100);
        listed = names();
        fileDialog->reject();
    });
    QTest::mouseClick(child<QPushButton>(&dialog, "pbAdd"), Qt::LeftButton);
    QVERIFY(answer.answered());
    // The view has an order of its own, which is not under test.
    listed.sort();
    QCOMPARE(listed, (QStringList{"gimp.desktop", "more", "run.sh"}));
}

// Remove takes the selected entry and is offered only while there is one: the current entry
// that the list's focus brings, or that a Ctrl+click leaves unselected, stays.
void TestPreferences::removeTakesTheSelectedEntry_data()
{
    QTest::addColumn<int>("clickedRow"); // -1: no entry clicked
    QTest::addColumn<bool>("deselected"); // a Ctrl+click leaves the entry current, unselected
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("nothing selected") << -1 << false << threePrograms;
    QTest::newRow("first") << 0 << false << threePrograms.mid(1);
    QTest::newRow("middle") << 1 << false << QStringList{threePrograms[0], threePrograms[2]};
    QTest::newRow("last") << 2 << false << threePrograms.mid(0, 2);
    // Row 2 is clicked twice: the plain click selects it, the Ctrl+click takes the selection away
    // again.
    QTest::newRow("current but not selected") << 2 << true << threePrograms;
}

void TestPreferences::removeTakesTheSelectedEntry()
{
    QFETCH(int, clickedRow);
    QFETCH(bool, deselected);
    QFETCH(QStringList, expected);
    TDlgPreferences dialog(nullptr, threePrograms);
    dialog.show();
    // Without an active window QApplication::focusWidget() is null, and the focus check below
    // would fail.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto *view = child<QListView>(&dialog, "listView");
    auto *remove = child<QPushButton>(&dialog, "pbRemove");
    // The list has the focus, and with it a current entry nobody chose.
    QCOMPARE(QApplication::focusWidget(), view);
    QVERIFY(!remove->isEnabled());

    if (clickedRow >= 0) {
        clickRow(view, clickedRow);
        QVERIFY(remove->isEnabled());
        if (deselected)
            clickRow(view, clickedRow, Qt::ControlModifier);
        QCOMPARE(view->selectionModel()->hasSelection(), !deselected);
    }
    QCOMPARE(remove->isEnabled(), view->selectionModel()->hasSelection());
    // Remembered before the click, since removing an entry can change the selection and with it
    // the button. Read afterwards, it could be false after a successful removal, and the slot
    // would then be called once more.
    const bool offered = remove->isEnabled();
    // A disabled button ignores the click, so the rows without a selection expect the full list
    // back.
    QTest::mouseClick(remove, Qt::LeftButton);
    // Nor does the slot itself, reached without a selection, remove anything.
    if (!offered)
        QVERIFY(QMetaObject::invokeMethod(&dialog, "on_pbRemove_clicked"));

    QCOMPARE(dialog.programmListe(), expected);
    QCOMPARE(remove->isEnabled(), view->selectionModel()->hasSelection());
}

void TestPreferences::editsAnEntryInPlace_data()
{
    QTest::addColumn<bool>("byDoubleClick"); // otherwise: click, then the edit key

    QTest::newRow("double click") << true;
    QTest::newRow("edit key") << false;
}

void TestPreferences::editsAnEntryInPlace()
{
    QFETCH(bool, byDoubleClick);
    TDlgPreferences dialog(nullptr, threePrograms);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto *view = child<QListView>(&dialog, "listView");

    // Makes row 1 the current entry, which is the one F2 edits, and serves as the first press of
    // the double click.
    clickRow(view, 1);
    if (byDoubleClick) {
        // The second press of a double click arrives as the double-click event alone.
        const QPoint middle = view->visualRect(view->model()->index(1, 0)).center();
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, middle);
    } else {
        QTest::keyClick(view, Qt::Key_F2);
    }
    // The in-place editor takes the focus when it opens. If none opened, the focus is on some
    // other widget, the cast gives null and the next check fails.
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    QVERIFY(editor);
    QCOMPARE(editor->text(), threePrograms[1]);
    // Typing then replaces the old path instead of being inserted into it.
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("/usr/bin/other editor"));
    QTest::keyClick(editor, Qt::Key_Return);

    // The editor hands its text over once the event loop runs.
    QTRY_COMPARE(dialog.programmListe(),
                 (QStringList{threePrograms[0], QStringLiteral("/usr/bin/other editor"), threePrograms[2]}));
}

void TestPreferences::buttonBoxEndsTheDialog_data()
{
    QTest::addColumn<QDialogButtonBox::StandardButton>("button");
    QTest::addColumn<int>("result");

    // The column is declared as int, and a value streamed into a row must have exactly the
    // column's type, hence the cast from the enum.
    QTest::newRow("OK") << QDialogButtonBox::Ok << int(QDialog::Accepted);
    QTest::newRow("Cancel") << QDialogButtonBox::Cancel << int(QDialog::Rejected);
}

void TestPreferences::buttonBoxEndsTheDialog()
{
    QFETCH(QDialogButtonBox::StandardButton, button);
    QFETCH(int, result);
    TDlgPreferences dialog(nullptr, threePrograms);

    // Set up before exec(), which blocks until the dialog is ended. The callback clicks the button
    // from inside that loop, and exec() then returns the result code.
    ModalAnswer<TDlgPreferences> answer([button](TDlgPreferences *shown) {
        QTest::mouseClick(child<QDialogButtonBox>(shown, "buttonBox")->button(button), Qt::LeftButton);
    });

    QCOMPARE(dialog.exec(), result);
}

// Supplies main() with the application object that widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestPreferences)
#include "tst_preferences.moc"
