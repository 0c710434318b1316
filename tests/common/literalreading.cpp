/*
 * Walks a TIFF-style file from its header through the chain of directories and gathers the fields
 * it knows into a map of texts. One read position and one byte order are shared by all reads: the
 * directory walkers move the position forward entry by entry, and detours to values stored
 * elsewhere put it back afterwards. Maker note sub-directories are only noted during the walk and
 * are read once the chain has ended. The two number formatters give the map its text form.
 */
#include "tests/common/literalreading.h"

#include <QSet>
#include <QtEndian>

namespace {

// Good for one read(): the position, byte order and noted sub-directories start from their initial
// values and are not reset.
class Literal
{
public:
    explicit Literal(const QByteArray &file)
        : mFile(file)
    {
    }

    QMap<QString, QString> read()
    {
        // Every field gets its default first, so the map has the same keys whatever the file
        // holds, even when it is empty or has no valid header.
        mValues = {{"mExifMake", "n.a."},        {"mExifModel", "n.a."},
                   {"mExifSoftware", "n.a."},    {"mExifDateTimeOriginal", "n.a."},
                   {"mExifImageUniqueID", ""},   {"mLeicaSerialNumber", ""},
                   {"mLeicaFirmwareVersion", ""}};
        for (const char *name : {"mLeicaCameraTemperature",
                                 "mLeicaLensType",
                                 "mLeicaApproximateFNumberNum",
                                 "mLeicaApproximateFNumberDen",
                                 "mExifImageWidth",
                                 "mExifImageHeight",
                                 "mExifStripOffsets",
                                 "mExifOrientation",
                                 "mExifStripByteCounts",
                                 "mExifExposureTimeDen",
                                 "mExifExposureTimeNum",
                                 "mExifExposureProgram",
                                 "mExifISO",
                                 "mExifExposureCompensationNum",
                                 "mExifExposureCompensationDen",
                                 "mExifMeteringMode",
                                 "mExifFocalLengthDen",
                                 "mExifFocalLengthNum",
                                 "mSubDirPos3000",
                                 "mSubDirPos3100",
                                 "mSubDirPos3400",
                                 "mSubDirPos3900",
                                 "mNextIFDOffset",
                                 "mFileKind"})
            setNumber(name, 0);
        setDouble("mLeicaMeasuredLV", 0.0);
        setDouble("mLeicaExternalSensorBrightnessValue", 0.0);
        setNumber("mMakerNoteOffset", 0);

        // Read before the byte order is known, which does no harm: both marks consist of two equal
        // bytes. The 42 after it is already read in the order chosen, so 2A 00 passes only after
        // 0x4949.
        const quint16 mark = u16();
        if (mark == 0x4D4D || mark == 0x4949) {
            mLittle = mark == 0x4949;
            if (u16() == 42)
                setNumber("mFileKind", 1);
        }
        if (mValues["mFileKind"] == "1") {
            quint32 position = u32();
            QSet<quint32> chain;
            // The first directory is walked even at position 0; only a later link of 0 ends the
            // chain.
            do {
                chain.insert(position);
                mPos = position;
                processIFD();
                position = mNextIFDOffset;
            } while (position != 0 && !chain.contains(position));
        }
        // Runs after the chain, so text and rational offsets in here count from the last maker
        // note position met. A position of 0 means no sub-directory.
        for (const quint32 position : {mSubDir[0], mSubDir[1], mSubDir[2], mSubDir[3]}) {
            if (position != 0) {
                mPos = position;
                processSubDirectory();
            }
        }
        return mValues;
    }

private:
    // A read of size bytes: the number when all of them are in the file, else 0; like a
    // QDataStream, a read that the end cuts leaves the stream at the end.
    quint32 number(int size)
    {
        // With 10 bytes and mPos at 8, a read of 4 gives 0 and leaves mPos at 10. A position
        // already past the end stays where it is.
        if (mPos + size > mFile.size()) {
            mPos = qMax<qint64>(mPos, mFile.size());
            return 0;
        }
        const auto *p = reinterpret_cast<const uchar *>(mFile.constData()) + mPos;
        mPos += size;
        if (size == 2)
            return mLittle ? qFromLittleEndian<quint16>(p) : qFromBigEndian<quint16>(p);
        return mLittle ? qFromLittleEndian<quint32>(p) : qFromBigEndian<quint32>(p);
    }
    quint16 u16() { return quint16(number(2)); }
    quint32 u32() { return number(4); }
    // Stops at the end of the file, but never moves back a position that is already beyond it.
    void skip(int size) { mPos = qMin<qint64>(mPos + size, qMax<qint64>(mPos, mFile.size())); }

    // The old position is kept in a local, so detours can nest, as when a directory inside a
    // directory reads a text.
    template <typename Read> void at(qint64 position, Read read)
    {
        const qint64 back = mPos;
        mPos = position;
        read();
        mPos = back;
    }
    // A position at or past the end gives an empty text.
    QString text(qint64 position)
    {
        QByteArray bytes;
        at(position, [&] {
            while (mPos < mFile.size() && mFile.at(mPos) != '\0')
                bytes += mFile.at(mPos++);
        });
        return QString::fromLatin1(bytes);
    }
    // Reads the numerator, then the denominator, four bytes each. With isSigned the same bits
    // count as two's complement: 0xFFFFFFFF becomes -1 instead of 4294967295.
    void rational(qint64 position, const char *numerator, const char *denominator, bool isSigned)
    {
        at(position, [&] {
            const quint32 n = u32();
            const quint32 d = u32();
            setNumber(numerator, isSigned ? qint64(qint32(n)) : qint64(n));
            setNumber(denominator, isSigned ? qint64(qint32(d)) : qint64(d));
        });
    }
    // A field met again overwrites the earlier value, so the last one walked wins.
    void setNumber(const char *name, qint64 value) { mValues[name] = describeNumber(value); }
    void setDouble(const char *name, double value) { mValues[name] = describeNumber(value); }
    // Looks at the model read so far, so the model entry has to come before the maker note entry
    // for the note to be walked.
    bool supportedModel() const
    {
        return mValues["mExifModel"] == "M9 Digital Camera" || mValues["mExifModel"] == "M Monochrom";
    }

    void processIFD()
    {
        // Kept because mPos moves on; the same value must be removed at the end, so that a later
        // link may walk this directory again.
        const qint64 self = mPos;
        mActive.insert(self);
        const quint16 count = u16();
        for (int i = 0; i < count; ++i) {
            const quint16 tag = u16();
            u16();
            u32();
            // These values fill just the first two bytes of the four-byte value field. Read as
            // four bytes in big-endian order, an orientation of 6 would come out as 393216.
            if (tag == 0x0112 || tag == 0x8822 || tag == 0x8827 || tag == 0x9207) {
                const char *name = tag == 0x0112 ? "mExifOrientation"
                    : tag == 0x8822              ? "mExifExposureProgram"
                    : tag == 0x8827              ? "mExifISO"
                                                 : "mExifMeteringMode";
                setNumber(name, u16());
                skip(2);
                continue;
            }
            // Either the number itself or the file offset of the data, depending on the tag.
            const quint32 value = u32();
            switch (tag) {
            case 0x0100: setNumber("mExifImageWidth", qint32(value)); break;
            case 0x0101: setNumber("mExifImageHeight", qint32(value)); break;
            case 0x010F: mValues["mExifMake"] = text(value); break;
            case 0x0110: mValues["mExifModel"] = text(value); break;
            case 0x0111: setNumber("mExifStripOffsets", value); break;
            case 0x0117: setNumber("mExifStripByteCounts", value); break;
            case 0x0131: mValues["mExifSoftware"] = text(value); break;
            case 0x829A: rational(value, "mExifExposureTimeNum", "mExifExposureTimeDen", false); break;
            case 0x8769:
                if (!mActive.contains(value))
                    at(value, [this] { processIFD(); });
                break;
            case 0x9003: mValues["mExifDateTimeOriginal"] = text(value); break;
            case 0x9204: rational(value, "mExifExposureCompensationNum", "mExifExposureCompensationDen", true); break;
            case 0x920A: rational(value, "mExifFocalLengthNum", "mExifFocalLengthDen", false); break;
            case 0x927C:
                // Set before the note is walked, since processMakerNote() adds it to each offset.
                mMakerNote = value;
                setNumber("mMakerNoteOffset", value);
                if (supportedModel())
                    at(value, [this] { processMakerNote(); });
                break;
            // Widened before adding 8, so an offset near the 32-bit limit does not wrap round to
            // the start of the file.
            case 0xA420: mValues["mExifImageUniqueID"] = text(qint64(value) + 8); break;
            default: break;
            }
        }
        // Read after the entries, so it replaces the link that a nested directory left here and
        // the chain follows the outer one. Cut off by the end of the file, it is 0 and ends the
        // chain.
        mNextIFDOffset = u32();
        setNumber("mNextIFDOffset", mNextIFDOffset);
        mActive.remove(self);
    }

    void processMakerNote()
    {
        skip(8);
        const quint16 count = u16();
        for (int i = 0; i < count; ++i) {
            const quint16 tag = u16();
            u16();
            u32();
            const quint32 value = u32();
            const int index = tag == 0x3000 ? 0 : tag == 0x3100 ? 1 : tag == 0x3400 ? 2 : tag == 0x3900 ? 3 : -1;
            if (index >= 0) {
                // Offsets count from the start of the note, not from behind the 8 bytes skipped: a
                // note at 1000 with value 200 gives 1200.
                mSubDir[index] = mMakerNote + value;
                // The tag in hexadecimal completes the field name: 0x3100 gives mSubDirPos3100.
                setNumber(qPrintable(QString("mSubDirPos%1").arg(tag, 0, 16)), mSubDir[index]);
            }
        }
    }

    void processSubDirectory()
    {
        const quint16 count = u16();
        for (int i = 0; i < count; ++i) {
            const quint16 tag = u16();
            u16();
            u32();
            const quint32 value = u32();
            // Meaningful just for the tags that store an offset; the others use value directly.
            const quint32 position = mMakerNote + value;
            switch (tag) {
            case 0x3103: mValues["mLeicaSerialNumber"] = text(position); break;
            case 0x3109: mValues["mLeicaFirmwareVersion"] = text(position); break;
            case 0x3402: setNumber("mLeicaCameraTemperature", qint32(value)); break;
            case 0x3405: setNumber("mLeicaLensType", qint32(value)); break;
            case 0x3406: rational(position, "mLeicaApproximateFNumberNum", "mLeicaApproximateFNumberDen", false); break;
            // A fixed-point number, made signed before the division so that negative values
            // survive: 850000 gives 8.5.
            case 0x3407: setDouble("mLeicaMeasuredLV", qint32(value) / 100000.0); break;
            case 0x3408: setDouble("mLeicaExternalSensorBrightnessValue", qint32(value) / 100000.0); break;
            default: break;
            }
        }
        u32();
    }

    // A reference, so the caller's array must outlive this object.
    const QByteArray &mFile;
    // 64 bits wide, so adding a read size to any 32-bit offset cannot overflow.
    qint64 mPos = 0;
    bool mLittle = false;
    QMap<QString, QString> mValues;
    // Start positions of the directories being walked now, outer and nested.
    QSet<qint64> mActive;
    quint32 mNextIFDOffset = 0;
    quint32 mMakerNote = 0;
    quint32 mSubDir[4] = {};
};

} // namespace

QString describeNumber(qint64 value)
{
    return QString::number(value);
}

QString describeNumber(double value)
{
    // 17 significant digits tell any two different doubles apart, so equal texts mean equal
    // values.
    return QString::number(value, 'g', 17);
}

QMap<QString, QString> readLiterally(const QByteArray &file)
{
    return Literal(file).read();
}
