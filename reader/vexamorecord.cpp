#include "reader/vexamorecord.h"

#include "reader/blockcachedevice.h"
#include "reader/fallbacktexts.h"
#include "reader/recordfields.h"
#include "reader/regularfile.h"
#include "reader/tiffformat.h"

#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QHash>
#include <QVarLengthArray>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace {

using TiffFormat::kBigEndianMark;
using TiffFormat::kLittleEndianMark;
constexpr quint16 kTiffMagic = TiffFormat::kMagic;
constexpr int kEntrySize = 12;
constexpr int kLinkSize = 4;
constexpr int kMakerNoteHeaderSize = 8; // "LEICA0\x03\0", not examined
// A directory's count, its entries and its link at the most.
constexpr qint64 kMaxDirectoryBytes = 2 + qint64(65535) * kEntrySize + kLinkSize;

// The two entries of a directory that the walk follows besides taking their values.
namespace Tag {
enum : quint16 {
    ExifOffset = 0x8769,
    MakerNotes = 0x927C,
};
}

using RecordFields::kFields;

// The rows of the fields the walk's own code reads.
constexpr int kModel = RecordFields::indexOf("mExifModel");
constexpr int kMakerNoteOffset = RecordFields::indexOf("mMakerNoteOffset");
constexpr int kNextIFDOffset = RecordFields::indexOf("mNextIFDOffset");
constexpr std::array kSubDirectoryPositions{
    RecordFields::indexOf("mSubDirPos3000"),
    RecordFields::indexOf("mSubDirPos3100"),
    RecordFields::indexOf("mSubDirPos3400"),
    RecordFields::indexOf("mSubDirPos3900"),
};

// The fields an entry sets, by tag: each tag's rows lie together in kRoutes, sorted by tag,
// and kFirstRoute gives the first of them, so that an entry costs one look-up whatever its tag
// (most entries a walk meets set nothing).
struct Route
{
    RecordFields::Directory directory;
    quint16 tag;
    int field;
};
constexpr std::size_t routeCount()
{
    std::size_t count = 0;
    for (const auto &field : kFields)
        count += field.directory != RecordFields::Directory::None;
    return count;
}
constexpr auto kRoutes = [] {
    std::array<Route, routeCount()> routes{};
    std::size_t n = 0;
    for (std::size_t i = 0; i < kFields.size(); ++i) {
        if (kFields[i].directory == RecordFields::Directory::None)
            continue;
        // Insertion sort by tag, stable: constexpr, and the table is small.
        std::size_t at = n++;
        const Route route{kFields[i].directory, kFields[i].tag, int(i)};
        for (; at > 0 && routes[at - 1].tag > route.tag; --at)
            routes[at] = routes[at - 1];
        routes[at] = route;
    }
    return routes;
}();
// By tag: 1 + the index in kRoutes of the tag's first route, 0 for a tag that sets nothing.
constexpr auto kFirstRoute = [] {
    static_assert(kRoutes.size() < 255);
    std::array<quint8, 65536> first{};
    for (std::size_t r = kRoutes.size(); r-- > 0;)
        first[kRoutes[r].tag] = quint8(r + 1);
    return first;
}();

// The image ID is stored behind eight bytes that are not part of it.
constexpr qint64 kImageUniqueIDSkip = 8;

constexpr double kLeicaLightValueScale = 100000.0;

// The mark of a text not supplied, made once: every record's texts start as copies of it.
const QString &notSuppliedText()
{
    static const QString text(FallbackText::kNotSupplied);
    return text;
}

QBuffer *bufferWith(const QByteArray &contents)
{
    auto *buffer = new QBuffer;
    buffer->setData(contents);
    return buffer;
}

// A number of size bytes in the given order.
quint32 decode(const uchar *p, int size, bool little)
{
    if (size == 2)
        return little ? qFromLittleEndian<quint16>(p) : qFromBigEndian<quint16>(p);
    return little ? qFromLittleEndian<quint32>(p) : qFromBigEndian<quint32>(p);
}

// A number of T's size in the order given as a type, so that a loop decoding many is made once
// for each order instead of testing it at every number.
template <typename T, bool Little> T decode(const uchar *p, std::bool_constant<Little>)
{
    if constexpr (Little)
        return qFromLittleEndian<T>(p);
    else
        return qFromBigEndian<T>(p);
}

// A map with open addressing and linear probing in a table kept at most half full: a look-up
// costs a few comparisons and an entry no allocation of its own, where the hash tables of Qt
// and of the standard library cost the walk's bookkeeping many times more. Key needs == and
// qHash; values are small (a depth, an index).
template <typename Key, typename Value> class ProbingMap
{
public:
    qsizetype size() const { return qsizetype(mCount); }
    // How many keys the table holds before it grows.
    qsizetype room() const { return qsizetype(mSlots.size()) / 2; }
    // Removes every key, keeping the table's room.
    void clear()
    {
        if (mCount > 0)
            std::fill(mSlots.begin(), mSlots.end(), Slot());
        mCount = 0;
    }
    // The value of key, or nullptr when it has none.
    const Value *find(const Key &key) const
    {
        if (mCount == 0)
            return nullptr;
        const Slot &slot = mSlots[slotOf(key)];
        return slot.used ? &slot.value : nullptr;
    }
    // Gives key the value, adding the key where it has none.
    void insert(const Key &key, Value value) { *findOrAdd(key).first = value; }
    // The value of key, and whether the key was added for it, with a value of Value{}.
    std::pair<Value *, bool> findOrAdd(const Key &key)
    {
        if (2 * (mCount + 1) > mSlots.size())
            grow();
        Slot &slot = mSlots[slotOf(key)];
        const bool added = !slot.used;
        if (added) {
            slot = {key, Value{}, true};
            ++mCount;
        }
        return {&slot.value, added};
    }
    // Removes key, giving the value it had, if any.
    std::optional<Value> take(const Key &key)
    {
        if (mCount == 0)
            return {};
        std::size_t hole = slotOf(key);
        if (!mSlots[hole].used)
            return {};
        const Value value = mSlots[hole].value;
        // The entries after it on the same run move back into the hole, each unless its own
        // slot lies after the hole, so that a look-up still finds every entry before an
        // empty slot.
        for (std::size_t i = next(hole); mSlots[i].used; i = next(i)) {
            if (((i - home(mSlots[i].key)) & mask()) >= ((i - hole) & mask())) {
                mSlots[hole] = mSlots[i];
                hole = i;
            }
        }
        mSlots[hole].used = false;
        --mCount;
        return value;
    }

private:
    struct Slot
    {
        Key key{};
        Value value{};
        bool used = false;
    };
    static constexpr std::size_t kFirstSize = 16;

    std::size_t mask() const { return mSlots.size() - 1; }
    std::size_t home(const Key &key) const { return qHash(key, mSeed) & mask(); }
    std::size_t next(std::size_t i) const { return (i + 1) & mask(); }
    // The slot that holds key, or the empty one where it would go.
    std::size_t slotOf(const Key &key) const
    {
        std::size_t i = home(key);
        while (mSlots[i].used && !(mSlots[i].key == key))
            i = next(i);
        return i;
    }
    void grow()
    {
        const std::vector<Slot> old = std::exchange(mSlots, std::vector<Slot>(std::max(kFirstSize, 2 * mSlots.size())));
        for (const Slot &slot : old) {
            if (slot.used)
                mSlots[slotOf(slot.key)] = slot;
        }
    }

    std::vector<Slot> mSlots; // a power of two in size, or empty
    std::size_t mCount = 0;
    // The process's random seed, as QHash takes it: with a fixed one, a file could name
    // thousands of directories whose positions fall on one run of slots, and every look-up
    // would walk all of it.
    const std::size_t mSeed = QHashSeed::globalSeed();
};

} // namespace

// The walk notes which fields each walk of a directory assigns, so that its effect (every field
// assigned during it, with its last value) can be taken at its end and replayed when the same
// walk comes again.
struct VexamoRecord::Walk
{
    // A set of the record's fields, one bit per row of the table.
    using Fields = quint64;
    static_assert(kFields.size() <= 64);
    static constexpr Fields bit(int field) { return Fields(1) << field; }

    struct Effect
    {
        Fields assigned;
        QVarLengthArray<qint64, 2> values; // of the assigned fields, in the table's order
        int lowestCycleDepth; // see Frame
        // For a walk that entered other directories: their positions, sorted, and how many
        // levels below its own it nested (see Frame).
        QList<quint32> entered;
        bool enteredTooMany = false;
        int height = 0;
    };
    // One directory being walked.
    struct Frame
    {
        Frame(quint64 frameId, std::size_t firstEffect)
            : id(frameId)
            , firstEffectHere(firstEffect)
        {
        }

        quint64 id;
        // The least depth of a directory on the stack that this walk met again as a cycle and
        // did not enter. Below the frame's own depth, the walk depended on the directories it
        // was entered from and is replayed only from the same frame.
        int lowestCycleDepth = INT_MAX;
        // The directories this walk entered, itself or through the walks it replayed: one of
        // them being walked where the walk comes again would not be entered then, so the walk
        // is replayed elsewhere only while none of them is. Beyond ReaderLimits::
        // kMaxEnteredForReplay of them, only from the same frame.
        QList<quint32> entered;
        bool enteredTooMany = false;
        int height = 0; // levels of directories nested below this one
        // Notes a directory this walk entered, walked or replayed with the given effect.
        void noteEntered(quint32 position, const Effect &effect)
        {
            height = qMax(height, effect.height + 1);
            enteredTooMany = enteredTooMany || effect.enteredTooMany;
            if (enteredTooMany)
                return;
            // Both lists are sorted and hold each position once: merged, not sorted again, and
            // only where the walk adds a position this one has not entered.
            if (entered.isEmpty()) {
                entered = effect.entered;
            } else if (!std::includes(entered.cbegin(), entered.cend(), effect.entered.cbegin(),
                                      effect.entered.cend())) {
                QList<quint32> merged;
                merged.reserve(entered.size() + effect.entered.size() + 1);
                std::set_union(entered.cbegin(), entered.cend(), effect.entered.cbegin(), effect.entered.cend(),
                               std::back_inserter(merged));
                entered = std::move(merged);
            }
            if (const auto at = std::lower_bound(entered.begin(), entered.end(), position);
                at == entered.end() || *at != position)
                entered.insert(at, position);
            if (entered.size() > ReaderLimits::kMaxEnteredForReplay) {
                enteredTooMany = true;
                entered = {};
            }
        }
        // Where this frame's directories begin in effectsHere.
        std::size_t firstEffectHere;
    };
    struct Key
    {
        quint32 position;
        bool supportedModel;
        quint64 context; // kAnyContext, or the id of the frame that entered the walk
        bool operator==(const Key &o) const
        {
            return position == o.position && supportedModel == o.supportedModel && context == o.context;
        }
        friend size_t qHash(const Key &k, size_t seed = 0)
        {
            return qHashMulti(seed, k.position, k.supportedModel, k.context);
        }
    };
    static constexpr quint64 kAnyContext = ~quint64(0);
    // The walks of directories (or of maker notes, by position) recorded for replay: their
    // effects in a vector whose freed places are taken again, found by key. An effect is made
    // anew in its place rather than assigned over the one before, as Qt 6.4's QVarLengthArray
    // loses its heap buffer when another is moved onto it.
    template <typename WalkKey> struct RecordedWalks
    {
        ProbingMap<WalkKey, int> byKey;
        std::vector<std::optional<Effect>> effects;
        std::vector<int> freed;

        qsizetype size() const { return byKey.size(); }
        qsizetype room() const { return qMax(byKey.room(), qsizetype(effects.capacity())); }
        void clear()
        {
            byKey.clear();
            effects.clear();
            freed.clear();
        }
        const Effect *find(const WalkKey &key) const
        {
            const int *at = byKey.find(key);
            return at ? &*effects[std::size_t(*at)] : nullptr;
        }
        // Records the effect under key, in place of the one recorded before.
        void insert(const WalkKey &key, Effect &&effect)
        {
            const auto [at, added] = byKey.findOrAdd(key);
            if (!added) {
                effects[std::size_t(*at)].emplace(std::move(effect));
                return;
            }
            if (freed.empty()) {
                *at = int(effects.size());
                effects.emplace_back(std::move(effect));
            } else {
                *at = freed.back();
                freed.pop_back();
                effects[std::size_t(*at)].emplace(std::move(effect));
            }
        }
        void remove(const WalkKey &key)
        {
            if (const std::optional<int> at = byKey.take(key)) {
                effects[std::size_t(*at)].reset();
                freed.push_back(*at);
            }
        }
    };

    // By row of the record's field table. Texts and rationals are kept as the position the
    // last entry gave them and read once after the walk: only the last assignment survives.
    std::array<qint64, kFields.size()> values{};
    Fields everAssigned = 0;
    // The fields assigned since the innermost walk being recorded began (beginRecording).
    Fields assigned = 0;

    std::vector<Frame> frames;
    // Directories (position, supported model) whose walks from a frame were recorded for replay
    // from that frame alone, frame after frame: dropped when it ends, as nothing can replay
    // them. The frame on top has the last of them, from its firstEffectHere on.
    std::vector<std::pair<quint32, bool>> effectsHere;
    ProbingMap<quint32, int> onStack; // the frames' positions → their depths
    quint64 lastFrameId = 0;
    RecordedWalks<Key> directoryEffects;
    RecordedWalks<quint32> makerNoteEffects;
    ProbingMap<qint64, bool> supportedModelAt;
    // The last position asked of supportedModelAt and its answer: the model's entry changes
    // seldom, while every directory asks.
    qint64 lastModelPosition = -1;
    bool lastModelSupported = false;
    QByteArray entryBytes; // the entries of the directories being walked (forEachEntry)
    ProbingMap<quint32, bool> chain; // the directories of the file's chain, IFD0 and those linked

    // The bytes walked so far as disjoint ranges, start → end, and the entries left for
    // directories that share bytes with them.
    std::map<qint64, qint64> walkedRanges;
    qint64 overlappingEntriesLeft = ReaderLimits::kMaxOverlappingEntries;

    // Makes the walk as new for another file, keeping the room of its stack and tables: a
    // thread reading records one after the other (a batch, the fuzzer's inputs) reuses one
    // walk rather than growing them again, a thousand frames for a nest of directories.
    void clear()
    {
        values.fill(0);
        everAssigned = 0;
        assigned = 0;
        frames.clear();
        effectsHere.clear();
        onStack.clear();
        lastFrameId = 0;
        directoryEffects.clear();
        makerNoteEffects.clear();
        supportedModelAt.clear();
        chain.clear();
        lastModelPosition = -1;
        lastModelSupported = false;
        entryBytes.resize(0);
        walkedRanges.clear();
        overlappingEntriesLeft = ReaderLimits::kMaxOverlappingEntries;
    }
    // Whether the walk's room is small enough to be kept for the thread's next file: a
    // hostile file's tables of tens of thousands of walks, or its buffer of as many entries,
    // are given back, and would cost every later file their memory and clearing.
    bool isWorthKeeping() const
    {
        return std::max({qsizetype(frames.capacity()), directoryEffects.room(), makerNoteEffects.room(), onStack.room(),
                         supportedModelAt.room(), chain.room()})
            <= kMaxKeptEntries
            && entryBytes.capacity() <= kMaxKeptEntryBytes;
    }
    static constexpr qsizetype kMaxKeptEntries = 4096;
    // As many directories of a few entries each, on the stack at once.
    static constexpr qsizetype kMaxKeptEntryBytes = kMaxKeptEntries * 4 * kEntrySize;

    bool mayRecord() const
    {
        return directoryEffects.size() + makerNoteEffects.size() < ReaderLimits::kMaxRecordedWalks;
    }
    void set(int field, qint64 value)
    {
        values[field] = value;
        everAssigned |= bit(field);
        assigned |= bit(field);
    }
    bool isSet(int field) const { return (everAssigned & bit(field)) != 0; }
    qint64 value(int field) const { return values[field]; }

    // Calls each field of the set, in the table's order.
    template <typename Call> static void forEachField(Fields fields, Call call)
    {
        for (; fields != 0; fields &= fields - 1)
            call(qCountTrailingZeroBits(fields));
    }
    // Begins recording a walk: sets aside, and gives, the fields the walks around it have
    // assigned so far.
    Fields beginRecording() { return std::exchange(assigned, 0); }
    // Ends the recording that beginRecording gave outer for: the walk's effect, the fields it
    // assigned with their values now. They count as assigned by the walks around it too.
    Effect endRecording(Fields outer, int lowestCycleDepth)
    {
        Effect effect{assigned, {}, lowestCycleDepth, {}, false, 0};
        effect.values.reserve(qPopulationCount(assigned));
        forEachField(assigned, [&](int field) { effect.values.append(values[field]); });
        assigned |= outer;
        return effect;
    }
    void replay(const Effect &effect)
    {
        const qint64 *value = effect.values.cbegin();
        forEachField(effect.assigned, [&](int field) { set(field, *value++); });
    }
    // Whether a walk recorded for any place would be walked the same from the current frame:
    // it nests no deeper than allowed from here, and none of the directories it entered is
    // being walked now.
    bool replayableHere(const Effect &effect) const
    {
        if (effect.height > 0 && qsizetype(frames.size()) + effect.height >= ReaderLimits::kMaxNestedDirectories)
            return false;
        return std::none_of(effect.entered.cbegin(), effect.entered.cend(),
                            [this](quint32 position) { return onStack.find(position) != nullptr; });
    }
    void noteCycleDepth(int depth)
    {
        if (!frames.empty())
            frames.back().lowestCycleDepth = qMin(frames.back().lowestCycleDepth, depth);
    }
    // Whether a walk recorded for replay from the current frame alone can be found: those of
    // a frame are listed from its firstEffectHere on, while those of the chain's directories,
    // walked from no frame, stay recorded.
    bool mayHaveWalksHere() const { return frames.empty() || effectsHere.size() > frames.back().firstEffectHere; }
    // Puts the directory at position on the stack, on top of the frames there.
    void pushFrame(quint32 position)
    {
        onStack.insert(position, int(frames.size()));
        frames.emplace_back(++lastFrameId, effectsHere.size());
    }
    // Takes the directory at position, the frame on top, off the stack: drops the walks recorded
    // for replay from it alone and gives its effect, which the frame below notes as entered.
    // The frame is changed in place and then dropped, not moved out.
    Effect popFrame(quint32 position, Fields outer)
    {
        Frame &frame = frames.back();
        onStack.take(position);
        for (auto at = effectsHere.cbegin() + qsizetype(frame.firstEffectHere); at != effectsHere.cend(); ++at)
            directoryEffects.remove({at->first, at->second, frame.id});
        effectsHere.resize(frame.firstEffectHere);
        Effect effect = endRecording(outer, frame.lowestCycleDepth);
        effect.entered = std::move(frame.entered);
        effect.enteredTooMany = frame.enteredTooMany;
        effect.height = frame.height;
        frames.pop_back();
        noteCycleDepth(effect.lowestCycleDepth);
        if (!frames.empty())
            frames.back().noteEntered(position, effect);
        return effect;
    }

    // How many of count entries a directory over [start, end) may take: all of them unless it
    // shares bytes with a directory walked before. Records the range as walked.
    qint64 entriesAllowed(qint64 start, qint64 end, qint64 count)
    {
        if (start >= end)
            return count;
        auto next = walkedRanges.lower_bound(start);
        bool overlaps = next != walkedRanges.end() && next->first < end;
        // A range ending where this one starts is merged with it, without sharing bytes: a
        // chain of directories one after another stays one range.
        if (next != walkedRanges.begin() && std::prev(next)->second >= start) {
            --next;
            overlaps = overlaps || next->second > start;
        }
        // Merge every range that meets or touches [start, end) into the first of them, which
        // then starts where the earliest of them or this one does: a node changed in place, not
        // one allocated for each directory of a chain.
        if (next == walkedRanges.end() || next->first > end) {
            walkedRanges.emplace_hint(next, start, end);
        } else {
            const auto first = next++;
            qint64 mergedEnd = qMax(first->second, end);
            while (next != walkedRanges.end() && next->first <= end) {
                mergedEnd = qMax(mergedEnd, next->second);
                next = walkedRanges.erase(next);
            }
            first->second = mergedEnd;
            if (first->first > start) {
                auto node = walkedRanges.extract(first);
                node.key() = start;
                walkedRanges.insert(std::move(node));
            }
        }
        if (!overlaps)
            return count;
        const qint64 allowed = qMin(count, overlappingEntriesLeft);
        overlappingEntriesLeft -= allowed;
        return allowed;
    }
};

VexamoRecord::VexamoRecord(QString fileName)
    : VexamoRecord(NativePath{QFile::encodeName(fileName)}, fileName)
{
}

// A file that cannot be opened reads as an empty one.
VexamoRecord::VexamoRecord(const NativePath &path, QString fileName)
    : VexamoRecord(std::move(fileName), nullptr)
{
    qint64 size = 0;
    const int fd = openRegularFileDescriptor(path.bytes, &mOpenError, &size);
    mDevice = new BlockCacheDevice(fd, size);
    mStream = new QDataStream(mDevice);
}

VexamoRecord::VexamoRecord(QString fileName, const QByteArray &contents)
    : VexamoRecord(std::move(fileName), bufferWith(contents))
{
    // The block cache is the only buffer: a buffered QBuffer would first copy up to 16 KiB of
    // the contents into a ring buffer of its own, allocated for every record.
    mSource->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    mDevice = new BlockCacheDevice(mSource);
    mStream = new QDataStream(mDevice);
}

VexamoRecord::VexamoRecord(QString fileName, QIODevice *source)
    : mExifMake(notSuppliedText())
    , mExifModel(notSuppliedText())
    , mExifSoftware(notSuppliedText())
    , mExifDateTimeOriginal(notSuppliedText())
    , mFileName(std::move(fileName))
    , mSource(source)
{
}

void VexamoRecord::closeSource()
{
    mDevice->closeFile();
    if (mSource)
        mSource->close();
}

VexamoRecord::~VexamoRecord()
{
    delete mWalk;
    delete mStream;
    delete mDevice;
    delete mSource;
}

QString VexamoRecord::fileName() const
{
    // What QFileInfo::fileName() gives, without making one for every file of a batch.
    return mFileName.mid(mFileName.lastIndexOf(QLatin1Char('/')) + 1);
}

QSize VexamoRecord::previewSize() const
{
    const auto inBounds = [](qint32 side) { return side > 0 && side <= ReaderLimits::kMaxPreviewSide; };
    if (!mHasPreview || !inBounds(mExifImageWidth) || !inBounds(mExifImageHeight))
        return QSize(0, 0);
    return QSize(mExifImageWidth, mExifImageHeight);
}

qint64 VexamoRecord::bytesRead() const
{
    return mDevice->bytesRead();
}

namespace {

constexpr char kM9Model[] = "M9 Digital Camera";
constexpr char kMonochromModel[] = "M Monochrom";

} // namespace

bool VexamoRecord::isSupportedModel() const
{
    return mExifModel == QLatin1String(kM9Model) || isMonochrom();
}

bool VexamoRecord::isMonochrom() const
{
    return mExifModel == QLatin1String(kMonochromModel);
}

// ---------------------------------------------------------------------------------------------
// Reading

bool VexamoRecord::isLittleEndian() const
{
    return mStream->byteOrder() == QDataStream::LittleEndian;
}

quint32 VexamoRecord::readNumber(qint64 position, int size)
{
    uchar bytes[4];
    return mDevice->readCached(position, reinterpret_cast<char *>(bytes), size) == size
        ? decode(bytes, size, isLittleEndian())
        : 0;
}

template <typename Visit>
void VexamoRecord::forEachEntry(qint64 directory, DirectoryKind kind, quint32 *link, Visit visit)
{
    const bool linked = kind != DirectoryKind::MakerNote;
    const int headerSize = kind == DirectoryKind::MakerNote ? kMakerNoteHeaderSize : 0;
    const bool little = isLittleEndian();
    // Most directories lie whole in one block: their count, entries and link are then taken
    // from it in place, with one look-up of the block.
    const qint64 countAt = directory + headerSize;
    const QByteArrayView inBlock = mDevice->inBlock(countAt, kMaxDirectoryBytes);
    const auto count = quint16(inBlock.size() >= 2 ? decode(reinterpret_cast<const uchar *>(inBlock.data()), 2, little)
                                                   : readNumber(countAt, 2));
    const qint64 start = countAt + 2;
    const qint64 end = start + qint64(count) * kEntrySize;
    const qint64 size = mDevice->size();

    // Entries past the end of the file read as zeros, tag 0, which no walk takes; so only the
    // entries the file holds are read. A field that the end of the file cuts reads as 0.
    const qint64 bytesInFile = qBound<qint64>(0, size - start, end - start);
    const qint64 held = (bytesInFile + kEntrySize - 1) / kEntrySize;
    const qint64 walkEnd = qMin(size, end + (linked ? kLinkSize : 0));
    // The four sub-directories are walked once each, so they never need the budget.
    const qint64 taken = kind == DirectoryKind::SubDirectory ? held : mWalk->entriesAllowed(directory, walkEnd, held);

    // The entries go on the end of one buffer for the whole walk, kept for the directories
    // entered while they are visited and given back after: no allocation per directory once
    // the buffer has grown. It may move while they are visited, so entries are found by
    // offset.
    QByteArray &buffer = mWalk->entryBytes;
    const qsizetype base = buffer.size();
    const qint64 inFile = qMin(bytesInFile, taken * kEntrySize);
    // The link of a directory that the file and the budget hold whole follows its last entry,
    // and is read with the entries.
    const bool linkFollows = linked && inFile == end - start;
    const qint64 toRead = inFile + (linkFollows ? kLinkSize : 0);
    buffer.resize(base + toRead);
    qint64 got = toRead;
    if (start + toRead <= countAt + inBlock.size())
        std::memcpy(buffer.data() + base, inBlock.data() + 2, size_t(toRead));
    else
        got = mDevice->readCached(start, buffer.data() + base, toRead);

    const auto entryAt
        = [&](qint64 offset) { return reinterpret_cast<const uchar *>(buffer.constData() + base + offset); };
    // A directory cut short by the budget for overlapping directories ends the chain; its link
    // is read all the same. One the end of the file cuts is 0.
    if (linked) {
        const quint32 next = !linkFollows ? readNumber(end, kLinkSize)
            : got == toRead               ? decode(entryAt(inFile), kLinkSize, little)
                                          : 0;
        *link = taken < held ? 0 : next;
    }
    // Only the last entry can be cut. The whole ones are decoded in a loop made for the file's
    // byte order, which the fuzzer's instrumentation would otherwise test at every field, and
    // only those whose tag the walk takes or follows: most entries of a hostile file set
    // nothing.
    const qint64 whole = inFile / kEntrySize * kEntrySize;
    const auto visitWhole = [&](auto order) {
        for (qint64 e = 0; e < whole; e += kEntrySize) {
            const uchar *entry = entryAt(e);
            const auto tag = decode<quint16>(entry, order);
            if (kFirstRoute[tag] == 0 && tag != Tag::ExifOffset)
                continue;
            visit(DirectoryEntry{tag, decode<quint16>(entry + 2, order), decode<quint32>(entry + 4, order),
                                 decode<quint32>(entry + 8, order), decode<quint16>(entry + 8, order)});
        }
    };
    if (little)
        visitWhole(std::true_type());
    else
        visitWhole(std::false_type());
    if (whole < taken * kEntrySize) {
        // Of the cut entry, the file holds the first bytes; a field it cuts reads as 0.
        const qint64 bytes = inFile - whole;
        const uchar *entry = entryAt(whole);
        const auto field = [&](int at, int length) -> quint32 {
            return at + length <= bytes ? decode(entry + at, length, little) : 0;
        };
        visit(
            DirectoryEntry{quint16(field(0, 2)), quint16(field(2, 2)), field(4, 4), field(8, 4), quint16(field(8, 2))});
    }
    buffer.resize(base);
}

QString VexamoRecord::readIFDStringEntry(qint64 position)
{
    // A text can run through hundreds of megabytes of a damaged file: it is measured first
    // and then read into a string of its length, so that it takes its two bytes a letter once
    // and is never held as bytes and as letters at the same time. A camera's texts end in the
    // first chunk, which is read in place in the block that holds it: the texts of a camera
    // file lie side by side.
    char chunk[4096];
    const QByteArrayView first = mDevice->inBlock(position, sizeof chunk);
    const char *bytes = first.data();
    qint64 got = first.size();
    qint64 length = 0;
    for (bool inFirst = true;; inFirst = false) {
        const void *zero = got > 0 ? std::memchr(bytes, '\0', size_t(got)) : nullptr; // bytes may be null
        length += zero ? static_cast<const char *>(zero) - bytes : got;
        if (inFirst && (zero || got == 0 || position + got >= mDevice->size()))
            return QString::fromLatin1(bytes, length);
        if (zero || got == 0)
            break;
        got = mDevice->readDirect(position + length, chunk, sizeof chunk);
        bytes = chunk;
    }
    QString text(length, Qt::Uninitialized);
    char16_t *letters = reinterpret_cast<char16_t *>(text.data());
    for (qint64 done = 0; done < length;) {
        got = mDevice->readDirect(position + done, chunk, qMin<qint64>(sizeof chunk, length - done));
        if (got <= 0) { // the file shrank while it was read
            text.truncate(done);
            break;
        }
        std::transform(chunk, chunk + got, letters + done, [](char c) { return char16_t(uchar(c)); });
        done += got;
    }
    return text;
}

bool VexamoRecord::isSupportedModelAt(qint64 position)
{
    // The longer name and its zero byte decide: a text of 18 letters is neither.
    Walk &walk = *mWalk;
    if (position == walk.lastModelPosition)
        return walk.lastModelSupported;
    const bool *known = walk.supportedModelAt.find(position);
    bool supported = known && *known;
    if (!known) {
        char bytes[sizeof kM9Model] = {};
        const qint64 got = mDevice->readDirect(position, bytes, sizeof bytes);
        const qint64 length = std::find(bytes, bytes + got, '\0') - bytes;
        const auto is = [&](const char *name) {
            return length == qint64(std::strlen(name)) && std::memcmp(bytes, name, length) == 0;
        };
        supported = is(kM9Model) || is(kMonochromModel);
        walk.supportedModelAt.insert(position, supported);
    }
    walk.lastModelPosition = position;
    walk.lastModelSupported = supported;
    return supported;
}

// ---------------------------------------------------------------------------------------------
// The container walk

bool VexamoRecord::processFile(const StripDestination &stripDestination)
{
    // The walk of the thread's last record, emptied, if it was worth keeping.
    static thread_local std::unique_ptr<Walk> tSpareWalk;
    delete mWalk;
    mWalk = tSpareWalk ? tSpareWalk.release() : new Walk;
    mFileKind = 0;
    // The header's numbers are read where they lie, as the directories are, a number that the
    // end of the file cuts as 0; the mark reads the same in either order.
    const quint32 mark = readNumber(0, 2);
    if (mark == kBigEndianMark || mark == kLittleEndianMark) {
        mStream->setByteOrder(mark == kBigEndianMark ? QDataStream::BigEndian : QDataStream::LittleEndian);
        if (readNumber(2, 2) == kTiffMagic)
            mFileKind = 1;
    }

    if (mFileKind == 1) {
        quint32 position = readNumber(4, 4);
        // The chain ends at a link of 0 and at a link back to a directory of the chain.
        ProbingMap<quint32, bool> &chain = mWalk->chain;
        do {
            chain.insert(position, true);
            processIFD(position);
            position = quint32(mWalk->value(kNextIFDOffset));
        } while (position != 0 && !chain.find(position));
    }

    // Walked whatever their order in the maker note; two equal positions walk the same
    // bytes twice, with the same result.
    for (const int field : kSubDirectoryPositions) {
        if (mWalk->value(field) != 0)
            processPanasonicSubDirIFD(mWalk->value(field));
    }
    takeValues();
    if (mWalk->isWorthKeeping()) {
        mWalk->clear();
        tSpareWalk.reset(mWalk);
    } else {
        delete mWalk;
    }
    mWalk = nullptr;

    const bool supported = isSupportedModel();
    if (supported && mFileKind == 1) {
        mHasPreview = true;
        if (stripDestination)
            readPreviewStrip(mExifStripOffsets, mExifStripByteCounts, stripDestination);
    }
    closeSource();
    return supported;
}

void VexamoRecord::takeValues()
{
    const Walk &walk = *mWalk;
    const bool little = isLittleEndian();
    // The 32-bit number at position; one the end of the file cuts is 0.
    const auto numberAt = [&](qint64 position) -> quint32 {
        uchar bytes[4] = {};
        const qint64 got = mDevice->readDirect(position, reinterpret_cast<char *>(bytes), sizeof bytes);
        return got == sizeof bytes ? decode(bytes, 4, little) : 0;
    };
    // Texts at the same position are one text, held once: a handful, kept on the stack.
    constexpr qsizetype kTextFields = [] {
        qsizetype count = 0;
        for (const RecordFields::Field &field : kFields)
            count += field.land == RecordFields::Land::Text;
        return count;
    }();
    QVarLengthArray<std::pair<qint64, QString>, kTextFields> texts;
    for (int row = 0; row < int(kFields.size()); ++row) {
        const RecordFields::Field &field = kFields[row];
        if (field.take == RecordFields::Take::None)
            continue;
        const bool set = walk.isSet(row);
        const qint64 value = walk.value(row);
        std::visit(
            [&](auto member) {
                auto &target = this->*member;
                using Type = std::decay_t<decltype(target)>;
                if constexpr (std::is_same_v<Type, QString>) {
                    if (set) {
                        auto text = std::find_if(texts.begin(), texts.end(),
                                                 [value](const auto &t) { return t.first == value; });
                        if (text == texts.end())
                            text = texts.insert(texts.end(), {value, readIFDStringEntry(value)});
                        target = text->second;
                    }
                } else {
                    switch (field.land) {
                    case RecordFields::Land::Numerator:
                        if (set)
                            target = Type(numberAt(value));
                        break;
                    case RecordFields::Land::Denominator:
                        if (set)
                            target = Type(numberAt(value + 4));
                        break;
                    case RecordFields::Land::LightValue: target = Type(qint32(value) / kLeicaLightValueScale); break;
                    default: target = Type(value); break;
                    }
                }
            },
            field.member);
    }
}

void VexamoRecord::takeEntry(RecordFields::Directory directory, const DirectoryEntry &entry)
{
    const int first = kFirstRoute[entry.tag];
    if (first == 0)
        return;
    for (auto route = kRoutes.cbegin() + first - 1; route != kRoutes.cend() && route->tag == entry.tag; ++route) {
        if (route->directory != directory)
            continue;
        qint64 value = entry.value;
        switch (kFields[route->field].take) {
        case RecordFields::Take::ShortValue: value = entry.shortValue; break;
        case RecordFields::Take::ImageIdPosition: value = qint64(entry.value) + kImageUniqueIDSkip; break;
        case RecordFields::Take::NotePosition:
            // Offsets count from the maker note's first byte; the sums wrap at 32 bits.
            value = quint32(quint32(mWalk->value(kMakerNoteOffset)) + entry.value);
            break;
        default: break;
        }
        mWalk->set(route->field, value);
    }
}

void VexamoRecord::readPreviewStrip(quint32 position, quint32 length, const StripDestination &destination)
{
    const QSize size = previewSize();
    // Only the bytes the image needs and the file holds are read.
    const qint64 needed = 3LL * size.width() * size.height();
    const qint64 inFile = qMax<qint64>(0, mDevice->size() - position);
    const qint64 toRead = std::min({needed, qint64(length), inFile});
    if (toRead > 0)
        mPreviewStripLength = mDevice->readDirect(position, destination(toRead), toRead);
}

void VexamoRecord::processIFD(quint32 position)
{
    Walk &walk = *mWalk;
    const bool supportedModel = walk.isSet(kModel) && isSupportedModelAt(walk.value(kModel));
    const quint64 context = walk.frames.empty() ? 0 : walk.frames.back().id;

    // The same bytes walked with the same model and from the same place set the same values.
    const Walk::Key anywhere{position, supportedModel, Walk::kAnyContext};
    if (const Walk::Effect *effect = walk.directoryEffects.find(anywhere); effect && walk.replayableHere(*effect)) {
        walk.replay(*effect);
        if (!walk.frames.empty())
            walk.frames.back().noteEntered(position, *effect);
        return;
    }
    const Walk::Key here{position, supportedModel, context};
    if (const Walk::Effect *effect = walk.mayHaveWalksHere() ? walk.directoryEffects.find(here) : nullptr) {
        walk.replay(*effect);
        walk.noteCycleDepth(effect->lowestCycleDepth);
        if (!walk.frames.empty())
            walk.frames.back().noteEntered(position, *effect);
        return;
    }

    const Walk::Fields outer = walk.beginRecording();
    const int depth = int(walk.frames.size());
    walk.pushFrame(position);

    quint32 link = 0;
    forEachEntry(position, DirectoryKind::Directory, &link, [&](const DirectoryEntry &entry) {
        if (entry.tag == Tag::ExifOffset) {
            // A directory already being walked is not entered again: that would never end.
            // Its own link is overwritten by this directory's, read below.
            if (const int *active = walk.onStack.find(entry.value)) {
                walk.noteCycleDepth(*active);
            } else if (qsizetype(walk.frames.size()) >= ReaderLimits::kMaxNestedDirectories) {
                walk.noteCycleDepth(-1); // cut by depth, which depends on where the walk began
            } else {
                processIFD(entry.value);
            }
            return;
        }
        takeEntry(RecordFields::Directory::Image, entry);
        if (entry.tag == Tag::MakerNotes && walk.isSet(kModel) && isSupportedModelAt(walk.value(kModel)))
            enterMakerNote();
    });
    walk.set(kNextIFDOffset, link);

    Walk::Effect effect = walk.popFrame(position, outer);
    const bool anyContext = effect.lowestCycleDepth >= depth && !effect.enteredTooMany;
    if (!walk.mayRecord())
        return;
    walk.directoryEffects.insert(anyContext ? anywhere : here, std::move(effect));
    if (!anyContext && !walk.frames.empty())
        walk.effectsHere.emplace_back(position, supportedModel);
}

// ---------------------------------------------------------------------------------------------
// The Leica maker note

void VexamoRecord::enterMakerNote()
{
    Walk &walk = *mWalk;
    const quint32 position = quint32(walk.value(kMakerNoteOffset));
    if (const Walk::Effect *effect = walk.makerNoteEffects.find(position)) {
        walk.replay(*effect);
        return;
    }
    const Walk::Fields outer = walk.beginRecording();
    processMakerNoteLeica(position);
    Walk::Effect effect = walk.endRecording(outer, INT_MAX);
    if (walk.mayRecord())
        walk.makerNoteEffects.insert(position, std::move(effect));
}

void VexamoRecord::processMakerNoteLeica(qint64 position)
{
    forEachEntry(position, DirectoryKind::MakerNote, nullptr,
                 [this](const DirectoryEntry &entry) { takeEntry(RecordFields::Directory::MakerNote, entry); });
}

void VexamoRecord::processPanasonicSubDirIFD(qint64 position)
{
    quint32 link = 0; // read, not followed
    forEachEntry(position, DirectoryKind::SubDirectory, &link,
                 [this](const DirectoryEntry &entry) { takeEntry(RecordFields::Directory::SubDirectory, entry); });
}
