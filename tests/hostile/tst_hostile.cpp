// Every hostile, cut or damaged file must end, read nothing outside the file and keep the
// memory it needs bounded. How fast it ends is the benchmark's business, not this test's.

#include "inspect/tvexamofile.h"
#include "raw/rawresult.h"
#include "raw/sensorcheck.h"
#include "reader/paneltexts.h"
#include "reader/readerlimits.h"
#include "tests/common/addresssanitizer.h"
#include "tests/common/dngbuilder.h"
#include "tests/common/hostilefiles.h"
#include "tests/common/recorddescription.h"
#include "thumbnail/render/renderedthumbnail.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <type_traits>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// The memory a file may cost beyond what the program held before it. AddressSanitizer pads
// every block and keeps freed ones in quarantine, so a walk of half a million directories
// takes several times the memory there.
#ifdef VEXAMO_ADDRESS_SANITIZER
constexpr qint64 kMemoryBudget = 3 * 64 * 1024 * 1024;
#else
constexpr qint64 kMemoryBudget = 64 * 1024 * 1024;
#endif

// The bytes reading a file may take: each of its texts read once, and its directories' blocks
// fetched again a bounded number of times.
qint64 kReadBudget(qint64 fileSize)
{
    return 8 * fileSize + 16 * 1024 * 1024;
}

// Only Linux lets a process reset its peak resident memory and read it back (clear_refs,
// VmHWM); elsewhere the memory budget goes unchecked and the rest of the test runs as it is.
#ifdef __linux__
constexpr bool kMeasuresMemory = true;

// The process's peak resident memory since the last reset, in bytes, from the kernel.
qint64 peakResidentBytes()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

// Hands free heap memory back to the system first, so that the memory a file costs cannot
// hide in pages that were resident already.
bool resetPeakResidentBytes()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
    QFile clearRefs("/proc/self/clear_refs");
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}
#else
constexpr bool kMeasuresMemory = false;
qint64 peakResidentBytes()
{
    return 0;
}
bool resetPeakResidentBytes()
{
    return true;
}
#endif

// A file manager's extra-large thumbnail, the one drawn from the raw data.
constexpr int kThumbnailSize = 1024;

constexpr std::pair<QDataStream::ByteOrder, const char *> kByteOrders[]
    = {{QDataStream::LittleEndian, "le"}, {QDataStream::BigEndian, "be"}};

QByteArray smallCamera(QDataStream::ByteOrder order)
{
    DngContents dng;
    dng.byteOrder = order;
    dng.preview = defaultPreview(16, 12); // so that the model text lies in the first 1024 bytes
    return buildDng(dng);
}

void addByteOrderRows()
{
    QTest::addColumn<QDataStream::ByteOrder>("order");
    QTest::newRow("little-endian") << QDataStream::LittleEndian;
    QTest::newRow("big-endian") << QDataStream::BigEndian;
}

} // namespace

class TstHostile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void hostileFile_data();
    void hostileFile();
    void truncations_data() { addByteOrderRows(); }
    void truncations();
    void bitFlips_data();
    void bitFlips();
    void hostileFilesGiveBoundedValues();
    void hostileFilesReadLikeTheLiteralWalk_data();
    void hostileFilesReadLikeTheLiteralWalk();

private:
    // Reads the file as the window does: processFile, then every text of the panel, and as
    // vexamo-info --raw and --sensor and the thumbnailer do. Checks that the reading and the memory it took
    // stayed within their bounds, and that what the record kept is bounded. accepted tells the result of processFile,
    // bytesRead (when given) how many bytes the record read.
    void readWithinBounds(const QByteArray &bytes, bool *accepted, qint64 *bytesRead = nullptr,
                          QString *rawRefusal = nullptr);

    QTemporaryDir mDir;
    QString mPath;
};

void TstHostile::initTestCase()
{
    QVERIFY(mDir.isValid());
    mPath = mDir.filePath("hostile.dng");
    if (kMeasuresMemory)
        QVERIFY2(resetPeakResidentBytes() && peakResidentBytes() > 0, "the kernel tells no peak memory");
}

void TstHostile::readWithinBounds(const QByteArray &bytes, bool *accepted, qint64 *bytesRead, QString *rawRefusal)
{
    writeFile(mDir.path(), "hostile.dng", bytes);
    QVERIFY(resetPeakResidentBytes());
    const qint64 before = peakResidentBytes();

    TVexamoFile file(mPath);
    *accepted = file.processFile();
    const VexamoRecord &record = file.record();
    const PanelTexts texts(record); // every formatter, on whatever the walk left
    // The raw data of whatever file it is: read and counted, or refused.
    const RawResult raw = examineRaw(QFile::encodeName(mPath));
    // Its sensor checked, or the same refusal as the raw data's, word for word.
    const SensorCheck sensor = checkSensorFile(QFile::encodeName(mPath));
    if (!raw.error.isEmpty()) {
        QCOMPARE(sensor.frame, SensorFrame::Unsuitable);
        QCOMPARE(sensor.reason, raw.error);
    }
    // And its largest thumbnail, as a file manager asks for it.
    const Thumbnail thumbnail = makeThumbnail(QFile::encodeName(mPath), kThumbnailSize);
    QCOMPARE(thumbnail.picture.isNull(), !thumbnail.error.isEmpty());

    if (bytesRead)
        *bytesRead = record.bytesRead();
    if (rawRefusal)
        *rawRefusal = raw.error;
    // An accepted file is one of the two cameras, and gave a preview.
    QCOMPARE(file.hasPreviewImage(), *accepted);
    if (*accepted)
        QVERIFY(record.mExifModel == QLatin1String("M9 Digital Camera")
                || record.mExifModel == QLatin1String("M Monochrom"));

    const qint64 extra = peakResidentBytes() - before;
    QVERIFY2(extra < kMemoryBudget, qPrintable(QString("%1 MiB beyond the start").arg(extra >> 20)));
    // Blocks dropped from the reader's cache may be fetched again, so the bytes read may pass
    // the file's size, but only by a bounded amount.
    QVERIFY2(record.bytesRead() <= kReadBudget(bytes.size()),
             qPrintable(QString("read %1 bytes of a %2-byte file").arg(record.bytesRead()).arg(bytes.size())));
    RecordFields::forEach(record, [&](const RecordFields::Field &field, const auto &value) {
        if constexpr (std::is_same_v<std::decay_t<decltype(value)>, QString>) {
            if (field.land == RecordFields::Land::Text) // "n.a." or read from the file
                QVERIFY2(value.size() <= qMax<qsizetype>(bytes.size(), 4), field.name);
        }
    });
    if (file.hasPreviewImage()) {
        QVERIFY(file.previewImage().width() <= ReaderLimits::kMaxPreviewSide);
        QVERIFY(file.previewImage().height() <= ReaderLimits::kMaxPreviewSide);
    }
}

void TstHostile::hostileFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("supportedCamera");
    QTest::addColumn<QString>("rawRefusal"); // empty: any reason
    for (const auto &[order, suffix] : kByteOrders)
        for (const HostileFile &file : hostileFiles(order))
            QTest::addRow("%s, %s", file.name, suffix)
                << file.bytes << file.accepted << QString::fromUtf8(file.rawRefusal);
}

// A reader that gets out of the trap still accepts the M9 files the traps are set in.
void TstHostile::hostileFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, supportedCamera);
    bool accepted = false;
    qint64 bytesRead = 0;
    QString refusal;
    readWithinBounds(bytes, &accepted, &bytesRead, &refusal);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(accepted, supportedCamera);
    // A raw layout's trap is refused with what the file claims.
    QFETCH(QString, rawRefusal);
    if (!rawRefusal.isEmpty())
        QCOMPARE(refusal, rawRefusal);
    // Out of every trap having read little more than the file: the model's name may be
    // checked before the walk reads the block it lies in.
    QVERIFY2(bytesRead <= bytes.size() + 1024, qPrintable(QString("%1 of %2").arg(bytesRead).arg(bytes.size())));
}

// A file cut at any length up to 1024 bytes ends the walk at its cut: it is accepted exactly
// when the cut leaves the whole of the model entry and its text in the file.
void TstHostile::truncations()
{
    QFETCH(QDataStream::ByteOrder, order);
    const QByteArray whole = smallCamera(order);
    const QByteArray model = "M9 Digital Camera";
    const qsizetype modelEntryEnd = valueFieldPosition(whole, order, 8, DngTag::Model) + 4;
    const qsizetype modelTextEnd = whole.indexOf(model) + model.size();
    const qsizetype acceptedFrom = qMax(modelEntryEnd, modelTextEnd);
    QVERIFY(modelEntryEnd > 4 && acceptedFrom < 1024 && whole.size() > 1024);

    for (int length = 0; length <= 1024; ++length) {
        bool accepted = false;
        readWithinBounds(whole.left(length), &accepted);
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(QString("cut at %1 bytes").arg(length)));
        QVERIFY2(accepted == (length >= acceptedFrom), qPrintable(QString("cut at %1 bytes").arg(length)));
    }
}

void TstHostile::bitFlips_data()
{
    QTest::addColumn<QDataStream::ByteOrder>("order");
    QTest::addColumn<quint32>("seed");
    for (quint32 seed = 1; seed <= 4; ++seed) {
        QTest::addRow("little-endian-%u", seed) << QDataStream::LittleEndian << seed;
        QTest::addRow("big-endian-%u", seed) << QDataStream::BigEndian << seed;
    }
}

// Damaged camera files: from one to sixteen bits flipped at random places, with a fixed seed
// so that a failure repeats.
void TstHostile::bitFlips()
{
    QFETCH(QDataStream::ByteOrder, order);
    QFETCH(quint32, seed);
    const QByteArray whole = smallCamera(order);
    QRandomGenerator random(seed);
    for (int round = 0; round < 250; ++round) {
        QByteArray damaged = whole;
        const int flips = 1 + random.bounded(16);
        for (int i = 0; i < flips; ++i)
            damaged[random.bounded(int(damaged.size()))] ^= char(1 << random.bounded(8));
        bool accepted = false;
        readWithinBounds(damaged, &accepted);
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(QString("round %1 of seed %2").arg(round).arg(seed)));
    }
}

void TstHostile::hostileFilesGiveBoundedValues()
{
    QHash<QByteArray, std::shared_ptr<TVexamoFile>> records;
    for (const HostileFile &file : hostileFiles(QDataStream::BigEndian)) {
        auto record = std::make_shared<TVexamoFile>(QString::fromLatin1(file.name), file.bytes);
        record->processFile();
        records.insert(file.name, std::move(record));
    }
    // A cycle walks each directory once; the values are those of a plain file.
    QCOMPARE(records["chain cycle of two"]->record().mExifISO, quint16(160));
    QCOMPARE(records["ExifOffset loops"]->record().mLeicaSerialNumber, QStringLiteral("4711815"));
    // A sub-directory at the maker note itself reads its header as entries, which hold no value.
    QCOMPARE(records["maker-note sub-directories at the maker note"]->record().mSubDirPos3000,
             records["maker-note sub-directories at the maker note"]->record().mMakerNoteOffset);
    // The last of the texts runs from its place, 65534 steps of 61 bytes in, to the end of
    // the 4 MiB run, which ends the file.
    QCOMPARE(records["65535 texts in a run without zero byte"]->record().mExifMake,
             QString(4 * 1024 * 1024 - 65534 * 61, QLatin1Char('A')));
    QVERIFY(records["65535 x 65535 preview"]->previewImage().isNull());
    // A strip beyond the file leaves every pixel black.
    const QImage beyond = records["strip beyond the file"]->previewImage();
    QCOMPARE(beyond.size(), QSize(320, 240));
    QCOMPARE(beyond.pixel(0, 0), qRgb(0, 0, 0));
    QCOMPARE(beyond.pixel(319, 239), qRgb(0, 0, 0));
    QCOMPARE(records["65534 ExifOffset entries to one big directory"]->record().mExifISO, quint16(160));
    QCOMPARE(records["65534 MakerNotes entries to one big maker note"]->record().mSubDirPos3400,
             records["65534 MakerNotes entries to one big maker note"]->record().mMakerNoteOffset + 8);
}

void TstHostile::hostileFilesReadLikeTheLiteralWalk_data()
{
    // The hostile files whose literal walk ends soon enough for a test; the others would take
    // billions of reads, or nest deeper than the reader enters.
    const QSet<QByteArray> literalIsFast = {"chain links to itself",
                                            "chain cycle of two",
                                            "ExifOffset loops",
                                            "maker-note sub-directories at the maker note",
                                            "maker-note sub-directories at its own entries",
                                            "65535-entry directory",
                                            "65535 x 65535 preview",
                                            "strip of 4 GB",
                                            "strip beyond the file",
                                            "strip running past the end of the file"};
    QTest::addColumn<QByteArray>("bytes");
    for (const auto &[order, suffix] : kByteOrders) {
        for (const HostileFile &file : hostileFiles(order)) {
            if (literalIsFast.contains(file.name))
                QTest::addRow("%s, %s", file.name, suffix) << file.bytes;
        }
        // At the fuzzer's seed size every trap is small enough to be walked literally: the
        // fan-outs are replayed, the cycles walked again, to the same values.
        for (const HostileFile &file : hostileFiles(order, HostileSize::Seed))
            QTest::addRow("%s, %s, seed size", file.name, suffix) << file.bytes;
    }
}

void TstHostile::hostileFilesReadLikeTheLiteralWalk()
{
    QFETCH(QByteArray, bytes);
    VexamoRecord record(QStringLiteral("hostile.dng"), bytes);
    record.processFile();
    QCOMPARE(firstDifference(describeRecord(record), readLiterally(bytes)), QString());
}

QTEST_MAIN(TstHostile)
#include "tst_hostile.moc"
