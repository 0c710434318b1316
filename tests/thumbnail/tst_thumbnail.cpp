// The thumbnails file managers get: their source (the preview or the raw data), their size,
// their turn, other cameras' previews and when there is none; and vexamo-thumbnailer as a file
// manager starts it.

#include "tests/common/dngbuilder.h"
#include "thumbnail/render/renderedthumbnail.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

// The preview is red and the raw data grey, so that a thumbnail shows which it was made from.
const QRgb kPreviewColour = qRgb(220, 30, 30);
// The raw picture's 8:5 shape differs from the preview's 4:3, so a thumbnail's size also tells the
// two sources apart.
constexpr int kRawWidth = 1600; // photosites: a fitted picture of 800 × 500 at most
constexpr int kRawHeight = 1000;

// Builds one camera file in memory. Its 320 × 240 preview is large enough for sizes up to 256 but
// not for 512, so the size asked decides whether the preview or the raw data is used.
QByteArray cameraDng(const char *model, quint16 orientation)
{
    DngContents dng;
    dng.model = QByteArray(model);
    dng.orientation = orientation;
    dng.preview = QImage(320, 240, QImage::Format_RGB32);
    dng.preview.fill(kPreviewColour);
    RawContents raw;
    raw.width = kRawWidth;
    raw.height = kRawHeight;
    raw.bitsPerSample = 8;
    // Every photosite holds the same code, so the rendered picture is one flat tone and its centre
    // pixel is as good as any other for isPreviewColour.
    raw.codes = QList<quint16>(qsizetype(kRawWidth) * kRawHeight, 128);
    // The monochrome model has no colour filter pattern, so the pattern is emptied and the
    // photometric value changed; other models keep what RawContents starts with.
    if (QByteArray(model) == "M Monochrom") {
        raw.photometric = 34892;
        raw.cfaPattern.clear();
    }
    dng.raw = raw;
    return buildDng(dng);
}

// Returns the encoded stream alone, for use as the JPEG preview of otherCameraFile. The picture is
// one flat colour, since the tests that use it compare sizes only.
QByteArray jpegOf(QSize size, QRgb colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    // The buffer writes straight into bytes, which is declared first and so outlives it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "jpeg").write(image);
    return bytes;
}

// A DNG of another camera: an RGB preview in IFD0 (none for an empty size), and behind SubIFDs
// its raw image and, unless jpeg is empty, a JPEG preview.
QByteArray otherCameraFile(QSize rgbSize, const QByteArray &jpeg, QSize jpegSize, quint16 orientation)
{
    // The byte order is fixed here and holds for all numbers written below; header, directories
    // and data have to agree on it.
    TiffBuffer file(QDataStream::LittleEndian);
    file.writeHeader(8);
    // IFD0 sits at offset 8, right behind the header, but its entries name offsets of data that
    // are appended later. Its place is therefore taken first and its entries are written last.
    const quint32 ifd0 = file.reserveDirectory(12);
    QList<quint32> subDirectories;
    // An entry 0x00FE of 0 marks the raw image. previewOf passes over such a directory, so its
    // 4000 × 3000 does not compete with the previews when they are sorted by size.
    subDirectories << file.appendDirectory({{0x00FE, Tiff::Long, 1, 0},
                                            {DngTag::ImageWidth, Tiff::Long, 1, 4000},
                                            {DngTag::ImageHeight, Tiff::Long, 1, 3000},
                                            {DngTag::Compression, Tiff::Short, 1, file.shortInValueField(7)}});
    // The stream goes in before its directory, which has to name the stream's offset. jpegSize is
    // only what the directory claims: a test can pair it with bytes that are no JPEG.
    if (!jpeg.isEmpty()) {
        const quint32 stream = file.append(jpeg);
        subDirectories << file.appendDirectory({{0x00FE, Tiff::Long, 1, 1},
                                                {DngTag::ImageWidth, Tiff::Long, 1, quint32(jpegSize.width())},
                                                {DngTag::ImageHeight, Tiff::Long, 1, quint32(jpegSize.height())},
                                                {DngTag::Compression, Tiff::Short, 1, file.shortInValueField(7)},
                                                {DngTag::Photometric, Tiff::Short, 1, file.shortInValueField(6)},
                                                {DngTag::StripOffsets, Tiff::Long, 1, stream},
                                                {DngTag::StripByteCounts, Tiff::Long, 1, quint32(jpeg.size())}});
    }
    // The count of 6 for Make and Model is the five letters of "Other" and the closing zero byte,
    // which TIFF counts as part of a text.
    QList<TiffEntry> entries{{0x00FE, Tiff::Long, 1, 1},
                             {DngTag::Make, Tiff::Ascii, 6, file.appendText("Other")},
                             {DngTag::Model, Tiff::Ascii, 6, file.appendText("Other")},
                             {DngTag::Orientation, Tiff::Short, 1, file.shortInValueField(orientation)},
                             file.numbersEntry(DngTag::SubIFDs, Tiff::Long, subDirectories)};
    // Without an RGB picture IFD0 has no width, height or strips. previewOf then reads a size of 0
    // × 0 and leaves the directory out.
    if (!rgbSize.isEmpty()) {
        QImage rgb(rgbSize, QImage::Format_RGB888);
        rgb.fill(kPreviewColour);
        QByteArray pixels;
        // TIFF rows follow one another without gaps, while QImage pads each line to a multiple of
        // four bytes. Only width × 3 bytes are taken from each line: for a width of 10 that is 30
        // of 32.
        for (int y = 0; y < rgb.height(); ++y)
            pixels += QByteArray(reinterpret_cast<const char *>(rgb.constScanLine(y)), rgb.width() * 3);
        entries << TiffEntry{DngTag::ImageWidth, Tiff::Long, 1, quint32(rgbSize.width())}
                << TiffEntry{DngTag::ImageHeight, Tiff::Long, 1, quint32(rgbSize.height())}
                << file.numbersEntry(DngTag::BitsPerSample, Tiff::Short, {8, 8, 8})
                << TiffEntry{DngTag::Compression, Tiff::Short, 1, file.shortInValueField(1)}
                << TiffEntry{DngTag::Photometric, Tiff::Short, 1, file.shortInValueField(2)}
                << TiffEntry{DngTag::StripOffsets, Tiff::Long, 1, file.append(pixels)}
                << TiffEntry{DngTag::SamplesPerPixel, Tiff::Short, 1, file.shortInValueField(3)}
                << TiffEntry{DngTag::StripByteCounts, Tiff::Long, 1, quint32(pixels.size())};
    }
    while (entries.size() < 12) // the reserved room, filled with an entry no reader takes
        entries << TiffEntry{0xFFF0, Tiff::Long, 1, 0};
    file.writeDirectory(ifd0, entries);
    return file.bytes();
}

// A missing picture counts as 0 × 0, which is also the size of a null QImage, so "no thumbnail"
// has a single value in all comparisons.
QSize sizeOf(const ThumbPicture &picture)
{
    return picture.isNull() ? QSize(0, 0) : QSize(picture.width, picture.height);
}

// Looks at the centre pixel, away from edges that scaling may blend. The limits leave room around
// the preview's red of 220 and green of 30; a grey has equal red and green and cannot meet both.
// The picture must not be null, as a row of it is read.
bool isPreviewColour(const ThumbPicture &picture)
{
    const uchar *centre = picture.row(picture.height / 2) + picture.width / 2 * picture.channels;
    return picture.channels == 3 && centre[0] > 180 && centre[1] < 80;
}

} // namespace

// Checks makeThumbnail and turnedUpright by calling them, and vexamo-thumbnailer by starting it as
// a process. QTest runs initTestCase once before the other slots and takes the rows of a slot from
// its _data partner. The three camera files made at the start are shared by the slots, which only
// read them; a test that could damage its input builds its own.
class TestThumbnail : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cameraFile_data();
    void cameraFile();
    void monochromIsGrey();
    void turnedUpright_data();
    void turnedUpright();
    void otherCamera_data();
    void otherCamera();
    void program_data();
    void program();
    void failureLeavesOutputAlone();
    void runsWithoutEnvironment();
    void writesIntoTheCallersEmptyFile();

private:
    // What is left of a finished process. An exitCode of -1 stands for a crash, which no test
    // expects, so it cannot pass for a reported failure.
    struct Run
    {
        int exitCode = -1;
        QByteArray err;
    };
    // An empty environment means that the program inherits the test's own.
    Run thumbnailer(const QStringList &arguments, const QProcessEnvironment &environment = QProcessEnvironment());

    // Holds the shared files and is removed with everything in it when the test object goes.
    QTemporaryDir mDir;
    QString mLandscape;
    QString mPortrait;
    QString mMonochrom;
};

// A failure here keeps QTest from running the other slots, which rely on these paths. Orientation
// 6 asks for a quarter turn clockwise, so mPortrait gives the same pictures as mLandscape with
// width and height exchanged.
void TestThumbnail::initTestCase()
{
    QVERIFY(mDir.isValid());
    mLandscape = writeFile(mDir.path(), "L1000001.DNG", cameraDng("M9 Digital Camera", 1));
    mPortrait = writeFile(mDir.path(), "L1000002.DNG", cameraDng("M9 Digital Camera", 6));
    mMonochrom = writeFile(mDir.path(), "L1000003.DNG", cameraDng("M Monochrom", 1));
}

void TestThumbnail::cameraFile_data()
{
    QTest::addColumn<bool>("portrait");
    QTest::addColumn<int>("size");
    QTest::addColumn<QSize>("expected");
    QTest::addColumn<bool>("fromPreview");
    // The 320 × 240 preview fitted to 128 has 240 × 128 / 320 = 96 rows.
    QTest::newRow("normal") << false << 128 << QSize(128, 96) << true;
    QTest::newRow("large") << false << 256 << QSize(256, 192) << true;
    // 512 is more than the preview's 320, so the raw data are drawn: 1000 × 512 / 1600 = 320 rows.
    QTest::newRow("x-large") << false << 512 << QSize(512, 320) << false;
    // Never larger than the fitted raw picture: one pixel for each 2 × 2 block.
    QTest::newRow("xx-large") << false << 1024 << QSize(800, 500) << false;
    // The size asked limits the longer side, so a turned picture has it as its height.
    QTest::newRow("normal, turned") << true << 128 << QSize(96, 128) << true;
    QTest::newRow("x-large, turned") << true << 512 << QSize(320, 512) << false;
}

// Up to 256 from the preview, above it from the raw data, upright, at most the size asked.
void TestThumbnail::cameraFile()
{
    QFETCH(bool, portrait);
    QFETCH(int, size);
    QFETCH(QSize, expected);
    QFETCH(bool, fromPreview);
    const Thumbnail thumbnail = makeThumbnail(QFile::encodeName(portrait ? mPortrait : mLandscape), size);
    // Has to come before the colour check, which reads pixels; the thumbnail's own error becomes
    // the message of the failed test.
    QVERIFY2(!thumbnail.picture.isNull(), qPrintable(thumbnail.error));
    QCOMPARE(sizeOf(thumbnail.picture), expected);
    QCOMPARE(isPreviewColour(thumbnail.picture), fromPreview);
}

// Size 128 is served by the preview and 1024 by the raw data. The stored preview is a red RGB
// picture even here, so a single channel shows that the model decides, not the source.
void TestThumbnail::monochromIsGrey()
{
    for (const int size : {128, 1024}) {
        const Thumbnail thumbnail = makeThumbnail(QFile::encodeName(mMonochrom), size);
        QVERIFY2(!thumbnail.picture.isNull(), qPrintable(thumbnail.error));
        QCOMPARE(thumbnail.picture.channels, 1);
    }
}

void TestThumbnail::turnedUpright_data()
{
    // A 3 × 2 picture whose top left pixel is marked: where it lands, and the size.
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QPoint>("marked");
    QTest::addColumn<QSize>("size");
    QTest::newRow("1: as stored") << 1 << QPoint(0, 0) << QSize(3, 2);
    QTest::newRow("2: mirrored") << 2 << QPoint(2, 0) << QSize(3, 2);
    QTest::newRow("3: half a turn") << 3 << QPoint(2, 1) << QSize(3, 2);
    QTest::newRow("4: upside down") << 4 << QPoint(0, 1) << QSize(3, 2);
    // From 5 to 8 rows become columns, so 3 × 2 turns into 2 × 3.
    QTest::newRow("5: transposed") << 5 << QPoint(0, 0) << QSize(2, 3);
    // The stored top left goes to the top right: x = 2 - 1 = 1 in a picture two pixels wide.
    QTest::newRow("6: a quarter clockwise") << 6 << QPoint(1, 0) << QSize(2, 3);
    // Mirrored along the other diagonal, the corner goes to the opposite one: x = 2 - 1, y = 3 -
    // 1.
    QTest::newRow("7: transversed") << 7 << QPoint(1, 2) << QSize(2, 3);
    QTest::newRow("8: a quarter anticlockwise") << 8 << QPoint(0, 2) << QSize(2, 3);
    // TIFF gives a meaning only to 1 to 8; the picture has to come through such a value unchanged.
    QTest::newRow("0: none given") << 0 << QPoint(0, 0) << QSize(3, 2);
}

void TestThumbnail::turnedUpright()
{
    QFETCH(int, orientation);
    QFETCH(QPoint, marked);
    QFETCH(QSize, size);
    // One channel, so the 3 × 2 picture has six samples and a pixel's x is also its index in the
    // row. Sample 0 is the top left pixel.
    ThumbPicture stored{3, 2, 1, QByteArray(6, '\0')};
    stored.samples[0] = char(255);
    // The leading :: calls the free function; without it the name would mean this test slot.
    const ThumbPicture upright = ::turnedUpright(stored, quint16(orientation));
    QCOMPARE(sizeOf(upright), size);
    QCOMPARE(upright.row(marked.y())[marked.x()], uchar(255));
}

void TestThumbnail::otherCamera_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("size");
    QTest::addColumn<QSize>("expected"); // empty: no thumbnail
    const QByteArray blueJpeg = jpegOf(QSize(1600, 1200), qRgb(30, 30, 220));
    // By the sizes in the directories, 1600 × 1200 is tried before 256 × 192. Half of 1600 is
    // below 1024, so the JPEG is decoded in full and then fitted: 1200 × 1024 / 1600 = 768.
    QTest::newRow("the JPEG, the largest")
        << otherCameraFile(QSize(256, 192), blueJpeg, QSize(1600, 1200), 1) << 1024 << QSize(1024, 768);
    // The JPEG is decoded at half scale, 800 × 600, fitted to 512 × 384 and then turned by
    // orientation 8.
    QTest::newRow("the JPEG, turned") << otherCameraFile(QSize(256, 192), blueJpeg, QSize(1600, 1200), 8) << 512
                                      << QSize(384, 512);
    QTest::newRow("the RGB preview alone") << otherCameraFile(QSize(256, 192), {}, {}, 1) << 256 << QSize(256, 192);
    QTest::newRow("the RGB preview, at most its own size")
        << otherCameraFile(QSize(160, 120), {}, {}, 1) << 512 << QSize(160, 120);
    // Four times 160 is 640: enough for the 512 of the row before, too little for 1024.
    QTest::newRow("a preview under a quarter of the size")
        << otherCameraFile(QSize(160, 120), {}, {}, 1) << 1024 << QSize();
    QTest::newRow("never from 8 x 8") << otherCameraFile(QSize(8, 8), {}, {}, 1) << 128 << QSize();
    QTest::newRow("no preview") << otherCameraFile(QSize(), {}, {}, 1) << 128 << QSize();
    // The directory claims 1600 × 1200, so these bytes are tried first; only when they fail to
    // decode does the smaller RGB preview get its turn.
    QTest::newRow("a damaged JPEG, the RGB preview instead")
        << otherCameraFile(QSize(256, 192), QByteArray(5000, '\x5a'), QSize(1600, 1200), 1) << 256 << QSize(256, 192);
    QTest::newRow("no TIFF at all") << QByteArray("not a picture") << 128 << QSize();
}

void TestThumbnail::otherCamera()
{
    QFETCH(QByteArray, file);
    QFETCH(int, size);
    QFETCH(QSize, expected);
    const QString path = writeFile(mDir.path(), "other.dng", file);
    const Thumbnail thumbnail = makeThumbnail(QFile::encodeName(path), size);
    // The rows give QSize() for no thumbnail, which is -1 × -1 and has to be changed to the 0 × 0
    // of sizeOf.
    QCOMPARE(sizeOf(thumbnail.picture), expected.isValid() ? expected : QSize(0, 0));
    // A picture comes with an empty error, and a missing one always with a reason.
    QCOMPARE(thumbnail.error.isEmpty(), expected.isValid());
}

// Starts the program that lies beside the test's own executable and waits for its end without a
// time limit. The arguments go over as a list, with no shell between, so blanks in a path need no
// quoting.
TestThumbnail::Run TestThumbnail::thumbnailer(const QStringList &arguments, const QProcessEnvironment &environment)
{
    QProcess process;
    // Setting nothing leaves the child the environment of the test.
    if (!environment.isEmpty())
        process.setProcessEnvironment(environment);
    process.start(QCoreApplication::applicationDirPath() + "/vexamo-thumbnailer", arguments);
    process.waitForFinished(-1);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardError()};
}

// The exit codes tell three outcomes apart: 0 for a thumbnail written, 1 for a file or output that
// gives none, 2 for wrong arguments. %u stands for the input as a URI, %d for a file that is no
// picture and %j for another camera's file.
void TestThumbnail::program_data()
{
    QTest::addColumn<QStringList>("arguments"); // INPUT is %i, OUTPUT %o
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QSize>("written");
    QTest::newRow("a path") << QStringList{"-s", "256", "%i", "%o"} << 0 << QSize(256, 192);
    QTest::newRow("a file URI") << QStringList{"-s", "128", "%u", "%o"} << 0 << QSize(128, 96);
    QTest::newRow("not a local file") << QStringList{"-s", "128", "sftp://host/L1000001.DNG", "%o"} << 1 << QSize();
    // The JPEG plugin found without an application object.
    QTest::newRow("another camera's JPEG preview") << QStringList{"-s", "512", "%j", "%o"} << 0 << QSize(512, 384);
    QTest::newRow("a file that is no picture") << QStringList{"-s", "128", "%d", "%o"} << 1 << QSize();
    // Input and output are the same file here; program() checks afterwards that the input has kept
    // its length.
    QTest::newRow("written over its input") << QStringList{"-s", "128", "%i", "%i"} << 1 << QSize();
    QTest::newRow("into a device") << QStringList{"-s", "128", "%i", "/dev/null"} << 1 << QSize();
    // From this row on the arguments themselves are at fault, so the code is 2 and not 1.
    QTest::newRow("no size") << QStringList{"%i", "%o"} << 2 << QSize();
    QTest::newRow("size 0") << QStringList{"-s", "0", "%i", "%o"} << 2 << QSize();
    QTest::newRow("size too large") << QStringList{"-s", "4097", "%i", "%o"} << 2 << QSize();
    QTest::newRow("no output") << QStringList{"-s", "128", "%i"} << 2 << QSize();
}

// Exit status, one line on stderr for a failure, and nothing written but OUTPUT.
void TestThumbnail::program()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QSize, written);
    // Each row has a folder of its own, because one of them names the input as its output.
    QTemporaryDir folder;
    // A name with a blank and a letter beyond ASCII, as a URI percent-encodes them.
    const QString input = writeFile(folder.path(), "Ä 1.DNG", cameraDng("M9 Digital Camera", 1));
    const QString noPicture = writeFile(folder.path(), "notes.dng", "a text");
    const QString jpegPreview = writeFile(folder.path(), "other.dng",
                                          otherCameraFile({}, jpegOf(QSize(800, 600), Qt::blue), QSize(800, 600), 1));
    // OUTPUT gets an empty folder to itself, so that the listing below shows anything written
    // beside it.
    QDir(folder.path()).mkdir("out");
    const QString output = folder.filePath("out/thumbnail.png");
    for (QString &argument : arguments) {
        argument.replace("%i", input).replace("%o", output).replace("%d", noPicture).replace("%j", jpegPreview);
        // The URI carries the name as percent-encoded UTF-8: "Ä 1.DNG" becomes "%C3%84%201.DNG",
        // which the program has to decode before it can open the file.
        argument.replace("%u", QString::fromLatin1(QUrl::fromLocalFile(input).toEncoded()));
    }
    const Run run = thumbnailer(arguments);
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(run.err.count('\n'), exitCode == 0 ? 0 : 1);
    // A file that does not exist loads as a null image of 0 × 0, so this also covers the rows
    // where nothing may be written.
    QCOMPARE(QImage(output).size(), written.isValid() ? written : QSize(0, 0));
    QCOMPARE(QDir(folder.filePath("out")).entryList(QDir::Files),
             written.isValid() ? QStringList{"thumbnail.png"} : QStringList());
    // The file is built anew just for its length, which would differ if a thumbnail had been
    // written over the input.
    QCOMPARE(QFile(input).size(), qint64(cameraDng("M9 Digital Camera", 1).size()));
}

// A file manager records a failure; the OUTPUT it gave stays as it was.
void TestThumbnail::failureLeavesOutputAlone()
{
    const QString noPicture = writeFile(mDir.path(), "text.dng", "a text");
    // The old content is no PNG and not empty, so both a replaced and an emptied file would show.
    const QString output = writeFile(mDir.path(), "old.png", "old bytes");
    QCOMPARE(thumbnailer({"-s", "128", noPicture, output}).exitCode, 1);
    QFile old(output);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("old bytes"));
}

// As a file manager's sandbox starts it: no home, no settings, no display, no runtime folder.
void TestThumbnail::runsWithoutEnvironment()
{
    QProcessEnvironment bare;
    // One variable has to be set: thumbnailer() takes an empty environment as a wish to inherit
    // the test's.
    bare.insert("PATH", "/usr/bin:/bin");
    const QString output = mDir.filePath("bare.png");
    // 1024 is above what the preview can serve, so the raw data are decoded and drawn in the bare
    // environment too.
    const Run run = thumbnailer({"-s", "1024", mLandscape, output}, bare);
    QCOMPARE(run.exitCode, 0);
    // Even a warning printed by a library on a successful run would fail this.
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(QImage(output).size(), QSize(800, 500));
}

// A file manager that makes OUTPUT and reads it through its own handle (Thunar's tumbler)
// gets the thumbnail through that handle.
void TestThumbnail::writesIntoTheCallersEmptyFile()
{
    const QString output = writeFile(mDir.path(), "tumbler-made.png", QByteArray());
    QFile held(output);
    // Opened before the program runs. If the program put a new file in place of this one, the
    // handle would still be at the old, empty file and the image below would be null.
    QVERIFY(held.open(QIODevice::ReadOnly));
    QCOMPARE(thumbnailer({"-s", "512", mLandscape, output}).exitCode, 0);
    QCOMPARE(QImage::fromData(held.readAll(), "png").size(), QSize(512, 320));
}

// Makes a QCoreApplication, which applicationDirPath() needs, but no GUI application, so the tests
// run without a display.
QTEST_GUILESS_MAIN(TestThumbnail)
#include "tst_thumbnail.moc"
