// The container walk, the directory decoding and the Leica maker note, on files built by the
// tests' DNG builder.

#include "inspect/tvexamofile.h"
#include "reader/blockcachedevice.h"
#include "reader/dngname.h"
#include "reader/readerlimits.h"
#include "tests/common/dngbuilder.h"
#include "tests/common/hostilefiles.h"
#include "tests/common/literalreading.h"
#include "tests/common/nativefile.h"
#include "tests/common/recorddescription.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <thread>

// Makes small DNG files in memory or in a temporary folder, has TVexamoFile or VexamoRecord read
// them, and compares the fields, the preview and the number of bytes read. The first tests take
// whole camera files and files to be turned away, the middle ones pin how directory entries and
// maker notes are decoded. The last group compares every described value with readLiterally(), a
// plain second reading of the same bytes, over special, cut, damaged and random files. process()
// is the usual way in and gives each file a new name in the shared folder. The two declarations
// here let entries and byte orders serve as columns of test data.
Q_DECLARE_METATYPE(TiffEntry)
Q_DECLARE_METATYPE(QDataStream::ByteOrder)

namespace {

constexpr auto LE = QDataStream::LittleEndian;
constexpr auto BE = QDataStream::BigEndian;

// Gives the two letters that open a TIFF file of that order, used here to name data rows.
const char *orderName(QDataStream::ByteOrder order)
{
    return order == LE ? "II" : "MM";
}

// A camera file as the builder writes it, with its parts' positions, for changing it.
struct EditableDng
{
    // The order given here overrides the one in contents, so that the builder and the buffer agree
    // on it. Otherwise later changes would be written in the wrong byte order. IFD0 stands at
    // position 8, and its 0x8769 entry leads to the EXIF directory.
    explicit EditableDng(QDataStream::ByteOrder order, const DngContents &contents = DngContents())
        : file(order)
    {
        DngContents dng = contents;
        dng.byteOrder = order;
        file.bytes() = buildDng(dng);
        exif = valueAt(8, 0x8769);
    }
    // Returns the entry's value field as a 32-bit number in the file's order. With a tag that
    // occurs more than once, nth counts its entries from 0.
    quint32 valueAt(quint32 directory, quint16 tag, int nth = 0) const
    {
        return number32At(file.bytes(), file.byteOrder(),
                          valueFieldPosition(file.bytes(), file.byteOrder(), directory, tag, nth));
    }
    // Writes all four bytes of the value field. A SHORT must first go through shortInValueField(),
    // because its two bytes come first in the field in either byte order.
    void setValue(quint32 directory, quint16 tag, int nth, quint32 value)
    {
        file.put32(valueFieldPosition(file.bytes(), file.byteOrder(), directory, tag, nth), value);
    }
    // The link to the next directory follows the 2-byte count and the 12-byte entries: with 3
    // entries it is at directory + 2 + 36.
    quint32 linkPosition(quint32 directory) const
    {
        return directory + 2 + 12 * number16At(file.bytes(), file.byteOrder(), directory);
    }

    TiffBuffer file;
    quint32 exif = 0;
};

// A maker note laid out by hand: the header, then a directory whose entries name
// sub-directories. Every position inside counts from the note's first byte.
struct MakerNote
{
    // The header takes 8 bytes, so the first directory added stands at offset 8. The length is
    // given explicitly because the last byte is zero and would be lost if the text were measured
    // up to its first zero.
    explicit MakerNote(QDataStream::ByteOrder order)
        : note(order)
    {
        note.append(QByteArray("LEICA0\x03\0", 8));
    }
    TiffBuffer note;
};

// A source that counts the reads asked of it.
class CountingBuffer : public QBuffer
{
public:
    using QBuffer::QBuffer;
    int reads = 0;

protected:
    // QIODevice calls this for each request that its own buffer does not answer. The count equals
    // the caller's requests only if the device is opened unbuffered.
    qint64 readData(char *data, qint64 maxSize) override
    {
        ++reads;
        return QBuffer::readData(data, maxSize);
    }
};

} // namespace

class TestReader : public QObject
{
    Q_OBJECT

private:
    // Shared by all tests of this object and deleted with its files when the object is destroyed.
    QTemporaryDir mDir;
    int mFileCount = 0;

    // Writes bytes to a new file and processes it.
    std::unique_ptr<TVexamoFile> process(const QByteArray &bytes, bool *accepted = nullptr)
    {
        // Counting up before use gives f1.dng, f2.dng and so on, so no test reads a file that
        // another one wrote.
        const QString path = writeFile(mDir.path(), QStringLiteral("f%1.dng").arg(++mFileCount), bytes);
        auto record = std::make_unique<TVexamoFile>(path);
        const bool ok = record->processFile();
        if (accepted)
            *accepted = ok;
        // The record is returned for rejected files too, since several tests look at the fields
        // that were read before the rejection.
        return record;
    }
    std::unique_ptr<TVexamoFile> processDng(const DngContents &dng, bool *accepted = nullptr)
    {
        return process(buildDng(dng), accepted);
    }

private slots:
    void cameraFilesAreAccepted_data();
    void cameraFilesAreAccepted();
    void previewPixelsComeFromTheStrip_data();
    void previewPixelsComeFromTheStrip();
    void otherFilesAreRejected_data();
    void otherFilesAreRejected();
    void otherCameraIsWalkedButNotItsMakerNote();
    void missingFileGivesAnEmptyRecord();
    void onlyRegularFilesAreOpened_data();
    void onlyRegularFilesAreOpened();
    void recordsShareNothing();
    // Checks that a record made from a byte array gives the same values, preview and count of
    // bytes read as one made from a file with those bytes.
    void recordFromMemoryReadsLikeTheFile();
    void fileIsReadOnAnyThread();
    void readsOnlyWherePointersLead_data();
    void readsOnlyWherePointersLead();
    void directReadsAskOnceAroundHeldBlocks_data();
    void directReadsAskOnceAroundHeldBlocks();

    void valuesAreReadInFixedForms_data();
    void valuesAreReadInFixedForms();
    // A link at the end of the EXIF directory is planted here, leading to a directory with other
    // values; the record must keep the ones it had.
    void exifLinkIsNeverFollowed();
    void laterEntriesOverwriteEarlierOnes();
    void texts_data();
    void texts();
    void readsPastTheEndGiveZero();
    void makerNoteOffsetsCountFromItsFirstByte();
    void subDirectoriesAreWalkedInFixedOrder();
    void subDirectoryValues_data();
    void subDirectoryValues();

    void readsLikeTheLiteralWalk_data();
    void readsLikeTheLiteralWalk();
    void cutFilesReadLikeTheLiteralWalk_data();
    void cutFilesReadLikeTheLiteralWalk();
    // Qt Test looks for the rows under the test's own name, so this slot exists only to pass on
    // the II and MM rows of the cut files.
    void damagedFilesReadLikeTheLiteralWalk_data() { cutFilesReadLikeTheLiteralWalk_data(); }
    void damagedFilesReadLikeTheLiteralWalk();
    void directoryGraphsReadLikeTheLiteralWalk_data() { cutFilesReadLikeTheLiteralWalk_data(); }
    void directoryGraphsReadLikeTheLiteralWalk();
    void nativePathsAreOpenedAsGiven();

    void dngFileNames_data();
    void dngFileNames();
};

// ---------------------------------------------------------------------------------------------
// Main paths

void TestReader::cameraFilesAreAccepted_data()
{
    QTest::addColumn<QDataStream::ByteOrder>("order");
    QTest::addColumn<QByteArray>("model");
    // Both byte orders with both model names make four rows, named for example II M Monochrom.
    for (const auto order : {LE, BE}) {
        for (const QByteArray &model : {QByteArray("M9 Digital Camera"), QByteArray("M Monochrom")})
            QTest::addRow("%s %s", orderName(order), model.constData()) << order << model;
    }
}

void TestReader::cameraFilesAreAccepted()
{
    QFETCH(QDataStream::ByteOrder, order);
    QFETCH(QByteArray, model);
    DngContents dng;
    dng.byteOrder = order;
    dng.model = model;
    bool accepted = false;
    // The contents are the builder's defaults apart from order and model, so the numbers below are
    // those defaults.
    const auto r = processDng(dng, &accepted);

    QVERIFY(accepted);
    QCOMPARE(r->record().mFileKind, 1);
    QVERIFY(r->hasPreviewImage());
    QCOMPARE(r->previewImage().size(), QSize(320, 240));
    QCOMPARE(r->record().mExifModel, QString::fromLatin1(model));
    QCOMPARE(r->record().mExifMake, QStringLiteral("Leica Camera AG"));
    QCOMPARE(r->record().mExifSoftware, QStringLiteral("1.196"));
    QCOMPARE(r->record().mExifOrientation, quint16(1));
    QCOMPARE(r->record().mExifImageWidth, 320);
    QCOMPARE(r->record().mExifImageHeight, 240);
    // Three bytes a pixel without padding: 3 × 320 × 240 = 230400.
    QCOMPARE(r->record().mExifStripByteCounts, 3u * 320 * 240);
    QCOMPARE(r->record().mExifExposureTimeNum, 1u);
    QCOMPARE(r->record().mExifExposureTimeDen, 250u);
    QCOMPARE(r->record().mExifExposureProgram, quint16(3));
    QCOMPARE(r->record().mExifISO, quint16(160));
    QCOMPARE(r->record().mExifDateTimeOriginal, QStringLiteral("2012:05:01 10:11:12"));
    // The compensation is a signed rational, so -2 has to come back negative and not as a large
    // unsigned number.
    QCOMPARE(r->record().mExifExposureCompensationNum, -2);
    QCOMPARE(r->record().mExifExposureCompensationDen, 3);
    QCOMPARE(r->record().mExifMeteringMode, quint16(2));
    QCOMPARE(r->record().mExifFocalLengthNum, 350u);
    QCOMPARE(r->record().mExifFocalLengthDen, 10u);
    QCOMPARE(r->record().mExifImageUniqueID, QStringLiteral("000000000000000000001A2B"));
    QCOMPARE(r->record().mLeicaSerialNumber, QStringLiteral("4711815"));
    QCOMPARE(r->record().mLeicaFirmwareVersion, QStringLiteral("1.196.1.0"));
    QCOMPARE(r->record().mLeicaCameraTemperature, 21);
    QCOMPARE(r->record().mLeicaLensType, 135);
    QCOMPARE(r->record().mLeicaApproximateFNumberNum, 56u);
    QCOMPARE(r->record().mLeicaApproximateFNumberDen, 10u);
    QCOMPARE(r->record().mLeicaMeasuredLV, 8.1);
    QCOMPARE(r->record().mLeicaExternalSensorBrightnessValue, -0.5);
    QVERIFY(r->record().mMakerNoteOffset != 0);
    // The sub-directory positions count from the start of the file, so each lies beyond the maker
    // note's own position. They rise in the order in which the builder lays the directories out.
    QVERIFY(r->record().mSubDirPos3000 > r->record().mMakerNoteOffset);
    QVERIFY(r->record().mSubDirPos3100 > r->record().mSubDirPos3000);
    QVERIFY(r->record().mSubDirPos3400 > r->record().mSubDirPos3100);
    QVERIFY(r->record().mSubDirPos3900 > r->record().mSubDirPos3400);
    // Zero ends the chain: IFD0 is the only directory in it.
    QCOMPARE(r->record().mNextIFDOffset, 0u);
}

void TestReader::previewPixelsComeFromTheStrip_data()
{
    QTest::addColumn<QDataStream::ByteOrder>("order");
    QTest::newRow("II") << LE;
    QTest::newRow("MM") << BE;
}

void TestReader::previewPixelsComeFromTheStrip()
{
    QFETCH(QDataStream::ByteOrder, order);
    DngContents dng;
    dng.byteOrder = order;
    const auto r = processDng(dng);
    const QImage image = r->previewImage();
    // Strip bytes 0-2 make pixel (0, 0), bytes 3-5 pixel (1, 0), bytes 960-962 pixel (0, 1).
    const QImage expected = defaultPreview();
    // The first three points would show swapped colour bytes or a wrong row length, and (319, 239)
    // uses the last three bytes of the strip.
    for (const QPoint p : {QPoint(0, 0), QPoint(1, 0), QPoint(0, 1), QPoint(319, 239), QPoint(200, 100)})
        QCOMPARE(image.pixel(p), expected.pixel(p));
    // The strip stores no alpha, so the image has to be opaque by itself.
    QCOMPARE(qAlpha(image.pixel(5, 5)), 255);
}

void TestReader::otherFilesAreRejected_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // The three rows made with this differ from a camera file only in the model name, so the name
    // alone causes the rejection. It must match exactly, including letter case and trailing
    // blanks.
    const auto withModel = [](const char *model) {
        DngContents dng;
        dng.model = QByteArray(model);
        return buildDng(dng);
    };
    QTest::newRow("other model") << withModel("X-Pro1");
    QTest::newRow("case changed") << withModel("M9 digital Camera");
    QTest::newRow("trailing blank") << withModel("M Monochrom ");
    DngContents noModel;
    // Emptying the optional makes the builder leave the entry out altogether, which is not the
    // same as an empty name.
    noModel.model.reset();
    QTest::newRow("no model entry") << buildDng(noModel);
    QByteArray magic43 = buildDng();
    // The default file is little-endian, so byte 2 is the low byte of the TIFF number 42.
    magic43[2] = 43;
    QTest::newRow("43 instead of 42") << magic43;
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    // The buffer must be open for writing before save() can put the JPEG into it.
    buffer.open(QIODevice::WriteOnly);
    defaultPreview(32, 24).save(&buffer, "JPEG");
    QTest::newRow("JPEG") << jpeg;
    QTest::newRow("empty") << QByteArray();
}

void TestReader::otherFilesAreRejected()
{
    QFETCH(QByteArray, bytes);
    // Starts as true, so that the check below passes only if process() has set it to false.
    bool accepted = true;
    const auto r = process(bytes, &accepted);
    QVERIFY(!accepted);
    QVERIFY(!r->hasPreviewImage());
    QVERIFY(r->previewImage().isNull());
}

void TestReader::otherCameraIsWalkedButNotItsMakerNote()
{
    DngContents dng;
    dng.byteOrder = BE;
    dng.model = QByteArray("DMC-LX5");
    bool accepted = true;
    const auto r = processDng(dng, &accepted);
    QVERIFY(!accepted);
    QCOMPARE(r->record().mFileKind, 1);
    QCOMPARE(r->record().mExifISO, quint16(160)); // the EXIF directory was walked
    QCOMPARE(r->record().mExifModel, QStringLiteral("DMC-LX5"));
    QVERIFY(r->record().mMakerNoteOffset != 0); // its position is kept
    // The four positions are joined by OR, which is zero only if every one of them is: no
    // sub-directory was entered.
    QCOMPARE(r->record().mSubDirPos3000 | r->record().mSubDirPos3100 | r->record().mSubDirPos3400
                 | r->record().mSubDirPos3900,
             0u);
    QCOMPARE(r->record().mLeicaSerialNumber, QString());
    QCOMPARE(r->record().mLeicaLensType, 0);
}

void TestReader::missingFileGivesAnEmptyRecord()
{
    // Not even the folder exists. The file name is still taken from the path.
    TVexamoFile file(mDir.filePath(QStringLiteral("sub/none.DNG")));
    const VexamoRecord &record = file.record();
    QCOMPARE(record.fileName(), QStringLiteral("none.DNG"));
    // Asked before processFile() as well, because the answer has to hold for a record that has
    // read nothing yet.
    QVERIFY(!file.hasPreviewImage());
    QVERIFY(!file.processFile());
    QVERIFY(!file.hasPreviewImage());
    QCOMPARE(record.mFileKind, 0);
    // The texts of IFD0 and the date start as n.a., while the serial number and the image ID start
    // empty. Both kinds of start value must survive a failed reading.
    QCOMPARE(record.mExifModel, QStringLiteral("n.a."));
    QCOMPARE(record.mExifMake, QStringLiteral("n.a."));
    QCOMPARE(record.mExifSoftware, QStringLiteral("n.a."));
    QCOMPARE(record.mExifDateTimeOriginal, QStringLiteral("n.a."));
    QCOMPARE(record.mLeicaSerialNumber, QString());
    QCOMPARE(record.mExifImageUniqueID, QString());
    QCOMPARE(record.bytesRead(), 0);
}

void TestReader::onlyRegularFilesAreOpened_data()
{
    QTest::addColumn<QString>("path");
    const QString pipe = mDir.filePath(QStringLiteral("pipe.DNG"));
    // Opening a pipe for reading normally blocks until something writes to it, so a reader that
    // opened this one would hang the test.
    QVERIFY(mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
    QTest::newRow("named pipe without writer") << pipe;
    // Reading this device never reaches an end, so a reader that took it for a file would have no
    // size to stop at.
    QTest::newRow("endless device") << QStringLiteral("/dev/zero");
}

void TestReader::onlyRegularFilesAreOpened()
{
    QFETCH(QString, path);
    VexamoRecord record(path);
    // The error is there straight after construction, before processFile() is called.
    QCOMPARE(record.openError(), QStringLiteral("Not a regular file"));
    QVERIFY(!record.processFile());
    QCOMPARE(record.mFileKind, 0);
    QCOMPARE(record.bytesRead(), 0);
}

void TestReader::recordsShareNothing()
{
    // The first record stays alive while the second is read, so values kept in shared or static
    // storage would show up in the second.
    const auto first = processDng(DngContents());
    QCOMPARE(first->record().mLeicaSerialNumber, QStringLiteral("4711815"));
    DngContents bare;
    // Everything checked below is missing from this file, so the fields can only hold their start
    // values or something left over from the first record.
    bare.withMakerNote = false;
    bare.iso.reset();
    bare.make.reset();
    const auto second = processDng(bare);
    QCOMPARE(second->record().mLeicaSerialNumber, QString());
    QCOMPARE(second->record().mExifISO, quint16(0));
    QCOMPARE(second->record().mExifMake, QStringLiteral("n.a."));
    QCOMPARE(second->record().mSubDirPos3100, 0u);
    QCOMPARE(second->record().mLeicaLensType, 0);
}

void TestReader::readsOnlyWherePointersLead_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("mostBytes");
    DngContents dng;
    // A preview of 16 × 12 takes 576 bytes, which leaves the metadata within the first block when
    // no raw strip lies between.
    dng.preview = defaultPreview(16, 12);
    // A camera file's metadata lies in its first kilobytes: one small block is read.
    QTest::newRow("all in front") << buildDng(dng) + QByteArray(1 << 20, '\0') << qint64(8192);
    // The EXIF directory and the maker note behind a megabyte of raw data: a block there.
    dng.rawStripBytes = 1 << 20;
    // The limit is three blocks, 24576 bytes, for a file of more than a megabyte, so the raw strip
    // cannot have been read through.
    QTest::newRow("EXIF and maker note behind the raw strip") << buildDng(dng) << qint64(3 * 8192);
}

// Without the preview's strip, only the blocks that hold what the walk's pointers lead to are
// read, so that a cold file costs little more than its metadata.
void TestReader::readsOnlyWherePointersLead()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, mostBytes);
    const QString path = writeFile(mDir.path(), QStringLiteral("front.dng"), bytes);
    VexamoRecord record(path);
    // processFile() gets no place to put the strip here, so the count holds just what the walk
    // itself read.
    QVERIFY(record.processFile());
    QCOMPARE(record.mLeicaSerialNumber, QStringLiteral("4711815"));
    // An upper limit and not an exact count, so reading less still passes. The message gives the
    // number of bytes read.
    QVERIFY2(record.bytesRead() <= mostBytes, qPrintable(QString::number(record.bytesRead())));
}

void TestReader::directReadsAskOnceAroundHeldBlocks_data()
{
    // The last column is the number of reads expected of the source, which depends on where the
    // held block lies in the range asked for.
    QTest::addColumn<qint64>("held"); // a block the walk holds, -1 for none
    QTest::addColumn<qint64>("position");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<int>("reads");
    // The cameras' preview strip: 320 × 240 × 3 bytes behind IFD0.
    QTest::newRow("a strip over many blocks") << qint64(-1) << qint64(254) << qint64(230400) << 1;
    // Block 0 covers bytes 0 to 8191 and so answers the start of the range from 254 on. One read
    // fetches the rest.
    QTest::newRow("from inside a held block") << qint64(0) << qint64(254) << qint64(230400) << 1;
    // Block 10 covers bytes 81920 to 90111, in the middle of the range. It splits the reading in
    // two, one read before it and one after it.
    QTest::newRow("around a held block") << qint64(10) << qint64(254) << qint64(230400) << 2;
    // Only 1000 of the 230400 bytes asked for exist. The short result must not cause a second
    // read.
    QTest::newRow("past the source's end") << qint64(-1) << qint64(299000) << qint64(230400) << 1;
}

// A strip is one request to a slow card, not one a block, and the blocks the walk holds are
// not asked for again.
void TestReader::directReadsAskOnceAroundHeldBlocks()
{
    QFETCH(qint64, held);
    QFETCH(qint64, position);
    QFETCH(qint64, length);
    QFETCH(int, reads);
    constexpr qint64 kBlock = 8192;
    QByteArray bytes(300000, Qt::Uninitialized);
    // The term i / 251 makes the blocks differ. With i * 7 alone the pattern would repeat every
    // 256 bytes and a block taken from the wrong place would go unnoticed; as it is, byte 0 is 0
    // and byte 8192 is 32.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 + i / 251);
    CountingBuffer source(&bytes);
    // Without Unbuffered, QIODevice would read ahead into a buffer of its own and the count would
    // no longer be that of the requests.
    QVERIFY(source.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    BlockCacheDevice device(&source);
    if (held >= 0) {
        char byte;
        // Asking for a single byte is enough to have the whole block held.
        QCOMPARE(device.readCached(held * kBlock, &byte, 1), 1);
    }
    // The read that fetched the held block must not count.
    source.reads = 0;
    QByteArray got(length, '\0');
    // What the source still has from this position on: 300000 - 299000 = 1000 in the last row, the
    // full length in the others.
    const qint64 inSource = qMin(length, bytes.size() - position);
    QCOMPARE(device.readDirect(position, got.data(), length), inSource);
    QCOMPARE(got.left(inSource), bytes.mid(position, inSource));
    QCOMPARE(source.reads, reads);
}

void TestReader::recordFromMemoryReadsLikeTheFile()
{
    DngContents dng;
    dng.byteOrder = BE;
    const QByteArray bytes = buildDng(dng);
    const auto fromFile = process(bytes);
    TVexamoFile fromMemory(QStringLiteral("memory.dng"), bytes);
    QVERIFY(fromMemory.processFile());
    QCOMPARE(fromMemory.record().fileName(), QStringLiteral("memory.dng"));
    QCOMPARE(fromMemory.record().mLeicaSerialNumber, fromFile->record().mLeicaSerialNumber);
    QCOMPARE(fromMemory.record().mExifImageUniqueID, fromFile->record().mExifImageUniqueID);
    QCOMPARE(fromMemory.previewImage(), fromFile->previewImage());
    // Bytes from memory are counted just as bytes from a file, so both readings must have asked
    // for the same amount.
    QCOMPARE(fromMemory.record().bytesRead(), fromFile->record().bytesRead());
}

// The file, its preview and its distribution are values: read on a worker thread they are
// what the main thread reads. The test runs without a GUI application, so a pixmap or any
// other object of the GUI thread made on the way makes Qt warn, which fails it.
void TestReader::fileIsReadOnAnyThread()
{
    // The pattern matches any message, so whatever warning Qt gives during this test fails it.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    const QByteArray bytes = buildDng(DngContents());
    TVexamoFile here(QStringLiteral("here.dng"), bytes);
    QVERIFY(here.processFile());
    TVexamoFile there(QStringLiteral("there.dng"), bytes);
    bool accepted = false;
    std::thread worker([&] { accepted = there.processFile(); });
    // The worker writes accepted and the record, and this thread looks at them only after join(),
    // which puts the two in order. Without it there would be a data race.
    worker.join();
    QVERIFY(accepted);
    QCOMPARE(there.previewImage(), here.previewImage());
    QVERIFY(there.distribution() == here.distribution());
    QCOMPARE(there.distribution().scaleMax(), here.distribution().scaleMax());
}

// ---------------------------------------------------------------------------------------------
// Quirks of the directory decoding

void TestReader::valuesAreReadInFixedForms_data()
{
    QTest::addColumn<QDataStream::ByteOrder>("order");
    QTest::addColumn<TiffEntry>("entry");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("iso");
    // The entry is added to IFD0 after the builder's own, so it decides the field.
    QTest::newRow("II ISO as LONG of count 5") << LE << TiffEntry{0x8827, Tiff::Long, 5, 0x000000A0} << 320 << 160;
    // The field holds 40 01 00 00. Read as 32 bits in little-endian order that is 320, so the
    // SHORT type makes no difference here.
    QTest::newRow("II width as SHORT") << LE << TiffEntry{0x0100, Tiff::Short, 1, 0x00000140} << 320 << 160;
    // In a big-endian file the SHORT 320 stands in the first two bytes: 01 40 00 00.
    QTest::newRow("MM width as SHORT") << BE << TiffEntry{0x0100, Tiff::Short, 1, 0x01400000} << 0x01400000 << 160;
    // The ISO is read from the first two bytes of the field whatever the type says: 01 90 00 00
    // gives 0x0190 = 400.
    QTest::newRow("MM ISO as SHORT") << BE << TiffEntry{0x8827, Tiff::Short, 1, 0x01900000} << 320 << 400;
    // As a LONG, 400 stands as 00 00 01 90 in a big-endian file. The first two bytes are zero, and
    // so is the ISO.
    QTest::newRow("MM ISO in the last two bytes") << BE << TiffEntry{0x8827, Tiff::Long, 1, 400} << 320 << 0;
}

void TestReader::valuesAreReadInFixedForms()
{
    QFETCH(QDataStream::ByteOrder, order);
    QFETCH(TiffEntry, entry);
    QFETCH(int, width);
    QFETCH(int, iso);
    DngContents dng;
    dng.byteOrder = order;
    dng.extraIfd0Entries = {entry};
    const auto r = processDng(dng);
    QCOMPARE(r->record().mExifImageWidth, width);
    QCOMPARE(r->record().mExifISO, quint16(iso));
    // A width beyond the preview bound gives an empty preview, which still counts as one.
    QVERIFY(r->hasPreviewImage());
    // Only the row with a width of 0x01400000 = 20971520 goes beyond the bound; the others keep
    // 320.
    QCOMPARE(r->previewImage().isNull(), width > ReaderLimits::kMaxPreviewSide);
    // The reading core gives the size the pixmap has, without making it.
    QCOMPARE(r->record().previewSize(), r->previewImage().size());
}

void TestReader::exifLinkIsNeverFollowed()
{
    // The EXIF directory links to a directory holding ISO 999 and a new model.
    DngContents dng;
    QByteArray file = buildDng(dng);
    TiffBuffer buffer(LE);
    buffer.bytes() = file;
    // Both the text and the directory are appended behind the finished file, so none of the
    // positions already stored in it move.
    const quint32 model = buffer.appendText("M Monochrom");
    // The count 12 is the 11 letters of the name and the zero byte.
    const quint32 next = buffer.appendDirectory({{0x8827, Tiff::Short, 1, 999}, {0x0110, Tiff::Ascii, 12, model}});
    const quint32 exif = number32At(buffer.bytes(), LE, valueFieldPosition(buffer.bytes(), LE, 8, 0x8769));
    // The link stands behind the directory's 2-byte count and its 12-byte entries. The builder's
    // own link there is overwritten.
    buffer.put32(exif + 2 + 12 * number16At(buffer.bytes(), LE, exif), next);

    const auto r = process(buffer.bytes());
    QCOMPARE(r->record().mExifISO, quint16(160));
    QCOMPARE(r->record().mExifModel, QStringLiteral("M9 Digital Camera"));
    QCOMPARE(r->record().mNextIFDOffset, 0u); // IFD0's own link
}

void TestReader::laterEntriesOverwriteEarlierOnes()
{
    // IFD0 entries after its ExifOffset entry overwrite the EXIF directory's values.
    DngContents dng;
    // The ISO is set three times in the order of the walk: 160 by the builder's EXIF entry, 1600
    // by the extra one after it, and 800 when the walk is back in IFD0. The last one stays.
    dng.extraIfd0Entries = {{0x8827, Tiff::Short, 1, 800}, {0x9207, Tiff::Short, 1, 5}};
    dng.extraExifEntries = {{0x8827, Tiff::Short, 1, 1600}};
    const auto r = processDng(dng);
    QCOMPARE(r->record().mExifISO, quint16(800));
    QCOMPARE(r->record().mExifMeteringMode, quint16(5));
}

void TestReader::texts_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<bool>("atEnd"); // stored as the last bytes of the file, without zero byte
    QTest::addColumn<QString>("make");
    QTest::newRow("15 letters") << QByteArray("Leica Camera AG") << false << QStringLiteral("Leica Camera AG");
    // Each byte becomes one character of the same code, including 0x80, which would not be valid
    // UTF-8 here.
    QTest::newRow("Latin-1") << QByteArray("Caf\xE9\x80\xFF") << false << QString::fromLatin1("Caf\xE9\x80\xFF");
    QTest::newRow("empty") << QByteArray() << false << QString();
    // With no zero byte behind it, the text is ended by the end of the file.
    QTest::newRow("no zero byte before the end")
        << QByteArray("Leica Camera AG and more") << true << QStringLiteral("Leica Camera AG and more");
    // A text longer than 255 characters must come back whole, and in the next row also when it
    // runs up to the end of the file.
    QTest::newRow("300 letters") << QByteArray(300, 'x') << false << QString(300, QLatin1Char('x'));
    QTest::newRow("300 letters to the end") << QByteArray(300, 'x') << true << QString(300, QLatin1Char('x'));
}

void TestReader::texts()
{
    QFETCH(QByteArray, stored);
    QFETCH(bool, atEnd);
    QFETCH(QString, make);
    DngContents dng;
    dng.make.reset();
    QByteArray file = buildDng(dng);
    TiffBuffer buffer(LE);
    buffer.bytes() = file;
    // appendText() adds the closing zero byte and append() does not, which makes the two forms the
    // atEnd column asks for.
    const quint32 text = atEnd ? buffer.append(stored) : buffer.appendText(stored);
    // The Make entry goes into the reserved room of IFD0: rewrite the directory with it.
    QList<TiffEntry> entries;
    const int count = number16At(file, LE, 8);
    for (int i = 0; i < count; ++i) {
        // IFD0 is at 8 and its entries begin behind the 2-byte count, at 10. Within an entry the
        // tag comes first and the value field is at + 8.
        const quint32 e = 10 + 12 * i;
        // The four bytes of the value field are carried over as they are. Type and count become
        // LONG and 1 for every entry, which is harmless because the reader goes by the tag.
        entries << TiffEntry{number16At(file, LE, e), Tiff::Long, 1, number32At(file, LE, e + 8)};
    }
    entries << TiffEntry{0x010F, Tiff::Ascii, quint32(stored.size() + 1), text};
    buffer.writeDirectory(8, entries);

    const auto r = process(buffer.bytes());
    QCOMPARE(r->record().mExifMake, make);
}

void TestReader::readsPastTheEndGiveZero()
{
    // Values and texts whose positions lie beyond the file read as zeros, and the walk goes
    // on with the next entry.
    DngContents dng;
    dng.make.reset();
    // Eight bytes from 0xFFFFFFF0 on lie far behind the end of this file, so numerator and
    // denominator both come out as zero.
    dng.extraExifEntries = {{0x829A, Tiff::Rational, 1, 0xFFFFFFF0u},
                            {0xA420, Tiff::Ascii, 33, 0xFFFFFFFCu}, // + 8 lies beyond 4 GB
                            {0x010F, Tiff::Ascii, 16, 0x7FFFFFFFu},
                            {0x8822, Tiff::Short, 1, 7}};
    const auto r = processDng(dng);
    // The zeros replace the builder's 1/250: an entry that cannot be read still sets its field.
    QCOMPARE(r->record().mExifExposureTimeNum, 0u);
    QCOMPARE(r->record().mExifExposureTimeDen, 0u);
    QCOMPARE(r->record().mExifImageUniqueID, QString());
    QCOMPARE(r->record().mExifMake, QString());
    // This entry comes after the three unreadable ones, so its value shows that the walk did not
    // stop at them.
    QCOMPARE(r->record().mExifExposureProgram, quint16(7));
    QCOMPARE(r->record().mLeicaSerialNumber, QStringLiteral("4711815")); // the maker note before them
}

void TestReader::makerNoteOffsetsCountFromItsFirstByte()
{
    // Entries (0x3100, 32) and (0x3400, 32 + 18): only those two sub-directories are walked.
    MakerNote m(LE);
    // The room is reserved first and filled in last, because the entries need the offsets of
    // sub-directories that are appended only after it.
    const quint32 directory = m.note.reserveDirectory(3);
    QCOMPARE(directory, 8u);
    const quint32 serial = m.note.appendText("1234567");
    const quint32 identity = m.note.appendDirectory({{0x3103, Tiff::Ascii, 8, serial}});
    // The offsets returned here count from the note's first byte, as its entries require, since
    // the note is a buffer of its own until the builder places it.
    const quint32 shot = m.note.appendDirectory({{0x3402, Tiff::SLong, 1, quint32(-5)}});
    m.note.writeDirectory(directory,
                          {{0x3100, Tiff::Undefined, 1, identity},
                           {0x3401, Tiff::Undefined, 1, shot}, // not a sub-directory tag
                           {0x3400, Tiff::Undefined, 1, shot}});
    DngContents dng;
    dng.makerNote = m.note.bytes();
    const auto r = processDng(dng);
    // The record keeps positions in the file: the note's own position plus the offset stored in
    // its entry.
    QCOMPARE(r->record().mSubDirPos3100, r->record().mMakerNoteOffset + identity);
    QCOMPARE(r->record().mSubDirPos3400, r->record().mMakerNoteOffset + shot);
    QCOMPARE(r->record().mSubDirPos3000, 0u);
    QCOMPARE(r->record().mSubDirPos3900, 0u);
    QCOMPARE(r->record().mLeicaSerialNumber, QStringLiteral("1234567"));
    // The value field holds 0xFFFFFFFB, which has to be read as a signed number.
    QCOMPARE(r->record().mLeicaCameraTemperature, -5);

    MakerNote empty(LE);
    // A directory with a count of zero, placed right behind the header. It names nothing, so no
    // position is set.
    empty.note.appendDirectory({});
    dng.makerNote = empty.note.bytes();
    const auto bare = processDng(dng);
    QCOMPARE(bare->record().mSubDirPos3000 | bare->record().mSubDirPos3100 | bare->record().mSubDirPos3400
                 | bare->record().mSubDirPos3900,
             0u);
}

void TestReader::subDirectoriesAreWalkedInFixedOrder()
{
    // The maker note lists 0x3900 first; the same tag in the 0x3000 and 0x3400
    // sub-directories takes the 0x3400 value, and 0x3900's value is the last of all.
    for (const auto order : {LE, BE}) {
        MakerNote m(order);
        const quint32 directory = m.note.reserveDirectory(3);
        const quint32 d3900 = m.note.appendDirectory({{0x3405, Tiff::Long, 1, 9}});
        // The fixed order is 0x3000, 0x3400, 0x3900, whatever the order of the entries. The
        // temperature becomes 30 and then 34, the lens type 4 and then 9.
        const quint32 d3400 = m.note.appendDirectory({{0x3402, Tiff::SLong, 1, 34}, {0x3405, Tiff::Long, 1, 4}});
        const quint32 d3000 = m.note.appendDirectory({{0x3402, Tiff::SLong, 1, 30}});
        m.note.writeDirectory(directory,
                              {{0x3900, Tiff::Undefined, 1, d3900},
                               {0x3400, Tiff::Undefined, 1, d3400},
                               {0x3000, Tiff::Undefined, 1, d3000}});
        DngContents dng;
        dng.byteOrder = order;
        dng.makerNote = m.note.bytes();
        const auto r = processDng(dng);
        QCOMPARE(r->record().mLeicaCameraTemperature, 34);
        QCOMPARE(r->record().mLeicaLensType, 9);
    }
}

void TestReader::subDirectoryValues_data()
{
    QTest::addColumn<QDataStream::ByteOrder>("order");
    QTest::addColumn<TiffEntry>("entry");
    QTest::addColumn<QString>("field");
    QTest::addColumn<double>("value");
    QTest::newRow("temperature 35") << LE << TiffEntry{0x3402, Tiff::SLong, 1, 35} << "temperature" << 35.0;
    // The same bytes as for a LONG 35 in a little-endian file, so the SHORT type does not show.
    QTest::newRow("II SHORT 23 00 00 00") << LE << TiffEntry{0x3402, Tiff::Short, 1, 0x23} << "temperature" << 35.0;
    QTest::newRow("MM SHORT 23 00 00 00")
        << BE << TiffEntry{0x3402, Tiff::Short, 1, 0x23000000} << "temperature" << double(0x23000000);
    // The light value is stored as a signed number in steps of 1/100000: -250000 gives -2.5, and
    // 810000 in the next row gives 8.1.
    QTest::newRow("LV -250000") << LE << TiffEntry{0x3407, Tiff::SLong, 1, quint32(-250000)} << "lv" << -2.5;
    QTest::newRow("MM LV 810000") << BE << TiffEntry{0x3407, Tiff::SLong, 1, 810000} << "lv" << 8.1;
    QTest::newRow("brightness 0") << LE << TiffEntry{0x3408, Tiff::SLong, 1, 0} << "brightness" << 0.0;
    // The lens type is signed, so a field with all bits set reads as -1, the value that the text
    // tests also use.
    QTest::newRow("lens -1") << BE << TiffEntry{0x3405, Tiff::SLong, 1, 0xFFFFFFFFu} << "lens" << -1.0;
}

void TestReader::subDirectoryValues()
{
    QFETCH(QDataStream::ByteOrder, order);
    QFETCH(TiffEntry, entry);
    QFETCH(QString, field);
    QFETCH(double, value);
    MakerNote m(order);
    const quint32 directory = m.note.reserveDirectory(1);
    // A rational takes eight bytes and does not fit the value field, so it stands outside the
    // directory and the entry holds its offset.
    const quint32 fNumber = m.note.appendRational(28, 10);
    // The rational entry comes first: the walk returns to the entry after it.
    const quint32 shot = m.note.appendDirectory({{0x3406, Tiff::Rational, 1, fNumber}, entry});
    // The note has this one sub-directory and nothing else, so all Leica values in the record come
    // from the two entries above.
    m.note.writeDirectory(directory, {{0x3400, Tiff::Undefined, 1, shot}});
    DngContents dng;
    dng.byteOrder = order;
    dng.makerNote = m.note.bytes();
    const auto r = processDng(dng);

    QCOMPARE(r->record().mLeicaApproximateFNumberNum, 28u);
    QCOMPARE(r->record().mLeicaApproximateFNumberDen, 10u);
    // Brings the fields to one type for the comparison. A name that is none of the first three
    // selects the lens type.
    const double actual = field == "temperature" ? r->record().mLeicaCameraTemperature
        : field == "lv"                          ? r->record().mLeicaMeasuredLV
        : field == "brightness"                  ? r->record().mLeicaExternalSensorBrightnessValue
                                                 : r->record().mLeicaLensType;
    QCOMPARE(actual, value);
    // Nothing else was in the maker note.
    QCOMPARE(r->record().mLeicaSerialNumber, QString());
    QCOMPARE(r->record().mLeicaFirmwareVersion, QString());
}

// ---------------------------------------------------------------------------------------------
// Exactly the literal walk, wherever it ends

void TestReader::readsLikeTheLiteralWalk_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    for (const auto order : {LE, BE}) {
        // Names the row after the byte order and the case, since each case below is added once for
        // II and once for MM.
        const auto row
            = [order](const char *name) -> QTestData & { return QTest::addRow("%s %s", orderName(order), name); };
        {
            DngContents dng;
            // The ID is 302 characters long and its number stands in the last two, so a reader
            // that cut the text short would give 0 instead of 26.
            dng.imageUniqueID = QByteArray(300, '0') + "1A";
            row("ImageUniqueID of 300 zeros and 1A") << buildDng(dng) << "shutter"
                                                     << "26";
        }
        {
            DngContents dng;
            dng.make = QByteArray(300, 'L');
            row("Make of 300 letters") << buildDng(dng) << "mExifMake" << QString(300, QLatin1Char('L'));
        }
        { // IFD1 sets orientation 3 and then points at IFD0's EXIF directory, which sets 6.
            DngContents dng;
            // The zero only holds a place. The value is set below, once the buffer exists that can
            // place a SHORT for its byte order.
            dng.extraExifEntries = {{0x0112, Tiff::Short, 1, 0}};
            EditableDng d(order, dng);
            d.setValue(d.exif, 0x0112, 0, d.file.shortInValueField(6));
            const quint32 ifd1 = d.file.appendDirectory(
                {{0x0112, Tiff::Short, 1, d.file.shortInValueField(3)}, {0x8769, Tiff::Long, 1, d.exif}});
            // IFD0's link now leads to IFD1. The walk sets 6 in the EXIF directory, 3 in IFD1, and
            // 6 again when IFD1 enters the EXIF directory. Skipping it as already visited would
            // leave 3.
            d.file.put32(d.linkPosition(8), ifd1);
            row("IFD0 and IFD1 share an EXIF directory") << d.file.bytes() << "mExifOrientation"
                                                         << "6";
        }
        { // MakerNotes entries A, B, A: the sub-directories are A's.
            DngContents dng;
            // Two more entries with the maker note's tag follow the builder's own. They are
            // entries 1 and 2 of that tag, entry 0 being A.
            dng.extraExifEntries = {{0x927C, Tiff::Undefined, 1, 0}, {0x927C, Tiff::Undefined, 1, 0}};
            EditableDng d(order, dng);
            const quint32 a = d.valueAt(d.exif, 0x927C);
            MakerNote other(order);
            const quint32 directory = other.note.reserveDirectory(1);
            const quint32 shot = other.note.appendDirectory({{0x3402, Tiff::SLong, 1, 99}});
            other.note.writeDirectory(directory, {{0x3400, Tiff::Undefined, 1, shot}});
            // B is a complete second note with temperature 99. Its offsets count from its own
            // first byte, so it can be appended anywhere without changing them.
            const quint32 b = d.file.append(other.note.bytes());
            d.setValue(d.exif, 0x927C, 1, b);
            // The last entry leads back to A, so A's 21 has to replace B's 99. A reader that
            // ignores a note it has seen before would end with 99.
            d.setValue(d.exif, 0x927C, 2, a);
            row("MakerNotes A, B, A") << d.file.bytes() << "mLeicaCameraTemperature"
                                      << "21";
        }
        { // IFD0 enters the EXIF directory A and then B; A enters B, B enters A. Walked again
          // inside B, A does not enter B, which is being walked: A's orientation 5 is last.
            DngContents dng;
            dng.extraIfd0Entries = {{0x8769, Tiff::Long, 1, 0}};
            dng.extraExifEntries = {{0x0112, Tiff::Short, 1, 0}, {0x8769, Tiff::Long, 1, 0}};
            EditableDng d(order, dng);
            d.setValue(d.exif, 0x0112, 0, d.file.shortInValueField(5));
            const quint32 b = d.file.appendDirectory(
                {{0x0112, Tiff::Short, 1, d.file.shortInValueField(2)}, {0x8769, Tiff::Long, 1, d.exif}});
            // This is IFD0's second 0x8769 entry; the first still leads to A. A sets 5 and B sets
            // 2, then B is entered again from IFD0, sets 2, and enters A, which sets 5.
            d.setValue(8, 0x8769, 1, b);
            d.setValue(d.exif, 0x8769, 0, b);
            row("EXIF directories entering each other") << d.file.bytes() << "mExifOrientation"
                                                        << "5";
        }
        { // 301 directories chained after IFD0; the last one holds ISO 999.
            EditableDng d(order);
            // The chain is made from its end, because each directory needs the position of the
            // next one when it is written. 300 more follow this one in the loop.
            quint32 next = d.file.appendDirectory({{0x8827, Tiff::Short, 1, d.file.shortInValueField(999)}});
            for (int i = 1; i < 301; ++i)
                next = d.file.appendDirectory({{0x9999, Tiff::Long, 1, quint32(i)}}, next);
            d.file.put32(d.linkPosition(8), next);
            row("chain of 301 directories") << d.file.bytes() << "mExifISO"
                                            << "999";
        }
        { // More directories than the reader keeps walks of, then one entering the EXIF directory
          // E twice: beyond the kept walks E is walked again as written.
            EditableDng d(order);
            const quint32 e = d.file.appendDirectory({{0x8827, Tiff::Short, 1, d.file.shortInValueField(999)}});
            // E sets 999, the middle entry sets 5, and E has to set 999 again. Leaving out the
            // second walk of E would end with 5.
            quint32 next = d.file.appendDirectory({{0x8769, Tiff::Long, 1, e},
                                                   {0x8827, Tiff::Short, 1, d.file.shortInValueField(5)},
                                                   {0x8769, Tiff::Long, 1, e}});
            // With the directory above these make kMaxRecordedWalks + 10 in the chain, so the
            // record of walks is full before the walk reaches the last one.
            for (int i = 1; i < ReaderLimits::kMaxRecordedWalks + 10; ++i)
                next = d.file.appendDirectory({{0x9999, Tiff::Long, 1, quint32(i)}}, next);
            d.file.put32(d.linkPosition(8), next);
            row("more directories than walks kept") << d.file.bytes() << "mExifISO"
                                                    << "999";
        }
        // Directories chained after IFD0, each setting ISO to its number and entering one shared
        // EXIF directory E, which enters F before its last entry sets ISO 160. E's entries are
        // as many as the walks of E again would take from the budget for overlapping directories.
        for (const int directories : {8, 340, 20000}) {
            EditableDng d(order);
            const quint32 f = d.file.appendDirectory({{0x9999, Tiff::Long, 1, 0}});
            // The count is rounded up, so that directories - 1 repeated walks of E exceed the
            // budget: with 8 directories, 7 times (budget / 7 + 1) is more than the budget.
            QList<TiffEntry> entries(ReaderLimits::kMaxOverlappingEntries / (directories - 1) + 1,
                                     {0x9999, Tiff::Long, 1, 0});
            // F is entered before E's last entry, so a walk of E that stopped at F or ran out of
            // budget would leave the ISO of the directory that entered it.
            entries << TiffEntry{0x8769, Tiff::Long, 1, f}
                    << TiffEntry{0x8827, Tiff::Short, 1, d.file.shortInValueField(160)};
            const quint32 e = d.file.appendDirectory(entries);
            quint32 next = 0;
            // Counting down while building from the end gives the first directory of the chain
            // number 1 and the last one the highest.
            for (int i = directories; i > 0; --i) {
                next = d.file.appendDirectory(
                    {{0x8827, Tiff::Short, 1, d.file.shortInValueField(quint16(i))}, {0x8769, Tiff::Long, 1, e}}, next);
            }
            d.file.put32(d.linkPosition(8), next);
            const QByteArray name = QByteArray::number(directories) + " directories entering one that enters another";
            row(name.constData()) << d.file.bytes() << "mExifISO"
                                  << "160";
        }
        { // IFD0 and the EXIF directory of 65535 entries each still leave the maker note read.
            DngContents dng;
            // A plain file shows how many entries the builder itself writes, and the extra ones
            // fill both directories up to 65535, the most that a 16-bit count can hold.
            const EditableDng plain(order, dng);
            const int ifd0 = number16At(plain.file.bytes(), order, 8);
            const int exif = number16At(plain.file.bytes(), order, plain.exif);
            dng.extraIfd0Entries = QList<TiffEntry>(65535 - ifd0, {0x9999, Tiff::Long, 1, 0});
            dng.extraExifEntries = QList<TiffEntry>(65535 - exif, {0x9998, Tiff::Long, 1, 0});
            row("65535-entry IFD0 and EXIF directory") << buildDng(dng) << "mLeicaSerialNumber"
                                                       << "4711815";
        }
    }
}

// The cases where a guard of the reader once changed the reading of a file whose walk ends:
// now every value is the literal reading's.
void TestReader::readsLikeTheLiteralWalk()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, field);
    QFETCH(QString, value);
    VexamoRecord record(QStringLiteral("case.dng"), bytes);
    QVERIFY(record.processFile());
    const QMap<QString, QString> values = describeRecord(record);
    // The shutter number is a text derived from the ID, so it is asked of the record; the other
    // rows name a field of the description.
    QCOMPARE(field == "shutter" ? record.leicaImageUniqueIDAsString() : values.value(field), value);
    // An empty text means that no value differs. This covers all described fields, not just the
    // one the row names.
    QCOMPARE(firstDifference(values, readLiterally(bytes)), QString());
}

void TestReader::cutFilesReadLikeTheLiteralWalk_data()
{
    QTest::addColumn<QDataStream::ByteOrder>("order");
    QTest::newRow("II") << LE;
    QTest::newRow("MM") << BE;
}

// A camera file cut at every length in its directories, texts and maker note, and at a
// stride through its strip, reads as the literal walk reads the cut file.
void TestReader::cutFilesReadLikeTheLiteralWalk()
{
    QFETCH(QDataStream::ByteOrder, order);
    const EditableDng d(order);
    const QByteArray whole = d.file.bytes();
    // The entries 0x0111 and 0x0117 of IFD0 give the strip's position and its length in bytes.
    const qsizetype stripStart = d.valueAt(8, 0x0111);
    const qsizetype stripEnd = stripStart + d.valueAt(8, 0x0117);
    QList<qsizetype> lengths;
    for (qsizetype length = 0; length <= whole.size(); ++length) {
        // Every length is tried up to 16 bytes into the strip and again from 16 bytes before its
        // end. In between every 997th has to do, about 230 cuts instead of 230400.
        if (length <= stripStart + 16 || length >= stripEnd - 16 || (length - stripStart) % 997 == 0)
            lengths << length;
    }
    for (const qsizetype length : lengths) {
        const QByteArray cut = whole.left(length);
        VexamoRecord record(QStringLiteral("cut.dng"), cut);
        QByteArray strip;
        // The reader tells the strip's length and gets back where to write it. The array has to be
        // resized first, since data() is valid only for its present size, and it stays empty if
        // the reader does not ask.
        record.processFile([&](qint64 stripLength) {
            strip.resize(stripLength);
            return strip.data();
        });
        const QString difference = firstDifference(describeRecord(record), readLiterally(cut));
        QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("cut at %1 bytes: %2").arg(length).arg(difference)));
        // How much of the strip the cut has left: none if the cut lies before it, 100 bytes if it
        // lies 100 bytes into it, and no more than the whole.
        const qsizetype stripInFile
            = record.hasPreview() ? qBound<qsizetype>(0, length - stripStart, stripEnd - stripStart) : 0;
        QCOMPARE(record.previewStripLength(), stripInFile);
        // The bytes delivered must be the strip's own and in their place, not merely the right
        // number of them.
        QCOMPARE(strip, whole.mid(stripStart, stripInFile));
    }
}

// Small camera files with a few random bits flipped (fixed seed, so that a failure repeats)
// make directories overlap, links loop and counts run past the end: still the literal values.
void TestReader::damagedFilesReadLikeTheLiteralWalk()
{
    QFETCH(QDataStream::ByteOrder, order);
    DngContents dng;
    // The small preview keeps the file short, so that more of the flipped bits fall into
    // directories and texts and fewer into pixels.
    dng.preview = defaultPreview(16, 12);
    const QByteArray whole = EditableDng(order, dng).file.bytes();
    QRandomGenerator random(order == LE ? 11 : 12);
    for (int round = 0; round < 2000; ++round) {
        QByteArray damaged = whole;
        // Between one and eight flips, each of one bit in one byte. A bit drawn twice is restored.
        for (int flips = 1 + random.bounded(8); flips > 0; --flips)
            damaged[random.bounded(int(damaged.size()))] ^= char(1 << random.bounded(8));
        VexamoRecord record(QStringLiteral("damaged.dng"), damaged);
        // The result is not checked, because a damaged file may rightly be rejected. What counts
        // is that the fields agree all the same.
        record.processFile();
        const QString difference = firstDifference(describeRecord(record), readLiterally(damaged));
        QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("round %1: %2").arg(round).arg(difference)));
    }
}

// Directories that enter each other, link in loops and lead to two maker notes, made at
// random (fixed seed): the walks replayed give what the literal walk gives.
void TestReader::directoryGraphsReadLikeTheLiteralWalk()
{
    QFETCH(QDataStream::ByteOrder, order);
    QRandomGenerator random(order == LE ? 21 : 22);
    constexpr int kDirectories = 8;
    constexpr int kMaxEntries = 5;
    for (int round = 0; round < 1000; ++round) {
        TiffBuffer file(order);
        // The position of the first directory is not known yet; it is filled in at byte 4 once the
        // directories are written.
        file.writeHeader(0);
        QList<quint32> directories;
        // All directories get their room before any is filled, so that an entry can lead to a
        // later one or to its own directory.
        for (int i = 0; i < kDirectories; ++i)
            directories << file.reserveDirectory(kMaxEntries);
        // The second name ends in a blank and is no accepted model, so some graphs end as a
        // camera's file and others do not.
        const QList<quint32> models = {file.appendText("M9 Digital Camera"), file.appendText("M Monochrom ")};
        QList<quint32> makerNotes;
        // The two notes differ in their temperature, which shows which of them was read last.
        for (const quint32 temperature : {5, 7}) {
            const quint32 note = file.append(QByteArray("LEICA0\x03\0", 8));
            const quint32 noteDirectory = file.reserveDirectory(1);
            const quint32 shot = file.appendDirectory({{0x3402, Tiff::SLong, 1, temperature}});
            // The sub-directory was appended to the whole file, so the note's position is taken
            // off to get the offset that the note's entries need.
            file.writeDirectory(noteDirectory, {{0x3400, Tiff::Undefined, 1, shot - note}});
            makerNotes << note;
        }
        const auto any
            = [&](const QList<quint32> &positions) { return positions[random.bounded(int(positions.size()))]; };
        for (const quint32 directory : directories) {
            QList<TiffEntry> entries;
            // Between no entry and five, the number the directories have room for. A higher number
            // here needs a higher kMaxEntries as well.
            for (int e = random.bounded(kMaxEntries + 1); e > 0; --e) {
                switch (random.bounded(5)) {
                case 0: entries.append({0x8769, Tiff::Long, 1, any(directories)}); break;
                case 1:
                    entries.append({0x0112, Tiff::Short, 1, file.shortInValueField(quint16(random.bounded(100)))});
                    break;
                case 2: entries.append({0x0110, Tiff::Ascii, 1, any(models)}); break;
                case 3: entries.append({0x927C, Tiff::Undefined, 1, any(makerNotes)}); break;
                default: entries.append({0x0100, Tiff::Long, 1, random.bounded(100u)}); break;
                }
            }
            // One directory in three ends its chain. The others link to any of the eight,
            // themselves included, so loops are common.
            file.writeDirectory(directory, entries, random.bounded(3) == 0 ? 0 : any(directories));
        }
        file.put32(4, any(directories));
        VexamoRecord record(QStringLiteral("graph.dng"), file.bytes());
        record.processFile();
        const QString difference = firstDifference(describeRecord(record), readLiterally(file.bytes()));
        QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("round %1: %2").arg(round).arg(difference)));
    }
}

// A name that is not valid in the locale's encoding opens by its own bytes; the reason a file
// cannot be read comes from the open itself.
void TestReader::nativePathsAreOpenedAsGiven()
{
    // The path is put together from bytes, because a QString could not carry the single byte 0xE9
    // through a UTF-8 locale.
    const NativeFile file(QFile::encodeName(mDir.path()) + "/Caf\xE9.DNG", buildDng());
    QVERIFY(file.written());
    const QByteArray &path = file.path();

    // The name to show is given separately, with U+FFFD where the byte cannot be decoded. It plays
    // no part in opening the file.
    VexamoRecord record(VexamoRecord::NativePath{path}, QStringLiteral("Caf\uFFFD.DNG"));
    QCOMPARE(record.openError(), QString());
    QVERIFY(record.processFile());
    QCOMPARE(record.fileName(), QStringLiteral("Caf\uFFFD.DNG"));
    QCOMPARE(record.mLeicaSerialNumber, QStringLiteral("4711815"));

    VexamoRecord missing(VexamoRecord::NativePath{path + "x"}, QStringLiteral("missing.DNG"));
    // The text is the system's own message for a missing file, so it is not one that the reader
    // words itself.
    QCOMPARE(missing.openError(), QStringLiteral("No such file or directory"));
    QVERIFY(!missing.processFile());
}

// ---------------------------------------------------------------------------------------------
// The names a folder search and the viewer's stepping take

void TestReader::dngFileNames_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("dng");
    QTest::newRow("camera's name") << QByteArray("L1000900.DNG") << true;
    QTest::newRow("any letter case") << QByteArray("a.dNg") << true;
    QTest::newRow("one byte before the suffix") << QByteArray("x.dng") << true;
    // A leading dot alone does not exclude a file. It takes the prefix ._ of the row further down,
    // or nothing at all before the suffix.
    QTest::newRow("hidden file with a name") << QByteArray(".L1000900.dng") << true;
    QTest::newRow("name not valid UTF-8") << QByteArray("caf\xE9.dng") << true;
    QTest::newRow("the suffix alone, hidden") << QByteArray(".dng") << false;
    QTest::newRow("macOS's metadata beside a copied file") << QByteArray("._L1000900.DNG") << false;
    QTest::newRow("no dot") << QByteArray("Ldng") << false;
    QTest::newRow("another suffix after it") << QByteArray("L1.dng.jpg") << false;
    // Three bytes cannot hold the four of the suffix, so the length has to be checked before the
    // end of the name is compared.
    QTest::newRow("shorter than the suffix") << QByteArray("dng") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestReader::dngFileNames()
{
    QFETCH(QByteArray, name);
    // QTEST compares the result with the column dng of the current row, so that column needs no
    // QFETCH.
    QTEST(isDngFileName(name), "dng");
}

// Starts a core application without a GUI, so the tests need no display.
QTEST_GUILESS_MAIN(TestReader)
#include "tst_reader.moc"
