#include "card/rawbadgestore.h"
#include "card/cardlimits.h"

#include "reader/regularfile.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>
#include <QtEndian>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

namespace {

// The file: kMagic, the layout's version, the count's version, the number of entries, the
// entries, and the SHA-1 of all before it (against damage: whoever could forge it could write
// the file anyway). An entry: its path, size, modification time, last use, state, clipped
// channels, focus score (whether measured, and its value) and reason.
const QByteArray kMagic = QByteArrayLiteral("VEXAMO-RAW-BADGES\n");
constexpr quint32 kLayoutVersion = 1;
constexpr QCryptographicHash::Algorithm kChecksum = QCryptographicHash::Sha1;
constexpr int kChecksumBytes = 20;

// The badge's clipped channels as bits, in the order the count names them.
const QStringList &clippedChannels()
{
    static const QStringList channels{QStringLiteral("R"), QStringLiteral("G"), QStringLiteral("B"),
                                      QStringLiteral("gray")};
    return channels;
}

quint8 clippedBits(const QStringList &clipped)
{
    quint8 bits = 0;
    for (const QString &channel : clipped)
        bits |= quint8(1u << clippedChannels().indexOf(channel));
    return bits;
}

QStringList clippedOf(quint8 bits)
{
    QStringList clipped;
    for (int channel = 0; channel < clippedChannels().size(); ++channel) {
        if (bits & (1u << channel))
            clipped.append(clippedChannels().at(channel));
    }
    return clipped;
}

// Numbers big-endian, as they stand in the file.
template <typename T> void append(QByteArray &bytes, T value)
{
    char at[sizeof(T)];
    qToBigEndian(value, at);
    bytes.append(at, qsizetype(sizeof(T)));
}

void appendField(QByteArray &bytes, QByteArrayView field)
{
    append(bytes, quint32(field.size()));
    bytes.append(field);
}

QByteArray encodedEntry(const QByteArray &path, const RawBadgeStore::Entry &entry)
{
    const RawBadge &badge = entry.badge;
    QByteArray bytes;
    appendField(bytes, path);
    append(bytes, entry.stamp.size);
    append(bytes, entry.stamp.modifiedNs);
    append(bytes, entry.usedMs);
    append(bytes, quint8(badge.state));
    append(bytes, clippedBits(badge.clipped));
    append(bytes, quint8(badge.focusScore.has_value()));
    quint64 score;
    const double value = badge.focusScore.value_or(0);
    std::memcpy(&score, &value, sizeof score);
    append(bytes, score);
    appendField(bytes, badge.error.toUtf8());
    return bytes;
}

QByteArray encodedHeader(quint32 countVersion, qsizetype entries)
{
    QByteArray bytes = kMagic;
    append(bytes, kLayoutVersion);
    append(bytes, countVersion);
    append(bytes, quint32(entries));
    return bytes;
}

// Reads the file's numbers and fields in turn; once past the end it fails and gives zeros.
class Cursor
{
public:
    explicit Cursor(QByteArrayView bytes)
        : mBytes(bytes)
    {
    }
    template <typename T> T number()
    {
        if (mFailed || mBytes.size() - mAt < qsizetype(sizeof(T))) {
            mFailed = true;
            return T();
        }
        const T value = qFromBigEndian<T>(mBytes.data() + mAt);
        mAt += qsizetype(sizeof(T));
        return value;
    }
    // A field of at most limit bytes.
    QByteArrayView field(quint32 limit)
    {
        const quint32 length = number<quint32>();
        if (mFailed || length > limit || mBytes.size() - mAt < qsizetype(length)) {
            mFailed = true;
            return {};
        }
        const QByteArrayView field = mBytes.sliced(mAt, length);
        mAt += length;
        return field;
    }
    void skip(qsizetype bytes) { mAt = std::min(mAt + bytes, mBytes.size()); }
    bool failed() const { return mFailed; }
    bool atEnd() const { return mAt == mBytes.size(); }

private:
    QByteArrayView mBytes;
    qsizetype mAt = 0;
    bool mFailed = false;
};

// The guard against a store another program damaged or made: every value is checked before it
// is believed, and anything amiss (a cut, a changed byte, a value out of range, another
// version) makes the whole file as absent, so that it cannot show a badge the count would not.
// Only the entries of the paths wanted are kept, where given; every entry is checked.
std::optional<RawBadgeStore::Entries> decoded(const QByteArray &bytes, quint32 countVersion,
                                              const QSet<QByteArray> *wanted)
{
    if (bytes.size() < kMagic.size() + kChecksumBytes || bytes.size() > CardLimits::kMaxStoreBytes)
        return std::nullopt;
    const QByteArrayView body(bytes.constData(), bytes.size() - kChecksumBytes);
    if (!body.startsWith(kMagic) || QCryptographicHash::hash(body, kChecksum) != bytes.right(kChecksumBytes))
        return std::nullopt;
    Cursor in(body);
    in.skip(kMagic.size());
    const quint32 layout = in.number<quint32>();
    const quint32 version = in.number<quint32>();
    const quint32 count = in.number<quint32>();
    if (in.failed() || layout != kLayoutVersion || version != countVersion)
        return std::nullopt;
    RawBadgeStore::Entries entries;
    for (quint32 i = 0; i < count; ++i) {
        const QByteArrayView path = in.field(CardLimits::kMaxStorePathBytes);
        RawBadgeStore::Entry entry;
        entry.stamp.size = in.number<qint64>();
        entry.stamp.modifiedNs = in.number<qint64>();
        entry.usedMs = in.number<qint64>();
        const quint8 state = in.number<quint8>();
        const quint8 clipped = in.number<quint8>();
        const quint8 measured = in.number<quint8>();
        const quint64 scoreBits = in.number<quint64>();
        double score;
        std::memcpy(&score, &scoreBits, sizeof score);
        const QByteArrayView reason = in.field(CardLimits::kMaxStoreReasonBytes);
        const bool counted = state == quint8(RawBadge::State::Counted);
        if (in.failed() || !path.startsWith('/') || entry.stamp.size < 0
            || (!counted && state != quint8(RawBadge::State::Unreadable)) || clipped >> clippedChannels().size()
            || measured > 1 || !(score >= 0 && score <= 100) || counted != reason.isEmpty())
            return std::nullopt;
        if (wanted && !wanted->contains(path.toByteArray()))
            continue;
        entry.badge.state = RawBadge::State(state);
        if (clipped)
            entry.badge.clipped = clippedOf(clipped);
        if (measured)
            entry.badge.focusScore = score;
        if (!counted)
            entry.badge.error = QString::fromUtf8(reason);
        entries.insert(path.toByteArray(), entry);
    }
    if (!in.atEnd())
        return std::nullopt;
    return entries;
}

RawBadgeStore::Entries readStore(const QString &file, quint32 countVersion, const QSet<QByteArray> *wanted = nullptr)
{
    QFile store;
    if (!openRegularFile(&store, QFile::encodeName(file)).isEmpty())
        return {};
    // One byte past the limit tells a file too large from one just large enough.
    return decoded(store.read(CardLimits::kMaxStoreBytes + 1), countVersion, wanted).value_or(RawBadgeStore::Entries());
}

} // namespace

std::optional<FileStamp> fileStampOf(const QByteArray &path)
{
    struct stat status;
    if (::stat(path.constData(), &status) != 0)
        return std::nullopt;
#ifdef Q_OS_MACOS
    const timespec &modified = status.st_mtimespec;
#else
    const timespec &modified = status.st_mtim;
#endif
    return FileStamp{qint64(status.st_size), qint64(modified.tv_sec) * 1000000000 + modified.tv_nsec};
}

RawBadgeStore::RawBadgeStore(QString file, quint32 countVersion)
    : mFile(std::move(file))
    , mCountVersion(countVersion)
{
}

QString RawBadgeStore::defaultFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
        + QStringLiteral("/vexamo/raw-badges");
}

// Strictly rising, so that the order of use survives badges found in the same millisecond.
qint64 RawBadgeStore::nextUse()
{
    mLastUseMs = std::max(mLastUseMs + 1, QDateTime::currentMSecsSinceEpoch());
    return mLastUseMs;
}

std::optional<RawBadge> RawBadgeStore::find(const QByteArray &path, const FileStamp &stamp)
{
    const QMutexLocker lock(&mMutex);
    const auto found = mEntries.find(path);
    if (found == mEntries.end() || !(found->stamp == stamp))
        return std::nullopt;
    found->usedMs = nextUse();
    mNews = true;
    return found->badge;
}

void RawBadgeStore::insert(const QByteArray &path, const FileStamp &stamp, const RawBadge &badge)
{
    const QMutexLocker lock(&mMutex);
    mEntries.insert(path, Entry{stamp, nextUse(), badge});
    mNews = true;
}

bool RawBadgeStore::hasNews() const
{
    const QMutexLocker lock(&mMutex);
    return mNews;
}

void RawBadgeStore::load(const QList<QByteArray> &paths)
{
    if (mFile.isEmpty() || paths.isEmpty())
        return;
    const QSet<QByteArray> wanted(paths.cbegin(), paths.cend());
    const Entries stored = [&] {
        const QMutexLocker reading(&mFileMutex);
        return readStore(mFile, mCountVersion, &wanted);
    }();
    const QMutexLocker lock(&mMutex);
    for (auto at = stored.cbegin(); at != stored.cend(); ++at) {
        if (!mEntries.contains(at.key()))
            mEntries.insert(at.key(), at.value());
        mLastUseMs = std::max(mLastUseMs, at->usedMs);
    }
}

bool RawBadgeStore::save()
{
    if (mFile.isEmpty() || !hasNews())
        return !mFile.isEmpty();
    const QMutexLocker writing(&mFileMutex);
    Entries merged = readStore(mFile, mCountVersion);
    {
        const QMutexLocker lock(&mMutex);
        mNews = false;
        for (auto at = mEntries.cbegin(); at != mEntries.cend(); ++at) {
            const auto there = merged.constFind(at.key());
            if (there == merged.cend() || there->usedMs < at->usedMs)
                merged.insert(at.key(), at.value());
        }
    }
    QList<std::pair<qint64, QByteArray>> kept; // each entry by its last use, encoded
    kept.reserve(merged.size());
    for (auto at = merged.cbegin(); at != merged.cend(); ++at)
        kept.append({at->usedMs, encodedEntry(at.key(), at.value())});
    std::sort(kept.begin(), kept.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    qint64 bytes = encodedHeader(mCountVersion, 0).size() + kChecksumBytes;
    qsizetype fit = 0;
    while (fit < kept.size() && bytes + kept.at(fit).second.size() <= CardLimits::kMaxStoreBytes)
        bytes += kept.at(fit++).second.size();
    QByteArray contents = encodedHeader(mCountVersion, fit);
    contents.reserve(bytes);
    for (qsizetype entry = 0; entry < fit; ++entry)
        contents += kept.at(entry).second;
    contents += QCryptographicHash::hash(contents, kChecksum);

    const QString folder = QFileInfo(mFile).path();
    // The cache tells where the photographs are: its folder is the user's alone, as the XDG
    // base directories ask.
    QDir().mkpath(QFileInfo(folder).path());
    QDir().mkdir(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QSaveFile file(mFile);
    const bool written = file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size() && file.commit();
    if (!written) {
        const QMutexLocker lock(&mMutex);
        mNews = true; // tried again after the next counts
    }
    return written;
}
