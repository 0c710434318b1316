// The card model without a window: the rows' texts and roles, sorting and filtering by the
// tables the window offers, verdicts given while files are read, the jobs that read a folder
// and count its raw data, and the store that keeps the counts.

#include "card/cardfilter.h"
#include "card/cardjobs.h"
#include "card/cardlimits.h"
#include "card/cardmodel.h"
#include "card/cardreading.h"
#include "card/rawbadgestore.h"
#include "tests/common/dngbuilder.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QMutex>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

CardEntry entry(std::optional<qint32> shutter, const QString &taken, std::optional<int> rating = std::nullopt,
                const QString &label = QString(), const QString &lens = QString())
{
    CardEntry made;
    made.shutter = shutter;
    made.taken = taken;
    made.verdict.rating = rating;
    made.verdict.label = label;
    made.lens = lens;
    return made;
}

// The paths' file names in the order the filter shows them.
QStringList shown(const CardFilter &filter)
{
    QStringList names;
    for (int row = 0; row < filter.rowCount(); ++row)
        names << filter.index(row, 0).data().toString();
    return names;
}

// A raw image whose red photosites all sit at white: red clips, nothing else does.
RawContents redClipped()
{
    RawContents raw;
    raw.white = 1000;
    for (int y = 0; y < raw.height; ++y)
        for (int x = 0; x < raw.width; ++x)
            raw.codes << quint16(y % 2 == 0 && x % 2 == 0 ? 1000 : 100);
    return raw;
}

// A raw count that holds the first count of one file (if named) until it is told to stop, and
// counts the rest as the card does; it notes how often each file was counted.
class HeldCount
{
public:
    explicit HeldCount(const QByteArray &held = {})
        : mHeld(held)
    {
    }
    std::optional<RawBadge> operator()(const QByteArray &path, const RawStop &stop)
    {
        {
            const QMutexLocker lock(&mMutex);
            if (mCalls[path]++ > 0 || path != mHeld)
                return countRawBadge(path, stop);
        }
        mHolding.storeRelease(1);
        const QDeadlineTimer deadline(10000);
        while (!stop()) {
            if (deadline.hasExpired())
                return RawBadge{RawBadge::State::Counted, {}, {}, {}};
            QThread::msleep(1);
        }
        mStopped.storeRelease(1);
        return std::nullopt;
    }
    int calls(const QByteArray &path)
    {
        const QMutexLocker lock(&mMutex);
        return mCalls.value(path);
    }
    bool holding() const { return mHolding.loadAcquire(); }
    bool stopped() const { return mStopped.loadAcquire(); }

private:
    const QByteArray mHeld;
    QMutex mMutex;
    QHash<QByteArray, int> mCalls;
    QAtomicInt mHolding;
    QAtomicInt mStopped;
};

// Jobs whose raw counts are noted, on the store in file.
struct NotedJobs
{
    explicit NotedJobs(const QString &file)
        : jobs(&model, file)
    {
        jobs.setRawCount(
            [counts = counts](const QByteArray &path, const RawStop &stop) { return (*counts)(path, stop); });
    }
    // Opens folder and waits until every file is counted.
    bool open(const QString &folder)
    {
        QSignalSpy counted(&jobs, &CardJobs::allCounted);
        jobs.openFolder(QFile::encodeName(folder), 1);
        return counted.wait();
    }
    RawBadge badge(int row) const
    {
        const QModelIndex at = model.index(row);
        return RawBadge{RawBadge::State(at.data(CardModel::RawStateRole).toInt()),
                        at.data(CardModel::RawClippedRole).toStringList(),
                        at.data(CardModel::FocusRole).isValid()
                            ? std::optional<double>(at.data(CardModel::FocusRole).toDouble())
                            : std::nullopt,
                        at.data(CardModel::RawErrorRole).toString()};
    }
    std::shared_ptr<HeldCount> counts = std::make_shared<HeldCount>();
    CardModel model;
    CardJobs jobs;
};

bool operator==(const RawBadge &a, const RawBadge &b)
{
    return a.state == b.state && a.clipped == b.clipped && a.focusScore == b.focusScore && a.error == b.error;
}

const FileStamp kStamp{1000, 5};
const RawBadge kClippedBadge{RawBadge::State::Counted, {QStringLiteral("R"), QStringLiteral("gray")}, 37.25, {}};
const RawBadge kUnreadableBadge{RawBadge::State::Unreadable, {}, {}, QStringLiteral("no BitsPerSample (258)")};

} // namespace

class TestCardModel : public QObject
{
    Q_OBJECT

    // The user's cache, for the jobs made without a store of their own.
    QTemporaryDir mCache;

private slots:
    void initTestCase();
    void rowsAndRoles();
    void sortKeys_data();
    void sortKeys();
    void filters_data();
    void filters();
    void verdictGivenWhileReading();
    void readingAFolder();
    void countsStopWhenNotWanted();
    void walksBeforeCounts();
    void badgesKeptOnDisk();
    void damagedStoreIgnored_data();
    void damagedStoreIgnored();
    void storeMergedAndBounded();
    void unwritableStoreHarmless();
    void uprightThumbnail();
};

void TestCardModel::initTestCase()
{
    QVERIFY(mCache.isValid());
    qputenv("XDG_CACHE_HOME", QFile::encodeName(mCache.path()));
    QCOMPARE(RawBadgeStore::defaultFile(), mCache.filePath(QStringLiteral("vexamo/raw-badges")));
}

void TestCardModel::rowsAndRoles()
{
    CardModel model;
    model.setFiles({"/card/100LEICA/L1000001.DNG", "/card/101LEICA/L1000002.DNG"});
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.index(1).data().toString(), QStringLiteral("L1000002.DNG"));
    QCOMPARE(model.rowOf("/card/101LEICA/L1000002.DNG"), 1);
    QVERIFY(!model.index(0).data(CardModel::ReadRole).toBool());

    QSignalSpy allRead(&model, &CardModel::allRead);
    CardEntry refused;
    refused.error = QStringLiteral("Not a TIFF file");
    model.setEntry(0, refused);
    model.setEntry(1, entry(4711, QStringLiteral("2012:05:01 10:11:12"), 3));
    QCOMPARE(allRead.count(), 1);
    QCOMPARE(model.index(0).data(Qt::ToolTipRole).toString(), QStringLiteral("Not a TIFF file"));
    QCOMPARE(model.index(1).data(CardModel::ShutterRole).toInt(), 4711);
    QCOMPARE(model.index(1).data(CardModel::RatingRole).toInt(), 3);
    QVERIFY(!model.index(0).data(CardModel::RatingRole).isValid());
}

void TestCardModel::sortKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QStringList>("order");
    // c has no shutter number and b is not read: both after the rest, in the search's order.
    QTest::newRow("name") << 0 << QStringList{"a.DNG", "b.DNG", "c.DNG", "d.DNG"};
    QTest::newRow("time taken") << 1 << QStringList{"d.DNG", "c.DNG", "a.DNG", "b.DNG"};
    QTest::newRow("shutter number") << 2 << QStringList{"d.DNG", "a.DNG", "b.DNG", "c.DNG"};
    // a and d equally sharp, in the search's order; c not measured.
    QTest::newRow("sharpest first") << 3 << QStringList{"b.DNG", "a.DNG", "d.DNG", "c.DNG"};
}

void TestCardModel::sortKeys()
{
    QFETCH(int, key);
    QFETCH(QStringList, order);
    CardModel model;
    model.setFiles({"/f/a.DNG", "/f/b.DNG", "/f/c.DNG", "/f/d.DNG"});
    CardFilter filter;
    filter.setSourceModel(&model);
    filter.setSortKey(cardSortKeys().at(key).role);
    model.setEntry(0, entry(300, QStringLiteral("2012:05:03 08:00:00")));
    model.setEntry(2, entry(std::nullopt, QStringLiteral("2012:05:02 23:59:59")));
    model.setEntry(3, entry(9, QStringLiteral("2011:12:31 12:00:00")));
    const auto counted = [](std::optional<double> focus) {
        RawBadge badge;
        badge.state = RawBadge::State::Counted;
        badge.focusScore = focus;
        return badge;
    };
    model.setRawBadge(0, counted(12.5));
    model.setRawBadge(1, counted(40.2));
    model.setRawBadge(2, counted(std::nullopt));
    model.setRawBadge(3, counted(12.5));
    QCOMPARE(shown(filter), order);
}

void TestCardModel::filters_data()
{
    using Kind = CardFilterChoice::Kind;
    QTest::addColumn<CardFilterChoice>("choice");
    QTest::addColumn<QStringList>("files");
    QTest::newRow("all") << CardFilterChoice{} << QStringList{"a", "b", "c", "d", "e"};
    QTest::newRow("3 stars or more") << CardFilterChoice{Kind::MinStars, 3, {}} << QStringList{"b", "c"};
    QTest::newRow("rejected") << CardFilterChoice{Kind::Rejected, 0, {}} << QStringList{"d"};
    // Rated 0 is unrated, as the editors read it.
    QTest::newRow("unrated") << CardFilterChoice{Kind::Unrated, 0, {}} << QStringList{"a", "e"};
    QTest::newRow("green") << CardFilterChoice{Kind::Label, 0, QStringLiteral("Green")} << QStringList{"c", "d"};
    QTest::newRow("lens") << CardFilterChoice{Kind::Lens, 0, QStringLiteral("Summilux-M 35")} << QStringList{"b"};
    QTest::newRow("clipped") << CardFilterChoice{Kind::Clipped, 0, {}} << QStringList{"e"};
}

void TestCardModel::filters()
{
    QFETCH(CardFilterChoice, choice);
    QFETCH(QStringList, files);
    CardModel model;
    model.setFiles({"/f/a", "/f/b", "/f/c", "/f/d", "/f/e"});
    model.setEntry(0, entry(1, {}, 0));
    model.setEntry(1, entry(2, {}, 3, {}, QStringLiteral("Summilux-M 35")));
    model.setEntry(2, entry(3, {}, 5, QStringLiteral("Green")));
    model.setEntry(3, entry(4, {}, -1, QStringLiteral("Green")));
    model.setEntry(4, entry(5, {}));
    model.setRawBadge(4, RawBadge{RawBadge::State::Counted, {QStringLiteral("G")}, {}, {}});
    CardFilter filter;
    filter.setSourceModel(&model);
    filter.setChoice(choice);
    QCOMPARE(shown(filter), files);
}

// A key pressed before a file's walk has come back: the verdict stays, the sidecar read
// before it does not win; and the filter follows a verdict at once.
void TestCardModel::verdictGivenWhileReading()
{
    CardModel model;
    model.setFiles({"/f/a", "/f/b"});
    CardFilter filter;
    filter.setSourceModel(&model);
    filter.setChoice({CardFilterChoice::Kind::Unrated, 0, {}});
    QCOMPARE(shown(filter), (QStringList{"a", "b"}));

    model.setVerdict(0, Verdict{4, QStringLiteral("Red")}, false);
    QCOMPARE(shown(filter), QStringList{"b"});
    model.setEntry(0, entry(1, {}, 1));
    QCOMPARE(model.index(0).data(CardModel::RatingRole).toInt(), 4);
    QCOMPARE(model.index(0).data(CardModel::LabelRole).toString(), QStringLiteral("Red"));
    QVERIFY(!model.index(0).data(CardModel::VerdictSavedRole).toBool());
    QCOMPARE(model.index(0).data(Qt::ToolTipRole).toString(), QStringLiteral("The verdict is not saved"));
}

// A folder with a subfolder, a file the reader refuses, a file without raw data and one whose
// red channel clips: every file read, the refused one greyed and not counted.
void TestCardModel::readingAFolder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    DngContents clipped;
    clipped.raw = redClipped();
    writeFile(dir.path(), QStringLiteral("L1000001.DNG"), buildDng(clipped));
    writeFile(dir.path(), QStringLiteral("L1000002.DNG"), "just text\n");
    QDir(dir.path()).mkdir(QStringLiteral("101LEICA"));
    DngContents noRaw;
    noRaw.orientation = 6;
    writeFile(dir.filePath(QStringLiteral("101LEICA")), QStringLiteral("L1000003.dng"), buildDng(noRaw));

    CardModel model;
    CardJobs jobs(&model);
    jobs.setThreadCount(2);
    QSignalSpy counted(&jobs, &CardJobs::allCounted);
    jobs.openFolder(QFile::encodeName(dir.path()), 1);
    QVERIFY(counted.wait());
    QVERIFY(jobs.isIdle());
    // In vexamo-info's order: the subfolder's path sorts first.
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.index(0).data().toString(), QStringLiteral("L1000003.dng"));
    QCOMPARE(model.index(1).data().toString(), QStringLiteral("L1000001.DNG"));
    QCOMPARE(model.readCount(), 3);

    QCOMPARE(model.index(1).data(CardModel::RawClippedRole).toStringList(), QStringList{"R"});
    QCOMPARE(model.index(1).data(CardModel::ShutterRole).toInt(), 0x1A2B);
    QVERIFY(!model.index(2).data(CardModel::ErrorRole).toString().isEmpty());
    QVERIFY(model.index(2).data(CardModel::ThumbnailRole).value<QImage>().isNull());
    QCOMPARE(RawBadge::State(model.index(2).data(CardModel::RawStateRole).toInt()), RawBadge::State::NotCounted);
    QCOMPARE(RawBadge::State(model.index(0).data(CardModel::RawStateRole).toInt()), RawBadge::State::Unreadable);
    QCOMPARE(model.countedCount(), 2);

    // Left for another folder: nothing of the first comes in after.
    QTemporaryDir other;
    writeFile(other.path(), QStringLiteral("L2.DNG"), buildDng());
    jobs.openFolder(QFile::encodeName(other.path()), 1);
    QVERIFY(counted.wait());
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.index(0).data().toString(), QStringLiteral("L2.DNG"));
}

// A count under way stops when its row scrolls away, and the file is counted later; and when
// its folder is left, leaving no badge to be found when the folder is opened again.
void TestCardModel::countsStopWhenNotWanted()
{
    QTemporaryDir dir;
    const QByteArray first = QFile::encodeName(writeFile(dir.path(), QStringLiteral("L1000001.DNG"), buildDng()));
    const QByteArray second = QFile::encodeName(writeFile(dir.path(), QStringLiteral("L1000002.DNG"), buildDng()));
    CardModel model;
    CardJobs jobs(&model);
    jobs.setThreadCount(1);
    auto scrolled = std::make_shared<HeldCount>(first);
    jobs.setRawCount([scrolled](const QByteArray &path, const RawStop &stop) { return (*scrolled)(path, stop); });
    QSignalSpy counted(&jobs, &CardJobs::allCounted);
    const QMetaObject::Connection firstInView
        = connect(&jobs, &CardJobs::folderSearched, this, [&jobs] { jobs.setInView({0}); });
    jobs.openFolder(QFile::encodeName(dir.path()), 1);
    QTRY_VERIFY(scrolled->holding());
    disconnect(firstInView);
    jobs.setInView({1});
    QVERIFY(counted.wait());
    QVERIFY(scrolled->stopped());
    QCOMPARE(scrolled->calls(first), 2);
    QCOMPARE(scrolled->calls(second), 1);
    QCOMPARE(model.countedCount(), 2);

    QTemporaryDir left;
    const QByteArray held = QFile::encodeName(writeFile(left.path(), QStringLiteral("L1000003.DNG"), buildDng()));
    auto leaving = std::make_shared<HeldCount>(held);
    jobs.setRawCount([leaving](const QByteArray &path, const RawStop &stop) { return (*leaving)(path, stop); });
    jobs.openFolder(QFile::encodeName(left.path()), 1);
    QTRY_VERIFY(leaving->holding());
    counted.clear();
    jobs.openFolder(QFile::encodeName(dir.path()), 1);
    QVERIFY(counted.wait());
    QVERIFY(leaving->stopped());
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.countedCount(), 2);
    jobs.openFolder(QFile::encodeName(left.path()), 1);
    QVERIFY(counted.wait());
    QCOMPARE(leaving->calls(held), 2);
    QCOMPARE(model.countedCount(), 1);
}

// Every file's walk comes before the first count, also that of a row in view: a count reads
// the whole file, and the grid's texts, its sorting and its title wait for the walks.
void TestCardModel::walksBeforeCounts()
{
    QTemporaryDir dir;
    const QByteArray first = QFile::encodeName(writeFile(dir.path(), QStringLiteral("L1000001.DNG"), buildDng()));
    for (const QString &name : {QStringLiteral("L1000002.DNG"), QStringLiteral("L1000003.DNG")})
        writeFile(dir.path(), name, buildDng());
    CardModel model;
    CardJobs jobs(&model);
    jobs.setThreadCount(1);
    auto held = std::make_shared<HeldCount>(first);
    jobs.setRawCount([held](const QByteArray &path, const RawStop &stop) { return (*held)(path, stop); });
    QSignalSpy counted(&jobs, &CardJobs::allCounted);
    connect(&jobs, &CardJobs::folderSearched, this, [&jobs] { jobs.setInView({0}); });
    jobs.openFolder(QFile::encodeName(dir.path()), 1);
    QTRY_VERIFY(held->holding());
    const auto read = [&model] {
        int rows = 0;
        for (int row = 0; row < model.rowCount(); ++row)
            rows += model.index(row).data(CardModel::ReadRole).toBool();
        return rows;
    };
    QTRY_COMPARE(read(), 3);
    jobs.setInView({1});
    QVERIFY(counted.wait());
    QCOMPARE(model.countedCount(), 3);
}

// A card opened again by new jobs, as after a restart: its badges come from the store, none
// counted; a file changed since is counted again.
void TestCardModel::badgesKeptOnDisk()
{
    QTemporaryDir dir;
    QTemporaryDir cache;
    DngContents clipped;
    clipped.raw = redClipped();
    const QByteArray first
        = QFile::encodeName(writeFile(dir.path(), QStringLiteral("L1000001.DNG"), buildDng(clipped)));
    const QByteArray second = QFile::encodeName(writeFile(dir.path(), QStringLiteral("L1000002.DNG"), buildDng()));
    const QString store = cache.filePath(QStringLiteral("vexamo/raw-badges"));
    RawBadge counted[2];
    {
        NotedJobs jobs(store);
        QVERIFY(jobs.open(dir.path()));
        QCOMPARE(jobs.counts->calls(first) + jobs.counts->calls(second), 2);
        counted[0] = jobs.badge(0);
        counted[1] = jobs.badge(1);
        QCOMPARE(counted[0].clipped, QStringList{"R"});
        QCOMPARE(counted[1].state, RawBadge::State::Unreadable);
    } // written as the jobs end
    QVERIFY(QFileInfo(store).isFile());
    QCOMPARE(QFileInfo(cache.filePath(QStringLiteral("vexamo"))).permissions() & QFileDevice::ReadOther,
             QFileDevice::Permissions());

    NotedJobs again(store);
    QVERIFY(again.open(dir.path()));
    QCOMPARE(again.counts->calls(first) + again.counts->calls(second), 0);
    QVERIFY(again.badge(0) == counted[0]);
    QVERIFY(again.badge(1) == counted[1]);

    QFile changed(QFile::decodeName(first));
    QVERIFY(changed.open(QIODevice::ReadWrite));
    QVERIFY(changed.setFileTime(changed.fileTime(QFileDevice::FileModificationTime).addSecs(1),
                                QFileDevice::FileModificationTime));
    NotedJobs afterChange(store);
    QVERIFY(afterChange.open(dir.path()));
    QCOMPARE(afterChange.counts->calls(first), 1);
    QCOMPARE(afterChange.counts->calls(second), 0);
    QVERIFY(afterChange.badge(0) == counted[0]);
}

void TestCardModel::damagedStoreIgnored_data()
{
    QTest::addColumn<int>("cutTo"); // the bytes kept, from the end where negative; 0 keeps all
    QTest::addColumn<int>("changedByte"); // -1 for none
    QTest::addColumn<quint32>("countVersion");
    QTest::addColumn<bool>("read");
    QTest::newRow("whole") << 0 << -1 << kRawBadgeVersion << true;
    QTest::newRow("empty") << -1000000 << -1 << kRawBadgeVersion << false;
    QTest::newRow("cut in the header") << 10 << -1 << kRawBadgeVersion << false;
    QTest::newRow("cut in an entry") << 60 << -1 << kRawBadgeVersion << false;
    QTest::newRow("cut before its checksum") << -32 << -1 << kRawBadgeVersion << false;
    QTest::newRow("its last byte cut") << -1 << -1 << kRawBadgeVersion << false;
    QTest::newRow("a clipped channel changed") << 0 << 77 << kRawBadgeVersion << false;
    QTest::newRow("written for another count") << 0 << -1 << kRawBadgeVersion + 1 << false;
}

// A store damaged, cut or of another count is as none: nothing found, nothing shown from it.
void TestCardModel::damagedStoreIgnored()
{
    QFETCH(int, cutTo);
    QFETCH(int, changedByte);
    QFETCH(quint32, countVersion);
    QFETCH(bool, read);
    QTemporaryDir cache;
    const QString file = cache.filePath(QStringLiteral("raw-badges"));
    RawBadgeStore written(file);
    written.insert("/card/L1000001.DNG", kStamp, kClippedBadge);
    written.insert("/card/L1000002.DNG", kStamp, kUnreadableBadge);
    QVERIFY(written.save());
    QFile stored(file);
    QVERIFY(stored.open(QIODevice::ReadWrite));
    QByteArray bytes = stored.readAll();
    if (cutTo != 0)
        bytes = cutTo > 0 ? bytes.left(cutTo) : bytes.chopped(std::min(-cutTo, int(bytes.size())));
    if (changedByte >= 0)
        bytes[changedByte] = char(bytes[changedByte] ^ 0x01);
    stored.resize(0);
    stored.write(bytes);
    stored.close();

    RawBadgeStore again(file, countVersion);
    again.load({"/card/L1000001.DNG", "/card/L1000002.DNG"});
    const std::optional<RawBadge> first = again.find("/card/L1000001.DNG", kStamp);
    const std::optional<RawBadge> second = again.find("/card/L1000002.DNG", kStamp);
    QCOMPARE(first.has_value(), read);
    QCOMPARE(second.has_value(), read);
    if (read) {
        QVERIFY(*first == kClippedBadge);
        QVERIFY(*second == kUnreadableBadge);
        QVERIFY(!again.find("/card/L1000001.DNG", FileStamp{kStamp.size, kStamp.modifiedNs + 1}));
        QVERIFY(!again.find("/card/L1000001.DNG", FileStamp{kStamp.size + 1, kStamp.modifiedNs}));
    }
}

// Two windows' badges both kept; past the store's size, those used longest ago are dropped.
void TestCardModel::storeMergedAndBounded()
{
    QTemporaryDir cache;
    const QString file = cache.filePath(QStringLiteral("vexamo/raw-badges"));
    RawBadgeStore one(file);
    RawBadgeStore other(file);
    one.insert("/card/one.DNG", kStamp, kClippedBadge);
    other.insert("/card/other.DNG", kStamp, kUnreadableBadge);
    QVERIFY(one.save());
    QVERIFY(other.save());
    RawBadgeStore both(file);
    both.load({"/card/one.DNG", "/card/other.DNG"});
    QVERIFY(both.find("/card/one.DNG", kStamp));
    QVERIFY(both.find("/card/other.DNG", kStamp));
    // Only the badges of the files asked for are read in.
    RawBadgeStore part(file);
    part.load({"/card/one.DNG"});
    QVERIFY(part.find("/card/one.DNG", kStamp));
    QVERIFY(!part.find("/card/other.DNG", kStamp));

    // Paths of PATH_MAX: the store holds some 2,000 of them.
    const auto longPath = [](int i) {
        return QByteArray("/card/") + QByteArray::number(i).rightJustified(CardLimits::kMaxStorePathBytes - 6, '0');
    };
    const int files = int(CardLimits::kMaxStoreBytes / CardLimits::kMaxStorePathBytes) + 100;
    for (int i = 0; i < files; ++i)
        both.insert(longPath(i), kStamp, kClippedBadge);
    QVERIFY(both.save());
    QVERIFY(QFileInfo(file).size() <= CardLimits::kMaxStoreBytes);
    RawBadgeStore bounded(file);
    bounded.load({longPath(files - 1), longPath(0), "/card/one.DNG"});
    QVERIFY(bounded.find(longPath(files - 1), kStamp));
    QVERIFY(!bounded.find(longPath(0), kStamp));
    QVERIFY(!bounded.find("/card/one.DNG", kStamp));
}

// A cache folder that cannot be made, or a named pipe where the store is: the card is counted
// and shown as without a store, and nothing waits.
void TestCardModel::unwritableStoreHarmless()
{
    QTemporaryDir dir;
    writeFile(dir.path(), QStringLiteral("L1000001.DNG"), buildDng());
    const QString notAFolder = writeFile(dir.path(), QStringLiteral("cache"), "a file\n");
    const QString pipe = dir.filePath(QStringLiteral("raw-badges"));
    QCOMPARE(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    for (const QString &file : {notAFolder + QStringLiteral("/vexamo/raw-badges"), pipe}) {
        RawBadgeStore store(file);
        store.load({"/card/L1000001.DNG"});
        store.insert("/card/L1000001.DNG", kStamp, kClippedBadge);
        if (file != pipe)
            QVERIFY(!store.save());
        QVERIFY(store.find("/card/L1000001.DNG", kStamp));
        NotedJobs jobs(file);
        QVERIFY(jobs.open(dir.path()));
        QCOMPARE(jobs.model.countedCount(), 1);
    }
}

void TestCardModel::uprightThumbnail()
{
    QTemporaryDir dir;
    DngContents portrait;
    portrait.orientation = 8;
    const QString path = writeFile(dir.path(), QStringLiteral("p.DNG"), buildDng(portrait));
    const CardEntry read = readCardEntry(QFile::encodeName(path), 2);
    QVERIFY(read.error.isEmpty());
    // 320 × 240 turned a quarter: 240 × 320, fitted into 160 × 120 at twice the pixels.
    QCOMPARE(read.thumbnail.size(), QSize(180, 240));
    QCOMPARE(read.thumbnail.deviceIndependentSize(), QSizeF(90, 120));
    // Turned anticlockwise: the preview's black top left corner lies at the bottom left, its
    // bottom right (red 63, green 239) at the top right.
    const QColor bottomLeft = read.thumbnail.pixelColor(0, read.thumbnail.height() - 1);
    QVERIFY2(bottomLeft.red() < 16 && bottomLeft.green() < 16, qPrintable(bottomLeft.name()));
    QVERIFY(read.thumbnail.pixelColor(read.thumbnail.width() - 1, 0).green() > 200);
}

QTEST_GUILESS_MAIN(TestCardModel)
#include "tst_cardmodel.moc"
