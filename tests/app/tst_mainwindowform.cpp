// The main window's form as the window builds it: object tree, geometries, texts, fonts,
// frames, actions and menus, and the compiled-in images it shows.

#include "app/mainwindow.h"
#include "common/programinfo.h"
#include "tests/common/windowtesting.h"

#include <QAction>
#include <QBoxLayout>
#include <QFile>
#include <QFontInfo>
#include <QFrame>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QResource>
#include <QToolButton>
#include <QtEndian>
#include <QtTest>

namespace {

const auto rightVCentre = int(Qt::AlignRight | Qt::AlignVCenter);
const QString grey = QStringLiteral("color:rgb(225,225,225); ");

// The rows of the information panel: caption label, caption, value label, row layout.
struct PanelRow
{
    const char *caption;
    const char *text;
    const char *value;
    const char *layout;
};
// The order matters: informationPanel walks this table to build the expected sequence of the
// panel's layout. The texts are compared exactly, so "Exp.Program" and "Exp.Correction" are
// expected without a colon.
const PanelRow panelRows[] = {
    {"label_3", "FileName:", "lblFileName", "horizontalLayout_2"},
    {"label_4", "Date/Time:", "lblDateTime", "horizontalLayout_4"},
    {"label_5", "ISO:", "lblISO", "horizontalLayout_5"},
    {"label_6", "Exp.Time:", "lblExpTime", "horizontalLayout_6"},
    {"label_7", "Appr. Aperture:", "lblApprAperture", "horizontalLayout_7"},
    {"label_8", "Metering:", "lblMetering", "horizontalLayout_8"},
    {"label_9", "Exp.Program", "lblExpProgram", "horizontalLayout_9"},
    {"label_10", "Exp.Correction", "lblExpCorrection", "horizontalLayout_10"},
    {"label_11", "Frame Selector:", "lblFrameSelector", "horizontalLayout_11"},
    {"label_12", "Focal Length:", "lblFocalLength", "horizontalLayout_12"},
    {"label_13", "Lens:", "lblLens", "horizontalLayout_13"},
    {"label_14", "MeasuredLV:", "lblMeasuredLV", "horizontalLayout_14"},
    {"label_15", "ExternalSensorBrightness:", "lblSensorBrightness", "horizontalLayout_15"},
    {"label_16", "SensorTemperature:", "lblSensorTemperature", "horizontalLayout_16"},
    {"label_17", "ImageID:", "lblShutterID", "horizontalLayout_17"},
};

// The value of a tag in the first directory of a big-endian TIFF; a SHORT sits in the first
// two bytes of the value field. -1 when the tag is missing.
qint64 bigEndianTiffTag(const QByteArray &tiff, quint16 tag)
{
    // Works on unsigned bytes and by fixed offsets, so the caller must pass a whole big-endian
    // TIFF; resourceFormats compares the four leading bytes first.
    const auto *bytes = reinterpret_cast<const uchar *>(tiff.constData());
    // The header's bytes 4 to 7 hold the offset of the first directory, which begins with a
    // two-byte entry count.
    const quint32 directory = qFromBigEndian<quint32>(bytes + 4);
    const quint16 count = qFromBigEndian<quint16>(bytes + directory);
    // Entries are 12 bytes long and follow the count. With the directory at 8 and 3 entries, they
    // start at 10, 22 and 34, and the loop ends at 46.
    for (quint32 entry = directory + 2; entry < directory + 2 + 12u * count; entry += 12) {
        if (qFromBigEndian<quint16>(bytes + entry) != tag)
            continue;
        // Inside an entry the tag is at 0, the type at 2, the number of values at 4 and the value
        // field at 8. Type 3 is SHORT.
        const bool oneShort
            = qFromBigEndian<quint16>(bytes + entry + 2) == 3 && qFromBigEndian<quint32>(bytes + entry + 4) == 1;
        // A big-endian SHORT of 16 is stored as 00 10 00 00, so reading all four bytes would give
        // 1048576. For values too big for the field, the four bytes are an offset into the file,
        // and that offset is returned.
        return oneShort ? qFromBigEndian<quint16>(bytes + entry + 8) : qFromBigEndian<quint32>(bytes + entry + 8);
    }
    // The 64-bit result can hold every unsigned 32-bit value, so -1 cannot be mistaken for one
    // found in the file.
    return -1;
}

// Reads a compiled-in file as its plain contents, since QFile unpacks a compressed resource. A
// failed open gives an empty array, which then fails the caller's comparison of the leading bytes
// before any header field is read.
QByteArray resourceBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Qt Test runs the private slots: initTestCase once, then init and cleanup around every test
// function and around every row of a data-driven one. A slot ending in _data supplies the rows for
// the slot of the same name. QObject has to stay the first base class, as moc requires.
class TestMainWindowForm : public QObject, private WindowTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void window();
    void sizesTheWindowReliesOn();
    void captionsFit();
    void informationPanel();
    void fonts_data();
    void fonts();
    void actions_data();
    void actions();
    void menus();
    void images();
    void resourceFormats();

private:
    // Searches the whole object tree below the window by object name, for any widget unless a type
    // is given. A missing name, or an object of another type, gives null and a warning that names
    // it, which a failed pointer comparison alone would not show.
    template <typename T = QWidget> T *child(const char *name) const
    {
        T *object = mWindow->findChild<T *>(QString::fromLatin1(name));
        if (!object)
            qWarning("no %s named %s", T::staticMetaObject.className(), name);
        return object;
    }
};

void TestMainWindowForm::initTestCase()
{
    // Runs before the first init, so the application version is already set when the first window
    // is set up.
    QCoreApplication::setApplicationVersion(ProgramInfo::version);
}

void TestMainWindowForm::init()
{
    // Also runs before each row of fonts and actions, so a row does not depend on what an earlier
    // one did to its window.
    setUpWindow();
}

void TestMainWindowForm::cleanup()
{
    tearDownWindow();
}

void TestMainWindowForm::window()
{
    QCOMPARE(mWindow->objectName(), QStringLiteral("MainWindow"));
    QCOMPARE(mWindow->windowTitle(), QStringLiteral("Vexamo V.0.6.2"));
    // A dialog-type window whose title bar has only a close button. (The toolkit adds the
    // system-menu hint that goes with a close button.)
    const Qt::WindowFlags flags = mWindow->windowFlags();
    // The window type is a value within the mask, not a single bit, so it is cut out and compared
    // whole.
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Dialog);
    const Qt::WindowFlags requested(0xA001003);
    // Comparing with the same mask demands all the requested bits but allows further ones, such as
    // the system-menu hint.
    QCOMPARE(flags & requested, requested);
    QCOMPARE(flags & (Qt::WindowMinMaxButtonsHint | Qt::WindowContextHelpButtonHint), Qt::WindowFlags());
    // The form's 475 pixels lie below a menu bar that the window itself draws.
    QMenuBar *menuBar = mWindow->menuBar();
    // A native menu bar lies outside the window and takes no height from it. Otherwise the bar's
    // size hint is added to the form's height: a hint of 22 would make the expected window 497
    // pixels high.
    const int menuBarHeight = menuBar->platformMenuBar() ? 0 : menuBar->sizeHint().height();
#ifdef Q_OS_MACOS
    QCOMPARE(menuBarHeight, 0);
#else
    QVERIFY(menuBarHeight > 0);
#endif
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    QCOMPARE(mWindow->minimumSize(), QSize(344, 475 + menuBarHeight));
    QCOMPARE(mWindow->maximumSize(), QSize(344, 475 + menuBarHeight));
    QCOMPARE(mWindow->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(mWindow->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    QVERIFY(mWindow->acceptDrops());
    QCOMPARE(mWindow->centralWidget(), child("centralwidget"));
    QCOMPARE(menuBar, child<QMenuBar>("menubar"));
    // This has to be read before the window is shown: the bar still has the 650 pixels of the form
    // here, and the main window's layout would fit a bar drawn inside it to the real width.
    QCOMPARE(child<QMenuBar>("menubar")->geometry(), QRect(0, 0, 650, 22));
    QVERIFY(!child("tbtnOpenClose")->isEnabled());

    // Shown, the central area has the form's size and the panel lies whole inside the window.
    mWindow->show();
    // Sizes and positions are settled once the window is exposed; the checks below would otherwise
    // see geometry from before the layout ran.
    QVERIFY(QTest::qWaitForWindowExposed(mWindow.get()));
    QCOMPARE(mWindow->centralWidget()->size(), QSize(344, 475));
    QWidget *panel = child("frame_2");
    // The panel's position is relative to its parent, so it is mapped to window coordinates before
    // the rectangles are compared.
    QVERIFY(mWindow->rect().contains(QRect(panel->mapTo(mWindow.get(), QPoint(0, 0)), panel->size())));

    // The test class itself sets just the application version, so these three names must have been
    // set by the time the window exists. A default-constructed QSettings takes its location from
    // them.
    QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("Helvorn"));
    QCOMPARE(QCoreApplication::organizationDomain(), QStringLiteral("helvorn.example"));
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Vexamo"));
}

// The window's code draws the distribution picture (255 x 100) into its label pixel for pixel,
// keeps the button that opens the image pane inside the closed window, and the pane beyond.
void TestMainWindowForm::sizesTheWindowReliesOn()
{
    QCOMPARE(child("lblRGBPic")->size(), QSize(255, 100));
    QWidget *button = child("tbtnOpenClose");
    // Maps the point just past the button's right edge. A button 24 pixels wide may therefore
    // start at 320 at most, since 320 + 24 = 344.
    QVERIFY(button->mapTo(mWindow.get(), QPoint(button->width(), 0)).x() <= 344);
    // Just the left edge of the pane is bounded; its width may reach beyond the closed window.
    QVERIFY(child("frame_4")->mapTo(mWindow.get(), QPoint(0, 0)).x() >= 320);
}

// Every caption of the form, one line each, fits its label in the font the label draws with.
void TestMainWindowForm::captionsFit()
{
    mWindow->show(); // laid out
    QVERIFY(QTest::qWaitForWindowExposed(mWindow.get()));
    // The search covers nested labels too, so the value labels of the panel are measured along
    // with the captions.
    for (const QLabel *label : mWindow->findChildren<QLabel *>()) {
        const QString text = label->text();
        // Labels without text have nothing to measure, and a single-line measurement says nothing
        // about text that wraps.
        if (text.isEmpty() || label->wordWrap())
            continue;
        const QSize needed = label->fontMetrics().size(Qt::TextSingleLine, text);
        // The contents rectangle leaves out the label's frame and margins, so it is the room
        // really left for the text.
        const QSize room = label->contentsRect().size();
        // The name and the text go into one arg call, so a percent sign followed by a digit in a
        // caption is not taken for a placeholder. The first label that does not fit ends the test.
        QVERIFY2(needed.width() <= room.width() && needed.height() <= room.height(),
                 qPrintable(QStringLiteral("%1 \"%2\": %3 x %4 in %5 x %6")
                                .arg(label->objectName(), text)
                                .arg(needed.width())
                                .arg(needed.height())
                                .arg(room.width())
                                .arg(room.height())));
    }
}

// Every row of the panel in its own layout, caption first; the items of the panel's layout in
// order: rows, thin lines between two spacers, a final spacer.
void TestMainWindowForm::informationPanel()
{
    QStringList expectedItems;
    // The rows that are followed by a separating line; each adds a spacer, a line and another
    // spacer to the expected items.
    const QStringList lineAfter = {"horizontalLayout_4", "horizontalLayout_6", "horizontalLayout_10",
                                   "horizontalLayout_13", "horizontalLayout_16"};
    // The lines are numbered in the order they appear, starting at 2: line_2 follows the Date/Time
    // row, line_3 the Exp.Time row, and line_6 the SensorTemperature row. That makes 15 rows, 5
    // times 3 separator items and the final spacer, 31 items in all.
    int line = 2;
    for (const PanelRow &row : panelRows) {
        auto *caption = child<QLabel>(row.caption);
        auto *value = child<QLabel>(row.value);
        QVERIFY(caption && value);
        QCOMPARE(caption->text(), QString::fromUtf8(row.text));
        // A layout is not a widget, so labels in a row's layout are still children of the frame
        // that carries the panel.
        QCOMPARE(caption->parentWidget(), child("frame_2"));
        QCOMPARE(value->text(), QStringLiteral("---"));
        QCOMPARE(value->parentWidget(), child("frame_2"));
        QCOMPARE(int(value->alignment()), rightVCentre);

        auto *layout = mWindow->findChild<QHBoxLayout *>(QString::fromLatin1(row.layout));
        QVERIFY(layout);
        QCOMPARE(layout->count(), 2);
        QCOMPARE(layout->itemAt(0)->widget(), caption);
        QCOMPARE(layout->itemAt(1)->widget(), value);

        expectedItems << row.layout;
        if (lineAfter.contains(row.layout))
            expectedItems << "spacer" << QStringLiteral("line_%1").arg(line++) << "spacer";
    }
    expectedItems << "spacer";

    auto *panel = mWindow->findChild<QVBoxLayout *>(QStringLiteral("verticalLayout_2"));
    QVERIFY(panel);
    QCOMPARE(panel->parentWidget(), child("frame_2"));
    QStringList items;
    for (int i = 0; i < panel->count(); ++i) {
        QLayoutItem *item = panel->itemAt(i);
        // Spacer items are not QObjects and have no object name, so a fixed word stands for them
        // in the list.
        if (QSpacerItem *spacer = item->spacerItem()) {
            QCOMPARE(spacer->sizeHint(), QSize(20, 40));
            QCOMPARE(spacer->sizePolicy().horizontalPolicy(), QSizePolicy::Minimum);
            // The expanding policy lets the spacers share the panel's spare height, while the rows
            // stay together in groups.
            QCOMPARE(spacer->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
            items << "spacer";
        } else {
            // An item that is no spacer is either a row's nested layout or a widget, here a line;
            // both are listed by object name.
            items << (item->layout() ? item->layout()->objectName() : item->widget()->objectName());
        }
    }
    // Comparing the complete lists catches a missing or extra item as well as a wrong order.
    QCOMPARE(items, expectedItems);
}

// On macOS the form's fonts, in points; elsewhere the same look in fonts that Debian ships, at
// the form's sizes in pixels.
void TestMainWindowForm::fonts_data()
{
    // The column names and types must match the QFETCH calls in fonts. The row's tag is the object
    // name of the widget to look at, and the size is in points on macOS and in pixels elsewhere.
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("bold");

#ifdef Q_OS_MACOS
    QTest::newRow("label_3") << "MS Shell Dlg 2" << 8 << false;
    QTest::newRow("label_4") << "MS Shell Dlg 2" << 8 << false;
    QTest::newRow("lblShutterID") << "MS Shell Dlg 2" << 8 << true;
    QTest::newRow("lbl_4") << "Lucida Grande" << 11 << false;
    QTest::newRow("lblSerial") << "Lucida Grande" << 11 << false;
    QTest::newRow("lblCamera") << ".Lucida Grande UI" << 12 << true;
    QTest::newRow("lbl5") << ".Lucida Grande UI" << 11 << false;
    QTest::newRow("lblFirmware") << ".Lucida Grande UI" << 11 << false;
#else
    QTest::newRow("label_3") << "DejaVu Sans Condensed" << 10 << false;
    QTest::newRow("label_4") << "DejaVu Sans Condensed" << 10 << false;
    QTest::newRow("lblShutterID") << "DejaVu Sans Condensed" << 10 << true;
    QTest::newRow("lbl_4") << "DejaVu Sans" << 11 << false;
    QTest::newRow("lblSerial") << "DejaVu Sans" << 11 << false;
    QTest::newRow("lblCamera") << "DejaVu Sans" << 12 << true;
    QTest::newRow("lbl5") << "DejaVu Sans" << 11 << false;
    QTest::newRow("lblFirmware") << "DejaVu Sans" << 11 << false;
    // The rest of the panel, and of the window.
    QTest::newRow("label_15") << "DejaVu Sans Condensed" << 11 << false;
    QTest::newRow("lblLens") << "DejaVu Sans Condensed" << 11 << false;
    QTest::newRow("label_18") << "DejaVu Sans" << 12 << false;
    QTest::newRow("lblR") << "DejaVu Sans" << 12 << false;
#endif
}

void TestMainWindowForm::fonts()
{
    QFETCH(QString, family);
    QFETCH(int, size);
    QFETCH(bool, bold);

    const QFont font = child(QTest::currentDataTag())->font();
    // The list must hold exactly this family, so an added fallback family fails too.
    QCOMPARE(font.families(), QStringList{family});
#ifdef Q_OS_MACOS
    QCOMPARE(font.pointSize(), size);
#else
    // A font set in points reports a pixel size of -1, so this checks the unit as well as the
    // number. The same holds the other way round for the point size on macOS.
    QCOMPARE(font.pixelSize(), size);
    // The family is there to draw with, not a stand-in.
    QCOMPARE(QFontInfo(font).family(), family);
#endif
    QCOMPARE(font.weight(), bold ? QFont::Bold : QFont::Normal);
    QCOMPARE(font.italic(), false);
}

void TestMainWindowForm::actions_data()
{
    // The row's tag is the action's object name. Texts are compared with their ampersands, which
    // mark the mnemonic letter, and an empty key sequence means that the action has no shortcut.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QKeySequence>("shortcut");

    QTest::newRow("actionOpen") << "Open..." << QKeySequence(QStringLiteral("Ctrl+O"));
    QTest::newRow("actionOpen_Folder") << "Open Folder..." << QKeySequence(QStringLiteral("Ctrl+Shift+O"));
    QTest::newRow("actionSave_Preview") << "Save PreviewPicture..." << QKeySequence(QStringLiteral("Ctrl+S"));
    QTest::newRow("actionPrint") << "Print..." << QKeySequence(QStringLiteral("Ctrl+P"));
    QTest::newRow("actionPreferences") << "Preferences" << QKeySequence();
    QTest::newRow("actionExit") << "Exit" << QKeySequence(QStringLiteral("Ctrl+Q"));
    QTest::newRow("actionRaw_Image") << "&Raw Image" << QKeySequence(QStringLiteral("Ctrl+R"));
    QTest::newRow("actionCompare") << "Co&mpare" << QKeySequence(QStringLiteral("Ctrl+Shift+C"));
    QTest::newRow("actionCard") << "&Card" << QKeySequence(QStringLiteral("G"));
    QTest::newRow("actionAbout_Vexamo") << "About Vexamo..." << QKeySequence();
}

void TestMainWindowForm::actions()
{
    QFETCH(QString, text);
    QFETCH(QKeySequence, shortcut);

    auto *action = mWindow->findChild<QAction *>(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(action);
    QCOMPARE(action->parent(), mWindow.get());
    QCOMPARE(action->text(), text);
    QCOMPARE(action->shortcut(), shortcut);
}

void TestMainWindowForm::menus()
{
    auto *menuBar = child<QMenuBar>("menubar");
    auto *file = child<QMenu>("menuFile");
    auto *view = child<QMenu>("menuView");
    auto *help = child<QMenu>("menuHelp");
    QVERIFY(file && view && help);
    QCOMPARE(file->parent(), menuBar);
    QCOMPARE(view->parent(), menuBar);
    QCOMPARE(help->parent(), menuBar);
    // The menu bar holds the menus' own actions, so this list fixes their order and rules out a
    // further menu.
    QCOMPARE(menuBar->actions(), (QList<QAction *>{file->menuAction(), view->menuAction(), help->menuAction()}));
    // "File", "View" and "Help", opened with Alt and their first letter.
    QCOMPARE(file->title(), QStringLiteral("&File"));
    QCOMPARE(view->title(), QStringLiteral("&View"));
    QCOMPARE(help->title(), QStringLiteral("&Help"));
    QCOMPARE(QKeySequence::mnemonic(file->title()), QKeySequence(Qt::ALT | Qt::Key_F));
    QCOMPARE(QKeySequence::mnemonic(view->title()), QKeySequence(Qt::ALT | Qt::Key_V));
    QCOMPARE(QKeySequence::mnemonic(help->title()), QKeySequence(Qt::ALT | Qt::Key_H));

    // Lists a menu's entries by object name, with a bar for a separator, so that the position of
    // the separators is compared too.
    auto names = [](const QMenu *menu) {
        QStringList result;
        for (const QAction *action : menu->actions())
            result << (action->isSeparator() ? QStringLiteral("|") : action->objectName());
        return result;
    };
    QCOMPARE(names(file),
             (QStringList{"actionOpen", "actionOpen_Folder", "actionSave_Preview", "actionPrint", "|",
                          "actionPreferences", "|", "actionExit"}));
    QCOMPARE(names(view), (QStringList{"actionRaw_Image", "actionCompare", "actionCard"}));
    QCOMPARE(names(help), QStringList{"actionAbout_Vexamo"});
}

void TestMainWindowForm::images()
{
    auto *logo = child<QLabel>("label");
    QCOMPARE(logo->pixmap().size(), QSize(57, 51));
    for (const char *name : {"label", "label_2"}) {
        QCOMPARE(child(name)->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
        QCOMPARE(child(name)->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    }
    // The icon needs the TIFF image-format plugin.
    const QImage shown = child<QToolButton>("tbtnOpenClose")->icon().pixmap(QSize(16, 16)).toImage();
    const QImage unfold(QStringLiteral(":/images/btn_Aufklappen.tiff"));
    // Without the plugin both images would be null, and two null images compare equal; this line
    // keeps the comparison below from passing on nothing.
    QVERIFY(!unfold.isNull());
    // QImage's comparison takes the format into account, and the format of an image made from a
    // pixmap depends on the platform. Premultiplying also clears any colour stored under fully
    // transparent pixels.
    QCOMPARE(shown.convertToFormat(QImage::Format_ARGB32_Premultiplied),
             unfold.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

void TestMainWindowForm::resourceFormats()
{
    // This is how the resource is packed in the program; the compression field checked further
    // down belongs to the bitmap file itself.
    QCOMPARE(QResource(QStringLiteral(":/images/leicalogo.bmp")).compressionAlgorithm(), QResource::ZlibCompression);
    const QByteArray bitmap = resourceBytes(QStringLiteral(":/images/leicalogo.bmp"));
    // An unreadable resource stops here, before the header fields are read by offset.
    QCOMPARE(bitmap.left(2), QByteArray("BM"));
    const auto *header = reinterpret_cast<const uchar *>(bitmap.constData());
    QCOMPARE(qFromLittleEndian<qint32>(header + 18), 57); // width
    QCOMPARE(qFromLittleEndian<qint32>(header + 22), 51); // height, bottom-up
    QCOMPARE(qFromLittleEndian<quint16>(header + 28), 24); // bits per pixel
    QCOMPARE(qFromLittleEndian<quint32>(header + 30), 0u); // no compression
    QCOMPARE(QImage(QStringLiteral(":/images/leicalogo.bmp")).size(), QSize(57, 51));

    for (const QString name : {"btn_Aufklappen.tiff", "btn_Zuklappen.tiff"}) {
        const QString path = QStringLiteral(":/images/") + name;
        QCOMPARE(QResource(path).compressionAlgorithm(), QResource::NoCompression);
        const QByteArray tiff = resourceBytes(path);
        // The length is given because the literal contains a zero byte; without it the array would
        // end after "MM". The last two bytes are the number 42 in big-endian order.
        QCOMPARE(tiff.left(4), QByteArray("MM\0*", 4));
        QCOMPARE(bigEndianTiffTag(tiff, 0x0100), 16); // width
        QCOMPARE(bigEndianTiffTag(tiff, 0x0101), 16); // height
        QCOMPARE(bigEndianTiffTag(tiff, 0x0103), 5); // LZW
        QCOMPARE(bigEndianTiffTag(tiff, 0x0106), 2); // RGB
        QCOMPARE(bigEndianTiffTag(tiff, 0x0115), 4); // samples per pixel
        QCOMPARE(bigEndianTiffTag(tiff, 0x0152), 2); // unassociated alpha
        // Four SHORT values need 8 bytes and do not fit the 4-byte value field, so the function
        // returns the offset at which they are stored.
        const quint32 bits = quint32(bigEndianTiffTag(tiff, 0x0102));
        // The depths lie 2 bytes apart, at bits + 0, 2, 4 and 6, one for each of the three colours
        // and the alpha.
        for (int sample = 0; sample < 4; ++sample)
            QCOMPARE(qFromBigEndian<quint16>(tiff.constData() + bits + 2 * sample), quint16(8));

        // Decodes the same file through Qt as well, which needs the TIFF plugin; the checks above
        // read the bytes without it.
        QImageReader reader(path);
        QCOMPARE(reader.format(), QByteArray("tiff"));
        const QImage image = reader.read();
        QCOMPARE(image.size(), QSize(16, 16));
        QVERIFY(image.hasAlphaChannel());
    }
}

// Supplies main, with the application object that widgets need. The moc output is included below
// because the class with Q_OBJECT is defined in a source file, not in a header.
QTEST_MAIN(TestMainWindowForm)
#include "tst_mainwindowform.moc"
