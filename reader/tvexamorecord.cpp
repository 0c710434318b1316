/*
 * Walks the TIFF directories of a file on disk or in memory, collects the tagged values into the
 * record's fields, and then copies the preview's strip bytes. The constructors only open the
 * source; processFile() does the reading and closes the source at its end. The methods share one
 * stream, so a detour from a directory entry to data stored elsewhere goes through readAt(), which
 * puts the position back. The maker note gives only the positions of its sub-directories, which
 * are walked after the directory chain. The sets of walked positions and the budget of entries
 * keep cyclic or oversized input from running on.
 */
#include "tvexamorecord.h"

#include "blockcachedevice.h"
#include "fallbacktexts.h"

#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

constexpr quint16 kBigEndianMark = 0x4D4D;    // "MM"
constexpr quint16 kLittleEndianMark = 0x4949; // "II"
constexpr quint16 kTiffMagic = 42;
// Two bytes of tag, two of type, four of count and four of value.
constexpr int kEntrySize = 12;
constexpr int kMakerNoteHeaderSize = 8; // "LEICA0\x03\0", not examined

// TIFF and EXIF tags the directory walk takes.
namespace Tag {
enum : quint16 {
    ImageWidth = 0x0100,
    ImageHeight = 0x0101,
    Make = 0x010F,
    Model = 0x0110,
    StripOffsets = 0x0111,
    Orientation = 0x0112,
    StripByteCounts = 0x0117,
    Software = 0x0131,
    ExposureTime = 0x829A,
    ExifOffset = 0x8769,
    ExposureProgram = 0x8822,
    ISO = 0x8827,
    DateTimeOriginal = 0x9003,
    ExposureCompensation = 0x9204,
    MeteringMode = 0x9207,
    FocalLength = 0x920A,
    MakerNotes = 0x927C,
    ImageUniqueID = 0xA420,
};
}

// Tags of the Leica maker note (the four sub-directories) and of its sub-directories.
namespace LeicaTag {
enum : quint16 {
    SubDir3000 = 0x3000,
    SubDir3100 = 0x3100,
    SubDir3400 = 0x3400,
    SubDir3900 = 0x3900,
    SerialNumber = 0x3103,
    FirmwareVersion = 0x3109,
    CameraTemperature = 0x3402,
    LensType = 0x3405,
    ApproximateFNumber = 0x3406,
    MeasuredLV = 0x3407,
    ExternalSensorBrightnessValue = 0x3408,
};
}

// The image ID is stored behind eight bytes that are not part of it.
constexpr qint64 kImageUniqueIDSkip = 8;

// Light values are stored as whole hundred-thousandths: 650000 stands for 6.5.
constexpr double kLeicaLightValueScale = 100000.0;

// The buffer holds its own reference to the bytes, so the caller's array may go away first. The
// record that receives the buffer deletes it.
QBuffer *bufferWith(const QByteArray &contents)
{
    auto *buffer = new QBuffer;
    buffer->setData(contents);
    return buffer;
}

} // namespace

TVexamoRecord::TVexamoRecord(QString fileName) : TVexamoRecord(fileName, new QFile(fileName))
{
    // The source was created as a QFile just above, so the static cast is exact. mFile is a second
    // pointer to mSource, not a second owner; it stays null in a record made from memory.
    mFile = static_cast<QFile *>(mSource);
}

TVexamoRecord::TVexamoRecord(QString fileName, const QByteArray &contents)
    : TVexamoRecord(fileName, bufferWith(contents))
{
}

// The four texts set here keep the fallback when the walk never meets their tag. This constructor
// takes ownership of source.
TVexamoRecord::TVexamoRecord(QString fileName, QIODevice *source)
    : mExifMake(FallbackText::kNotSupplied),
      mExifModel(FallbackText::kNotSupplied),
      mExifSoftware(FallbackText::kNotSupplied),
      mExifDateTimeOriginal(FallbackText::kNotSupplied),
      mFileName(fileName),
      mSource(source)
{
    // A file that cannot be opened reads as an empty one. Only a regular file is opened: the
    // open of a named pipe, or the reads of a device, could wait without end.
    const auto *file = qobject_cast<QFile *>(mSource);
    // For a buffer the cast gives null, and it is opened without asking the file system.
    if (!file || QFileInfo(file->fileName()).isFile())
        mSource->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    mDevice = new TBlockCacheDevice(mSource);
    mStream = new QDataStream(mDevice);
}

TVexamoRecord::~TVexamoRecord()
{
    // The stream refers to the device and the device to the source, so each is deleted before what
    // it refers to. After processFile() the source is already closed, and closing it again does
    // nothing.
    delete mStream;
    delete mDevice;
    mSource->close();
    delete mSource; // mFile, when the record reads a file
}

QString TVexamoRecord::fileName() const
{
    return QFileInfo(mFileName).fileName();
}

QSize TVexamoRecord::previewSize() const
{
    // A stored side of 0x80000000 or more has become negative as a qint32, so the lower bound
    // rejects it too. One bad side empties the whole size.
    const auto inBounds = [](qint32 side) { return side > 0 && side <= ReaderLimits::kMaxPreviewSide; };
    if (!mHasPreview || !inBounds(mExifImageWidth) || !inBounds(mExifImageHeight))
        return QSize(0, 0);
    return QSize(mExifImageWidth, mExifImageHeight);
}

qint64 TVexamoRecord::bytesRead() const
{
    // Still answers after processFile(): that closes the source, while mDevice lives as long as
    // the record.
    return mDevice->bytesRead();
}

// The whole text must match exactly. The answer can change during a walk, because mExifModel holds
// the fallback until a Model entry is met.
bool TVexamoRecord::isSupportedModel() const
{
    return mExifModel == QLatin1String("M9 Digital Camera") || mExifModel == QLatin1String("M Monochrom");
}

// ---------------------------------------------------------------------------------------------
// Stream helpers

void TVexamoRecord::moveTo(qint64 position)
{
    mDevice->seek(position);
    // A read past the end elsewhere must not spoil the reads that start here.
    mStream->resetStatus();
}

template <typename Read>
void TVexamoRecord::readAt(qint64 position, Read read)
{
    // The place is kept in locals, so calls can nest: a directory walked inside a readAt() makes
    // further readAt() calls of its own.
    const qint64 back = mDevice->pos();
    const QDataStream::Status status = mStream->status();
    moveTo(position);
    read();
    moveTo(back);
    // Qt ignores setStatus() unless the status is Ok, which moveTo() has just made it. An overrun
    // inside read is thus forgotten, while one from before the detour is kept.
    mStream->setStatus(status);
}

bool TVexamoRecord::mayWalk(const QSet<quint32> &walked, quint32 position) const
{
    // Directories and maker notes count together against the limit, so reaching it stops both.
    return !walked.contains(position)
        && mWalkedDirectories.size() + mWalkedMakerNotes.size() < ReaderLimits::kMaxDirectories;
}

QList<TVexamoRecord::DirectoryEntry> TVexamoRecord::readDirectoryEntries()
{
    // A count that cannot be read stays 0 and gives an empty list.
    quint16 count = 0;
    *mStream >> count;
    const qint64 start = mDevice->pos();
    const qint64 end = start + qint64(count) * kEntrySize;

    // Entries past the end of the file read as zeros, tag 0, which no walk takes; so only
    // the entries the file holds are read, the last one completed with zeros.
    const qint64 bytesInFile = qBound<qint64>(0, mDevice->size() - start, end - start);
    // Rounded up so that a cut entry counts: with 30 bytes left for three entries, (30 + 11) / 12
    // takes 3, and the last 6 bytes of the 36-byte block stay zero. mEntriesLeft is one budget for
    // the whole record, so a directory may get fewer entries than it holds.
    const int taken = int(qMin<qint64>((bytesInFile + kEntrySize - 1) / kEntrySize, mEntriesLeft));
    mEntriesLeft -= taken;

    QByteArray block(taken * kEntrySize, '\0');
    mStream->readRawData(block.data(), int(qMin<qint64>(block.size(), bytesInFile)));
    // Skips all the declared entries, even when fewer were taken, because the caller reads the
    // link that follows them.
    moveTo(end);
    if (end > mDevice->size())
        mStream->setStatus(QDataStream::ReadPastEnd);

    // Raw bytes bypass the stream's own byte swapping, so the numbers are decoded here in the
    // order the file's mark set.
    const bool little = mStream->byteOrder() == QDataStream::LittleEndian;
    const auto get16 = [little](const uchar *p) { return little ? qFromLittleEndian<quint16>(p) : qFromBigEndian<quint16>(p); };
    const auto get32 = [little](const uchar *p) { return little ? qFromLittleEndian<quint32>(p) : qFromBigEndian<quint32>(p); };

    QList<DirectoryEntry> entries;
    entries.reserve(taken);
    for (int i = 0; i < taken; ++i) {
        const auto *entry = reinterpret_cast<const uchar *>(block.constData()) + i * kEntrySize;
        // A 16-bit value fills the first two bytes of the field. In a big-endian file the bytes 00
        // 01 00 00 give 65536 as value but 1 as shortValue.
        entries.append({get16(entry), get16(entry + 2), get32(entry + 4), get32(entry + 8), get16(entry + 8)});
    }
    return entries;
}

QString TVexamoRecord::readIFDStringEntry(long long position)
{
    QString text;
    readAt(position, [&] {
        char bytes[ReaderLimits::kMaxTextLength];
        // A failed read counts as no bytes and gives an empty text. Only the bytes actually read
        // are searched, as the rest of the array is uninitialised; without a zero byte the text
        // ends at the limit.
        const int length = qMax(0, mStream->readRawData(bytes, sizeof bytes));
        const void *zero = std::memchr(bytes, '\0', size_t(length));
        text = QString::fromLatin1(bytes, zero ? static_cast<const char *>(zero) - bytes : length);
    });
    return text;
}

// ---------------------------------------------------------------------------------------------
// The container walk

bool TVexamoRecord::processFile()
{
    mFileKind = 0;
    quint16 mark = 0;
    *mStream >> mark;
    // Both marks are two equal bytes, so they read the same whatever order the stream has. The
    // order must be set before the magic number, the first value that depends on it.
    if (mark == kBigEndianMark || mark == kLittleEndianMark) {
        mStream->setByteOrder(mark == kBigEndianMark ? QDataStream::BigEndian : QDataStream::LittleEndian);
        quint16 magic = 0;
        *mStream >> magic;
        if (magic == kTiffMagic)
            mFileKind = 1;
    }

    if (mFileKind == 1) {
        quint32 position = 0;
        *mStream >> position;
        // The chain ends at a link of 0 and at a directory already walked.
        do {
            moveTo(position);
            processIFD();
            // processIFD() reads its link last, after any nested directory has written the same
            // field, so this is the link of the directory just walked.
            position = mNextIFDOffset;
        } while (position != 0 && mayWalk(mWalkedDirectories, position));
    }

    // Walked whatever their order in the maker note; two equal positions walk the same
    // bytes twice, with the same result.
    for (const quint32 position : {mSubDirPos3000, mSubDirPos3100, mSubDirPos3400, mSubDirPos3900}) {
        // Zero means that no position was taken. Running after the chain, these walks use the last
        // maker-note offset the chain left, the base of their own offsets.
        if (position != 0) {
            moveTo(position);
            processPanasonicSubDirIFD();
        }
    }

    const bool supported = isSupportedModel();
    if (supported && mFileKind == 1) {
        // Must come before the strip is read: previewSize() gives 0 × 0 until this is set, and the
        // strip would be empty.
        mHasPreview = true;
        readPreviewStrip(mExifStripOffsets, mExifStripByteCounts);
    }
    mSource->close();
    return supported;
}

void TVexamoRecord::readPreviewStrip(quint32 position, quint32 length)
{
    // Sides out of bounds give 0 × 0, so needed is 0 and nothing is read. The 3LL makes the
    // product 64-bit.
    const QSize size = previewSize();
    // Only the bytes the image needs and the file holds are read.
    const qint64 needed = 3LL * size.width() * size.height();
    const qint64 inFile = qMax<qint64>(0, mDevice->size() - position);
    // For 100 × 50 pixels 15000 bytes are needed; with a length of 20000 but 12000 bytes left in
    // the file, 12000 are read. A position past the end leaves 0.
    mPreviewStrip.resize(std::min({needed, qint64(length), inFile}));
    int got = 0;
    readAt(position, [&] { got = qMax(0, mStream->readRawData(mPreviewStrip.data(), int(mPreviewStrip.size()))); });
    // A short read shortens the strip, so its length can be less than the preview size calls for.
    mPreviewStrip.truncate(got);
}

void TVexamoRecord::processIFD()
{
    // Noted before the entries are handled, so that an EXIF link back to this directory is refused
    // instead of recursing without end.
    mWalkedDirectories.insert(quint32(mDevice->pos()));
    // The entries are copied out first and the stream then stands at the link. The detours below
    // return there, which the read after the loop relies on.
    for (const DirectoryEntry &entry : readDirectoryEntries()) {
        switch (entry.tag) {
        case Tag::ImageWidth:
            mExifImageWidth = qint32(entry.value);
            break;
        case Tag::ImageHeight:
            mExifImageHeight = qint32(entry.value);
            break;
        case Tag::Make:
            mExifMake = readIFDStringEntry(entry.value);
            break;
        case Tag::Model:
            mExifModel = readIFDStringEntry(entry.value);
            break;
        case Tag::StripOffsets:
            mExifStripOffsets = entry.value;
            break;
        case Tag::Orientation:
            mExifOrientation = entry.shortValue;
            break;
        case Tag::StripByteCounts:
            mExifStripByteCounts = entry.value;
            break;
        case Tag::Software:
            mExifSoftware = readIFDStringEntry(entry.value);
            break;
        case Tag::ExposureTime:
            // Two 32-bit numbers do not fit the value field, which gives their position instead;
            // the numerator comes first.
            readAt(entry.value, [this] { *mStream >> mExifExposureTimeNum >> mExifExposureTimeDen; });
            break;
        case Tag::ExifOffset:
            // Its own link is overwritten by this directory's, read below.
            if (mayWalk(mWalkedDirectories, entry.value))
                readAt(entry.value, [this] { processIFD(); });
            break;
        case Tag::ExposureProgram:
            mExifExposureProgram = entry.shortValue;
            break;
        case Tag::ISO:
            mExifISO = entry.shortValue;
            break;
        case Tag::DateTimeOriginal:
            mExifDateTimeOriginal = readIFDStringEntry(entry.value);
            break;
        case Tag::ExposureCompensation:
            readAt(entry.value, [this] { *mStream >> mExifExposureCompensationNum >> mExifExposureCompensationDen; });
            break;
        case Tag::MeteringMode:
            mExifMeteringMode = entry.shortValue;
            break;
        case Tag::FocalLength:
            readAt(entry.value, [this] { *mStream >> mExifFocalLengthNum >> mExifFocalLengthDen; });
            break;
        case Tag::MakerNotes:
            mMakerNoteOffset = entry.value;
            // Entries are handled in file order, so the model must already be known. With tags
            // ascending, Model (0x0110) comes before ExifOffset (0x8769), through which the EXIF
            // directory is entered.
            if (isSupportedModel() && mayWalk(mWalkedMakerNotes, mMakerNoteOffset))
                readAt(mMakerNoteOffset, [this] { processMakerNoteLeica(); });
            break;
        case Tag::ImageUniqueID:
            // Added in 64 bits, so the sum cannot wrap; a value of 1000 reads the text from 1008.
            mExifImageUniqueID = readIFDStringEntry(qint64(entry.value) + kImageUniqueIDSkip);
            break;
        default:
            break;
        }
    }
    *mStream >> mNextIFDOffset;
}

// ---------------------------------------------------------------------------------------------
// The Leica maker note

void TVexamoRecord::processMakerNoteLeica()
{
    // The stream stands at the note's first byte on entry. No link is read after the entries, and
    // readAt() in the caller moves the stream back.
    mWalkedMakerNotes.insert(mMakerNoteOffset);
    mStream->skipRawData(kMakerNoteHeaderSize);
    // Offsets count from the maker note's first byte; the sums wrap at 32 bits.
    for (const DirectoryEntry &entry : readDirectoryEntries()) {
        switch (entry.tag) {
        case LeicaTag::SubDir3000:
            // With the note at 2000, a value of 300 gives 2300. The position is only stored here;
            // processFile() walks it later.
            mSubDirPos3000 = mMakerNoteOffset + entry.value;
            break;
        case LeicaTag::SubDir3100:
            mSubDirPos3100 = mMakerNoteOffset + entry.value;
            break;
        case LeicaTag::SubDir3400:
            mSubDirPos3400 = mMakerNoteOffset + entry.value;
            break;
        case LeicaTag::SubDir3900:
            mSubDirPos3900 = mMakerNoteOffset + entry.value;
            break;
        default:
            break;
        }
    }
}

// One switch serves all four sub-directories, so a tag is taken in whichever of them it appears,
// and a later one overwrites an earlier.
void TVexamoRecord::processPanasonicSubDirIFD()
{
    // Offsets in every sub-directory count from the maker note's first byte.
    for (const DirectoryEntry &entry : readDirectoryEntries()) {
        // Used only by the tags whose data lies elsewhere; the others take entry.value itself as
        // the number.
        const quint32 position = mMakerNoteOffset + entry.value;
        switch (entry.tag) {
        case LeicaTag::SerialNumber:
            mLeicaSerialNumber = readIFDStringEntry(position);
            break;
        case LeicaTag::FirmwareVersion:
            mLeicaFirmwareVersion = readIFDStringEntry(position);
            break;
        case LeicaTag::CameraTemperature:
            mLeicaCameraTemperature = qint32(entry.value);
            break;
        case LeicaTag::LensType:
            mLeicaLensType = qint32(entry.value);
            break;
        case LeicaTag::ApproximateFNumber:
            readAt(position, [this] { *mStream >> mLeicaApproximateFNumberNum >> mLeicaApproximateFNumberDen; });
            break;
        case LeicaTag::MeasuredLV:
            // The cast to signed comes before the division: 0xFFFE7960 is -100000 and gives -1.0,
            // where unsigned it would give about 42948.67.
            mLeicaMeasuredLV = qint32(entry.value) / kLeicaLightValueScale;
            break;
        case LeicaTag::ExternalSensorBrightnessValue:
            mLeicaExternalSensorBrightnessValue = qint32(entry.value) / kLeicaLightValueScale;
            break;
        default:
            break;
        }
    }
    quint32 link = 0; // read, not followed
    *mStream >> link;
}
