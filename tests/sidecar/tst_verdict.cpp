/*
 * Tests how a rating and a label are written to and read from the XMP sidecar of a DNG. A test
 * usually puts a sidecar in place, calls writeVerdict, then checks the result with readVerdict,
 * the raw bytes, the XMP toolkit or ExifTool, and lists the folder to find files left behind.
 * Others fork a writer and kill it, or put limits, locks, links and permissions in its way. They
 * share a temporary folder and a DNG path, both renewed by init.
 */
#include "sidecar/verdict.h"

#include "sidecar/sidecarfile.h"
#include "sidecar/sidecarlimits.h"

#include "tests/common/dngbuilder.h"
#include "tests/common/filesizelimit.h"
#include "tests/common/missingpackage.h"
#include "tests/common/xmpsidecars.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <exempi/xmp.h>
#include <exempi/xmpconsts.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <tuple>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

// Both types are used as columns of test data, which Qt Test stores in a QVariant.
Q_DECLARE_METATYPE(std::optional<int>)
Q_DECLARE_METATYPE(Staging)

namespace {

// A missing or unreadable file gives an empty array as well, so a comparison proves something only
// against content that is not empty.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes into the existing file rather than replacing it, so its inode and mode stay. The tests
// use it to play the other program.
bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Every leaf of a packet as the toolkit sees it, keyed by namespace and path: the value and its
// option bits.
QMap<QString, QString> toolkitProperties(const QByteArray &packet)
{
    QMap<QString, QString> properties;
    XmpPtr xmp = xmp_new_empty();
    // A packet that does not parse gives an empty map. Two such maps would compare as equal, so a
    // caller should make sure that its expected map holds something.
    if (!xmp_parse(xmp, packet.constData(), size_t(packet.size()))) {
        xmp_free(xmp);
        return properties;
    }
    // No schema and no path given: the walk starts at the root and covers each namespace in the
    // packet.
    XmpIteratorPtr iterator = xmp_iterator_new(xmp, nullptr, nullptr, XMP_ITER_PROPERTIES);
    XmpStringPtr schema = xmp_string_new(), path = xmp_string_new(), value = xmp_string_new();
    uint32_t options = 0;
    while (xmp_iterator_next(iterator, schema, path, value, &options)) {
        properties.insert(QString::fromUtf8(xmp_string_cstr(schema)) + QLatin1Char(' ')
                              + QString::fromUtf8(xmp_string_cstr(path)),
                          QString::fromUtf8(xmp_string_cstr(value)) + QStringLiteral(" [")
                              + QString::number(options, 16) + QLatin1Char(']'));
    }
    xmp_string_free(schema);
    xmp_string_free(path);
    xmp_string_free(value);
    xmp_iterator_free(iterator);
    xmp_free(xmp);
    return properties;
}

// Empty where the program is not installed; tests ask this first and skip themselves.
QString tool(const char *name)
{
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

// What a program prints for its arguments; empty where it failed.
QByteArray output(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    // The exit code means something only after a normal exit, so a crash is checked for on its
    // own.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QByteArray();
    return process.readAllStandardOutput();
}

// ExifTool's reading of a sidecar's XMP, each tag with its group, structures kept whole.
QJsonObject exifToolXmp(const QString &path)
{
    // -G1 puts the group before the tag, as in "XMP-xmp:Rating", and -n gives plain values instead
    // of ExifTool's wording for them.
    const QByteArray json = output(tool("exiftool"),
                                   {QStringLiteral("-j"), QStringLiteral("-struct"), QStringLiteral("-G1"),
                                    QStringLiteral("-n"), QStringLiteral("-XMP:all"), path});
    // ExifTool answers with an array of one object per file. Output that is empty or not JSON ends
    // as an empty object here, without an error.
    return QJsonDocument::fromJson(json).array().at(0).toObject();
}

// Hidden and system entries are listed too: the writers' temporary names start with a dot, and a
// FIFO or a broken link counts as a system entry.
QStringList files(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// The user and group nobody, which own nothing here.
constexpr uid_t kNobody = 65534;

// Whether the file system under folder makes files without a name (O_TMPFILE).
bool unnamedFilesIn(const QString &folder)
{
    // O_TMPFILE takes the folder itself as its path and makes no entry in it, so the probe leaves
    // nothing behind.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// An access ACL in the kernel's form (system.posix_acl_access): the owner and user read and
// write, the group reads, others nothing.
QByteArray posixAcl(uid_t user)
{
    enum : quint16 { UserObj = 0x01, User = 0x02, GroupObj = 0x04, Mask = 0x10, Other = 0x20 };
    constexpr quint32 kVersion = 2;
    // The id of entries that name no particular user or group.
    constexpr quint32 kNoId = 0xFFFFFFFF;
    QByteArray acl;
    // Appends the bytes of a value as they lie in memory. Its type decides the width and the
    // caller the byte order: 2 + 2 + 4 bytes per entry make 4 + 5 * 8 = 44 bytes in all.
    const auto put = [&acl](auto value) { acl.append(reinterpret_cast<const char *>(&value), sizeof value); };
    put(qToLittleEndian(kVersion));
    // The kernel takes the entries in this order. The mask of 6 leaves the named user's read and
    // write in force, and an entry for a named user requires a mask.
    for (const auto &[tag, permissions, id] : {std::tuple<quint16, quint16, quint32>{UserObj, 6, kNoId},
                                               {User, 6, user},
                                               {GroupObj, 4, kNoId},
                                               {Mask, 6, kNoId},
                                               {Other, 0, kNoId}}) {
        put(qToLittleEndian(tag));
        put(qToLittleEndian(permissions));
        put(qToLittleEndian(id));
    }
    return acl;
}

} // namespace

// Qt Test runs the private slots in the order declared; a slot ending in _data supplies the rows
// for the slot of the same name.
class TestVerdict : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again for each data row, so no row finds
    // the files of another.
    void init();

    void sidecarNames_data();
    void sidecarNames();
    void roundTrip_data();
    void roundTrip();
    void bothNames();
    void otherProgramsValues();
    void unusualPackets_data();
    void unusualPackets();
    void mergeKeepsEveryOtherProperty_data();
    void mergeKeepsEveryOtherProperty();
    void mergeSeenByExifTool();
    void readByExifToolAndExiv2_data();
    void readByExifToolAndExiv2();
    void changedByAnotherProgram();
    void refusedSidecars_data();
    void refusedSidecars();
    void symlinkSidecar();
    void fifoNeverOpened();
    void readOnlyFolder();
    void fullDiskLeavesOldSidecar();
    void killedBeforeRename_data();
    void killedBeforeRename();
    void leftoversOfOthersKept();
    void replacementKeepsMode_data();
    void replacementKeepsMode();
    void replacementKeepsAttributes_data();
    void replacementKeepsAttributes();
    void hardLinkedSidecarRefused();
    void killedWriteLeavesOldSidecar();
    void dngUntouched();

private:
    // A pointer, so that init can put a new folder in its place; the old one is removed from disk
    // with its object.
    std::unique_ptr<QTemporaryDir> mDir;
    // A path only: dngUntouched is the one test that creates the file, as the sidecar functions
    // work from the name.
    QString mDng;
};

void TestVerdict::init()
{
    mDir = std::make_unique<QTemporaryDir>();
    QVERIFY(mDir->isValid());
    mDng = mDir->filePath(QStringLiteral("L1000900.DNG"));
}

void TestVerdict::sidecarNames_data()
{
    QTest::addColumn<QString>("dng");
    QTest::addColumn<QString>("dngXmp");
    QTest::addColumn<QString>("baseXmp");
    QTest::newRow("camera name") << "/card/L1000900.DNG"
                                 << "/card/L1000900.DNG.xmp"
                                 << "/card/L1000900.xmp";
    QTest::newRow("two dots") << "/a.b/x.y.dng"
                              << "/a.b/x.y.dng.xmp"
                              << "/a.b/x.y.xmp";
    // The dot belongs to the folder, so there is no suffix to take off and both forms give the
    // same path.
    QTest::newRow("dot in the folder only") << "/a.b/NAME"
                                            << "/a.b/NAME.xmp"
                                            << "/a.b/NAME.xmp";
    // A leading dot starts no suffix: taken as one, it would leave the bare name ".xmp" for the
    // sidecar.
    QTest::newRow("hidden file") << "/card/.DNG"
                                 << "/card/.DNG.xmp"
                                 << "/card/.DNG.xmp";
}

void TestVerdict::sidecarNames()
{
    QFETCH(QString, dng);
    QFETCH(QString, dngXmp);
    QFETCH(QString, baseXmp);
    QCOMPARE(sidecarPathFor(dng, SidecarName::DngXmp), dngXmp);
    QCOMPARE(sidecarPathFor(dng, SidecarName::BaseXmp), baseXmp);
}

void TestVerdict::roundTrip_data()
{
    // An optional without a value means no rating at all, which differs from a rating of 0 stars.
    QTest::addColumn<std::optional<int>>("rating");
    QTest::addColumn<QString>("label");
    QTest::addColumn<SidecarName>("name");
    QTest::newRow("rejected") << std::optional<int>(kRejectedRating) << QString() << SidecarName::DngXmp;
    QTest::newRow("no stars") << std::optional<int>(0) << QString() << SidecarName::DngXmp;
    QTest::newRow("five stars, blue") << std::optional<int>(5) << kLabelBlue << SidecarName::DngXmp;
    QTest::newRow("label alone") << std::optional<int>() << kLabelYellow << SidecarName::BaseXmp;
    QTest::newRow("three stars, FILE.xmp") << std::optional<int>(3) << kLabelRed << SidecarName::BaseXmp;
}

void TestVerdict::roundTrip()
{
    QFETCH(std::optional<int>, rating);
    QFETCH(QString, label);
    QFETCH(SidecarName, name);
    const Verdict verdict{rating, label};

    const VerdictWrite written = writeVerdict(mDng, verdict, name);
    QVERIFY2(written.ok, qPrintable(written.error));
    QCOMPARE(written.sidecarPath, sidecarPathFor(mDng, name));
    // The sidecar has to be the only entry: this also shows that the write left no temporary file.
    QCOMPARE(files(mDir->path()), QStringList{QFileInfo(written.sidecarPath).fileName()});
    const VerdictRead read = readVerdict(mDng);
    QCOMPARE(read.error, QString());
    QCOMPARE(read.sidecarPath, written.sidecarPath);
    QCOMPARE(read.verdict, verdict);

    // Removed, each value is gone from the file, not written empty.
    QVERIFY(writeVerdict(mDng, Verdict(), name).ok);
    QCOMPARE(readVerdict(mDng).verdict, Verdict());
    const QByteArray packet = readAll(written.sidecarPath);
    QVERIFY2(!packet.contains("Rating") && !packet.contains("Label"), packet.constData());
}

void TestVerdict::bothNames()
{
    // No sidecar: nothing read, and an empty verdict writes no file.
    QCOMPARE(readVerdict(mDng).sidecarPath, QString());
    QVERIFY(writeVerdict(mDng, Verdict(), SidecarName::DngXmp).ok);
    QVERIFY(files(mDir->path()).isEmpty());

    // FILE.xmp alone is read, and written whatever the name for new ones.
    const QString base = sidecarPathFor(mDng, SidecarName::BaseXmp);
    // Creates FILE.xmp. The next write asks for the other name, but has to go into this file, as
    // the name passed counts only where no sidecar exists.
    QVERIFY(writeVerdict(mDng, Verdict{4, QString()}, SidecarName::BaseXmp).ok);
    const VerdictWrite merged = writeVerdict(mDng, Verdict{4, kLabelGreen}, SidecarName::DngXmp);
    QCOMPARE(merged.sidecarPath, base);
    QVERIFY(!QFileInfo::exists(sidecarPathFor(mDng, SidecarName::DngXmp)));
    QCOMPARE(readVerdict(mDng).verdict, (Verdict{4, kLabelGreen}));

    // Both: FILE.DNG.xmp wins, and is the one written.
    const QString dngXmp = sidecarPathFor(mDng, SidecarName::DngXmp);
    QVERIFY(writeAll(dngXmp, kBareSidecar));
    QCOMPARE(readVerdict(mDng).sidecarPath, dngXmp);
    // The bare sidecar's own label comes back without the 4 stars and Green that FILE.xmp holds:
    // one sidecar is read, the two are not combined.
    QCOMPARE(readVerdict(mDng).verdict, (Verdict{std::nullopt, QStringLiteral("Purple")}));
    const QByteArray baseBefore = readAll(base);
    // Asks for FILE.xmp, but FILE.DNG.xmp exists and is written. The bytes of FILE.xmp must not
    // change.
    QCOMPARE(writeVerdict(mDng, Verdict{1, QString()}, SidecarName::BaseXmp).sidecarPath, dngXmp);
    QCOMPARE(readAll(base), baseBefore);
    QCOMPARE(readVerdict(mDng).verdict, (Verdict{1, QString()}));
}

void TestVerdict::otherProgramsValues()
{
    // Values another program wrote that are no verdict of ours stay unless the user sets one.
    const QString path = sidecarPathFor(mDng, SidecarName::DngXmp);
    QByteArray packet = kBareSidecar;
    // The label "red" is read as kLabelRed in spite of its case, while 2.5 is not a whole number
    // of stars and is read as no rating.
    packet.replace("xmp:Label=\"Purple\"", "xmp:Label=\"red\" xmp:Rating=\"2.5\"");
    QVERIFY(writeAll(path, packet));
    const VerdictRead read = readVerdict(mDng);
    QCOMPARE(read.verdict, (Verdict{std::nullopt, kLabelRed}));

    // Changing the label keeps the rating as written, and a verdict held already writes nothing.
    QVERIFY(writeVerdict(mDng, Verdict{std::nullopt, kLabelGreen}, SidecarName::DngXmp).ok);
    // Read with the toolkit, as readVerdict reports no rating for 2.5 and so could not tell
    // whether it is still there.
    QCOMPARE(toolkitProperties(readAll(path)).value(QStringLiteral("http://ns.adobe.com/xap/1.0/ xmp:Rating")),
             QStringLiteral("2.5 [0]"));
    // The bytes alone would not show a rewrite with the same content; the modification time does.
    const QDateTime written = QFileInfo(path).lastModified();
    const QByteArray before = readAll(path);
    QVERIFY(writeVerdict(mDng, Verdict{std::nullopt, kLabelGreen}, SidecarName::DngXmp).ok);
    QCOMPARE(readAll(path), before);
    QCOMPARE(QFileInfo(path).lastModified(), written);
}

void TestVerdict::unusualPackets_data()
{
    QTest::addColumn<QByteArray>("sidecar");
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("blank lines") << QByteArray("\n\n  \n");
    // Valid XMP, but the rating is a bag holding 3 instead of a simple value, so it is not read as
    // 3 stars.
    QTest::newRow("rating as an array") << QByteArray(
        R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">)"
        R"(<rdf:Description rdf:about="" xmlns:xmp="http://ns.adobe.com/xap/1.0/"><xmp:Rating><rdf:Bag>)"
        R"(<rdf:li>3</rdf:li></rdf:Bag></xmp:Rating></rdf:Description></rdf:RDF></x:xmpmeta>)");
}

void TestVerdict::unusualPackets()
{
    // Packets that hold no verdict we read, but nothing to lose either: written over.
    QFETCH(QByteArray, sidecar);
    const QString path = sidecarPathFor(mDng, SidecarName::BaseXmp);
    QVERIFY(writeAll(path, sidecar));
    const VerdictRead read = readVerdict(mDng);
    QCOMPARE(read.error, QString());
    QCOMPARE(read.sidecarPath, path);
    QCOMPARE(read.verdict, Verdict());
    // The sidecar exists as FILE.xmp, even if empty, so it is written although the other name is
    // asked for.
    const VerdictWrite written = writeVerdict(mDng, Verdict{4, kLabelGreen}, SidecarName::DngXmp);
    QVERIFY2(written.ok, qPrintable(written.error));
    QCOMPARE(written.sidecarPath, path);
    QCOMPARE(readVerdict(mDng).verdict, (Verdict{4, kLabelGreen}));
}

void TestVerdict::mergeKeepsEveryOtherProperty_data()
{
    QTest::addColumn<QByteArray>("sidecar");
    // Whether the packet stands between xpacket processing instructions, a form that the write has
    // to keep.
    QTest::addColumn<bool>("wrapped");
    QTest::newRow("darktable's history, wrapped") << kDarktableSidecar << true;
    QTest::newRow("a long history, wrapped") << darktableSidecarWithHistory(300) << true;
    QTest::newRow("bare packet") << kBareSidecar << false;
}

void TestVerdict::mergeKeepsEveryOtherProperty()
{
    QFETCH(QByteArray, sidecar);
    QFETCH(bool, wrapped);
    const QString path = sidecarPathFor(mDng, SidecarName::DngXmp);
    QVERIFY(writeAll(path, sidecar));
    // A new file under the common umask of 022 would get 0644, so 0640 afterwards shows that the
    // mode was taken over from the old file.
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0640), 0);

    const Verdict verdict{5, kLabelBlue};
    const VerdictWrite written = writeVerdict(mDng, verdict, SidecarName::BaseXmp);
    QVERIFY2(written.ok, qPrintable(written.error));
    QCOMPARE(written.sidecarPath, path);
    const QByteArray after = readAll(path);
    QCOMPARE(readVerdict(mDng).verdict, verdict);

    // The expected result is the old packet with rating and label set on top; insert replaces a
    // value that is there and adds one that is not.
    QMap<QString, QString> expected = toolkitProperties(sidecar);
    // Guards against an empty map from a packet that did not parse, which would leave the loop
    // below nothing to compare.
    QVERIFY(expected.size() > 3);
    const QString xmp = QStringLiteral("http://ns.adobe.com/xap/1.0/ ");
    expected.insert(xmp + QStringLiteral("xmp:Rating"), QStringLiteral("5 [0]"));
    expected.insert(xmp + QStringLiteral("xmp:Label"), QStringLiteral("Blue [0]"));
    const QMap<QString, QString> actual = toolkitProperties(after);
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QCOMPARE(actual.value(it.key(), QStringLiteral("(missing)")), it.value());
    // The loop finds what was lost or changed, and this finds what was added. QMap returns its
    // keys sorted, so the lists can be compared directly.
    QCOMPARE(actual.keys(), expected.keys());

    // The wrapper as it was: wrapped with padding, or bare; the file's mode kept.
    QCOMPARE(after.startsWith("<?xpacket begin="), wrapped);
    QCOMPARE(after.trimmed().endsWith("<?xpacket end=\"w\"?>"), wrapped);
    // The padding is the run of blanks before the closing instruction, there so that a program can
    // edit the packet in place.
    if (wrapped)
        QVERIFY(after.contains(QByteArray(100, ' ')));
    struct stat status;
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &status), 0);
    // The mask drops the file type bits and keeps the permissions with the set-id and sticky bits.
    QCOMPARE(status.st_mode & 07777, mode_t(0640));
    QCOMPARE(files(mDir->path()), QStringList{QFileInfo(path).fileName()});
}

void TestVerdict::mergeSeenByExifTool()
{
    if (tool("exiftool").isEmpty())
        VEXAMO_SKIP_MISSING("exiftool (libimage-exiftool-perl) is not installed");
    const QString path = sidecarPathFor(mDng, SidecarName::DngXmp);
    QVERIFY(writeAll(path, kDarktableSidecar));
    QJsonObject expected = exifToolXmp(path);
    // Makes sure that ExifTool ran and read the history; otherwise two empty objects could pass as
    // equal.
    QVERIFY(expected.contains(QStringLiteral("XMP-darktable:History")));

    QVERIFY(writeVerdict(mDng, Verdict{kRejectedRating, kLabelYellow}, SidecarName::DngXmp).ok);
    QJsonObject actual = exifToolXmp(path);
    QCOMPARE(actual.value(QStringLiteral("XMP-xmp:Rating")).toInt(), kRejectedRating);
    QCOMPARE(actual.value(QStringLiteral("XMP-xmp:Label")).toString(), kLabelYellow);
    // Everything else as ExifTool read it before, but the toolkit's name and the file's own.
    for (const QString &changed : {QStringLiteral("XMP-xmp:Rating"), QStringLiteral("XMP-xmp:Label"),
                                   QStringLiteral("XMP-x:XMPToolkit"), QStringLiteral("SourceFile")}) {
        expected.remove(changed);
        actual.remove(changed);
    }
    // Compared as text, so that a failure shows the differing tags; QJsonObject keeps its keys
    // sorted.
    QCOMPARE(QJsonDocument(actual).toJson(), QJsonDocument(expected).toJson());
}

void TestVerdict::readByExifToolAndExiv2_data()
{
    // Each row needs a rating, as the test dereferences the optional.
    QTest::addColumn<Verdict>("verdict");
    QTest::newRow("rejected") << Verdict{kRejectedRating, QString()};
    QTest::newRow("three stars, green") << Verdict{3, kLabelGreen};
}

void TestVerdict::readByExifToolAndExiv2()
{
    QFETCH(Verdict, verdict);
    if (tool("exiftool").isEmpty() || tool("exiv2").isEmpty())
        VEXAMO_SKIP_MISSING("exiftool (libimage-exiftool-perl) or exiv2 is not installed");
    const VerdictWrite written = writeVerdict(mDng, verdict, SidecarName::DngXmp);
    QVERIFY(written.ok);

    const QJsonObject exifTool = exifToolXmp(written.sidecarPath);
    QCOMPARE(exifTool.value(QStringLiteral("XMP-xmp:Rating")).toInt(), *verdict.rating);
    // A tag that is missing gives an empty string, which is what the row without a label expects.
    QCOMPARE(exifTool.value(QStringLiteral("XMP-xmp:Label")).toString(), verdict.label);

    const QString exiv2 = QString::fromUtf8(output(tool("exiv2"), {QStringLiteral("-PXkv"), written.sidecarPath}));
    // exiv2 pads the key with blanks to a column, hence " +". With ^ and $ anchored to the line, a
    // rating of 3 does not match a longer value.
    QVERIFY2(QRegularExpression(QStringLiteral("^Xmp\\.xmp\\.Rating +%1$").arg(*verdict.rating),
                                QRegularExpression::MultilineOption)
                 .match(exiv2)
                 .hasMatch(),
             qPrintable(exiv2));
    // Without a label the key itself must be absent, not present with an empty value.
    QCOMPARE(exiv2.contains(QStringLiteral("Xmp.xmp.Label")), !verdict.label.isEmpty());
    if (!verdict.label.isEmpty())
        QVERIFY2(exiv2.contains(QStringLiteral("Xmp.xmp.Label                                ") + verdict.label)
                     || QRegularExpression(QStringLiteral("^Xmp\\.xmp\\.Label +%1$").arg(verdict.label),
                                           QRegularExpression::MultilineOption)
                            .match(exiv2)
                            .hasMatch(),
                 qPrintable(exiv2));
}

void TestVerdict::changedByAnotherProgram()
{
    // Another program adds to the sidecar after our first write: the next write keeps its change.
    const QString path = sidecarPathFor(mDng, SidecarName::DngXmp);
    QVERIFY(writeVerdict(mDng, Verdict{2, QString()}, SidecarName::DngXmp).ok);
    QByteArray packet = readAll(path);
    // The replacement below works on this exact text. Had the packet another form, replace would
    // change nothing and the test would check no foreign property at all.
    QVERIFY(packet.contains("<xmp:Rating>2</xmp:Rating>"));
    packet.replace("<xmp:Rating>2</xmp:Rating>",
                   "<xmp:Rating>2</xmp:Rating><xmp:CreatorTool>another program</xmp:CreatorTool>");
    QVERIFY(writeAll(path, packet));
    QVERIFY(writeVerdict(mDng, Verdict{4, QString()}, SidecarName::DngXmp).ok);
    const QMap<QString, QString> properties = toolkitProperties(readAll(path));
    QCOMPARE(properties.value(QStringLiteral("http://ns.adobe.com/xap/1.0/ xmp:CreatorTool")),
             QStringLiteral("another program [0]"));
    // Both have to hold: the other program's property is kept and our new rating is in force.
    QCOMPARE(readVerdict(mDng).verdict.rating, 4);

    // A change after the read, as between a merge and its rename, is seen.
    const QByteArray native = QFile::encodeName(path);
    // Stands for the moment when a merge reads the sidecar; what is read here is later held
    // against the file on disk.
    const SidecarBytes read = readSidecarBytes(native);
    QVERIFY(unchangedSince(native, read));
    // The content is read before writeAll opens and truncates the file, so this adds one byte to
    // it. Size and modification time both move.
    QVERIFY(writeAll(path, readAll(path) + '\n'));
    QVERIFY(!unchangedSince(native, read));
}

void TestVerdict::refusedSidecars_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    QTest::newRow("not XML") << QByteArray("<x:xmpmeta <<< not xml") << "not well-formed XML";
    QTest::newRow("misplaced RDF") << QByteArray(
        R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">)"
        R"(<rdf:Description rdf:about=""><rdf:li>x</rdf:li></rdf:Description></rdf:RDF></x:xmpmeta>)")
                                   << "not valid RDF: Misplaced rdf:li element";
    QTest::newRow("XML, no XMP") << QByteArray("<?xml version=\"1.0\"?><settings><a/></settings>") << "holds no XMP";
    // The first half of a good sidecar, as an interrupted copy would leave it: the open elements
    // are never closed.
    QTest::newRow("cut short") << kDarktableSidecar.left(kDarktableSidecar.size() / 2) << "not well-formed XML";
    // Here &b; would expand to four times &a;, 32 characters. The file is refused for having a
    // DOCTYPE, whatever the size its entities grow to.
    QTest::newRow("DOCTYPE with entities")
        << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
                      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">&b;</x:xmpmeta>")
        << "DOCTYPE is not allowed";
    // One byte over the limit. The content is blank, which would be accepted in a small file, so
    // size alone is the reason.
    QTest::newRow("too large") << QByteArray(SidecarLimits::kMaxSidecarBytes + 1, ' ') << "larger than 16 MiB";
}

void TestVerdict::refusedSidecars()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    const QString path = sidecarPathFor(mDng, SidecarName::DngXmp);
    QVERIFY(writeAll(path, bytes));

    const VerdictRead read = readVerdict(mDng);
    // The message has to begin with the sidecar's path, so that the user knows which file it is
    // about.
    QVERIFY2(read.error.startsWith(path + QStringLiteral(": ")), qPrintable(read.error));
    QVERIFY2(read.error.contains(reason), qPrintable(read.error));
    QCOMPARE(read.verdict, Verdict());
    const VerdictWrite written = writeVerdict(mDng, Verdict{3, QString()}, SidecarName::DngXmp);
    QVERIFY(!written.ok);
    // The write refuses with the same message as the read, and leaves the file as it was: a
    // sidecar that cannot be read cannot be merged.
    QCOMPARE(written.error, read.error);
    QCOMPARE(readAll(path), bytes);
    QCOMPARE(files(mDir->path()), QStringList{QFileInfo(path).fileName()});
}

void TestVerdict::symlinkSidecar()
{
    // A link to another file: writing through it would change that file, so it is refused.
    const QString other = mDir->filePath(QStringLiteral("other.xmp"));
    QVERIFY(writeAll(other, kBareSidecar));
    const QString path = sidecarPathFor(mDng, SidecarName::DngXmp);
    QVERIFY(QFile::link(other, path));
    // It wins over FILE.xmp all the same: the name is taken.
    QVERIFY(writeAll(sidecarPathFor(mDng, SidecarName::BaseXmp), kBareSidecar));

    const VerdictRead read = readVerdict(mDng);
    // The good FILE.xmp beside it must not be used in its stead; the link's own path is named in
    // the error.
    QVERIFY2(read.error.startsWith(path) && read.error.contains(QStringLiteral("symbolic link")),
             qPrintable(read.error));
    const VerdictWrite written = writeVerdict(mDng, Verdict{3, QString()}, SidecarName::DngXmp);
    QVERIFY(!written.ok);
    QCOMPARE(written.error, read.error);
    QCOMPARE(readAll(other), kBareSidecar);
    // The refused write must not have put a regular file in the link's place either.
    QVERIFY(QFileInfo(path).isSymLink());
}

void TestVerdict::fifoNeverOpened()
{
    const QString path = sidecarPathFor(mDng, SidecarName::DngXmp);
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    // Opened for reading, a writer's non-blocking open would succeed: it must still find none.
    const VerdictRead read = readVerdict(mDng);
    QVERIFY2(read.error.contains(QStringLiteral("not a regular file")), qPrintable(read.error));
    const VerdictWrite written = writeVerdict(mDng, Verdict{1, QString()}, SidecarName::DngXmp);
    QVERIFY(!written.ok);
    QVERIFY2(written.error.startsWith(path), qPrintable(written.error));
    // A non-blocking open for writing fails with ENXIO as long as no process has the FIFO open for
    // reading, so a descriptor still held would show.
    const int writer = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
    QCOMPARE(writer, -1);
    QCOMPARE(errno, ENXIO);
    struct stat status;
    QCOMPARE(::lstat(QFile::encodeName(path).constData(), &status), 0);
    QVERIFY(S_ISFIFO(status.st_mode));
}

void TestVerdict::readOnlyFolder()
{
    // Root writes into any folder: as root the write is made by a child that has become nobody.
    const QString path = sidecarPathFor(mDng, SidecarName::DngXmp);
    QVERIFY(writeAll(path, kBareSidecar));
    // Readable for nobody, so that the error comes from the folder and not from reading the
    // sidecar.
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    // The sidecar itself stays writable for its owner. What the folder's mode prevents is making a
    // new file beside it and renaming that into place.
    QCOMPARE(::chmod(QFile::encodeName(mDir->path()).constData(), 0555), 0);
    QString error;
    if (::geteuid() != 0) {
        const VerdictWrite written = writeVerdict(mDng, Verdict{3, QString()}, SidecarName::DngXmp);
        QVERIFY(!written.ok);
        error = written.error;
    } else {
        // The child has its own copy of the memory, so its error text comes back to the test
        // through a pipe.
        int answer[2];
        QCOMPARE(::pipe(answer), 0);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            ::close(answer[0]);
            // The group first: once the user id is given up, the process may no longer change its
            // group.
            if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
                ::_exit(1);
            const VerdictWrite written = writeVerdict(mDng, Verdict{3, QString()}, SidecarName::DngXmp);
            // The child leaves through _exit after this, so no destructor runs in it; that of the
            // temporary folder would otherwise remove the parent's folder.
            const QByteArray text = written.ok ? QByteArray("written") : written.error.toUtf8();
            ::_exit(::write(answer[1], text.constData(), size_t(text.size())) == text.size() ? 0 : 1);
        }
        ::close(answer[1]);
        // The parent has closed its own writing end by now. Left open, it would keep readAll from
        // ever reaching the end of the pipe.
        QFile fromChild;
        QVERIFY(fromChild.open(answer[0], QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
        error = QString::fromUtf8(fromChild.readAll());
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    ::chmod(QFile::encodeName(mDir->path()).constData(), 0700);
    // The folder's mode is restored before this check, as a failed one returns at once and the
    // folder could then not be emptied.
    QVERIFY2(error.startsWith(QStringLiteral("Cannot write in the folder ") + mDir->path() + QStringLiteral(": ")),
             qPrintable(error));
    QCOMPARE(readAll(path), kBareSidecar);
}

void TestVerdict::fullDiskLeavesOldSidecar()
{
    const QString path = sidecarPathFor(mDng, SidecarName::DngXmp);
    QVERIFY(writeAll(path, kDarktableSidecar));
    VerdictWrite written;
    {
        // The block ends this object's life right after the write, so the checks below do not run
        // with it in force.
        const FileSizeLimit limit;
        QVERIFY(limit.isSet());
        written = writeVerdict(mDng, Verdict{3, QString()}, SidecarName::DngXmp);
    }
    QVERIFY(!written.ok);
    QVERIFY2(written.error.startsWith(QStringLiteral("Cannot write ") + path), qPrintable(written.error));
    QCOMPARE(readAll(path), kDarktableSidecar);
    // The temporary file of the failed write has to be gone as well.
    QCOMPARE(files(mDir->path()), QStringList{QFileInfo(path).fileName()});
}

void TestVerdict::killedBeforeRename_data()
{
    QTest::addColumn<Staging>("staging");
    QTest::addColumn<int>("leftovers");
    // A file without a name disappears with the process that holds it, so a killed writer leaves
    // nothing; one named from the start stays as a single entry.
    QTest::newRow("unnamed until synced") << Staging::UnnamedFirst << 0;
    QTest::newRow("named from the start") << Staging::Named << 1;
}

void TestVerdict::killedBeforeRename()
{
    // Killed after the new file is written and synced, before its rename: the old sidecar
    // stays, and whatever the writer left is gone at the next write of that sidecar.
    QFETCH(Staging, staging);
    QFETCH(int, leftovers);
    if (staging == Staging::UnnamedFirst && !unnamedFilesIn(mDir->path()))
        QSKIP("the test folder's file system makes no unnamed files (O_TMPFILE): the named ones are tested");
    const QString path = sidecarPathFor(mDng, SidecarName::DngXmp);
    QVERIFY(writeAll(path, kDarktableSidecar));
    const pid_t writer = ::fork();
    QVERIFY(writer >= 0);
    if (writer == 0) {
        // Made in the child, so that the file's name carries the child's process id. Write stops
        // short of the rename, and SIGKILL lets no destructor clean up.
        ReplacementFile replacement(QFile::encodeName(path), staging);
        QString error;
        replacement.write(kBareSidecar, SidecarBytes(), &error);
        ::raise(SIGKILL);
    }
    int killed = 0;
    // The writer has to be waited for: until then its process id still exists, as a zombie.
    QCOMPARE(::waitpid(writer, &killed, 0), writer);
    QVERIFY(WIFSIGNALED(killed));
    QCOMPARE(readAll(path), kDarktableSidecar);
    const QStringList left = files(mDir->path()).filter(QStringLiteral(".vexamo-%1-").arg(writer));
    QCOMPARE(left.size(), leftovers);
    // A dot, the sidecar's name, ".vexamo-", the process id, a dash and lower-case letters or
    // digits. The clean-up goes by such names, as leftoversOfOthersKept shows.
    for (const QString &name : left)
        QVERIFY2(QRegularExpression(QStringLiteral("^\\.L1000900\\.DNG\\.xmp\\.vexamo-\\d+-[0-9a-z]+$"))
                     .match(name)
                     .hasMatch(),
                 qPrintable(name));

    // Looked for after the rename, by the caller's finishWrite where it asks for that.
    const VerdictWrite written = writeVerdictNative(QFile::encodeName(mDng), Verdict{4, kLabelGreen},
                                                    SidecarName::DngXmp, FolderSync::ByCaller);
    QVERIFY2(written.ok, qPrintable(written.error));
    QCOMPARE(readVerdict(mDng).verdict, (Verdict{4, kLabelGreen}));
    // With ByCaller the write itself leaves the killed writer's file where it is; finishWrite then
    // takes it away.
    QCOMPARE(files(mDir->path()).size(), 1 + leftovers);
    finishWrite(written);
    QCOMPARE(files(mDir->path()), QStringList{QFileInfo(path).fileName()});
}

void TestVerdict::leftoversOfOthersKept()
{
    // Only a killed writer's file of this sidecar, made by us, goes: nothing of a live writer,
    // of another sidecar or of another program, and nothing but a regular file.
    const QString path = sidecarPathFor(mDng, SidecarName::DngXmp);
    QVERIFY(writeAll(path, kBareSidecar));
    // This child exits at once and is waited for, which gives a process id that no longer runs.
    const pid_t dead = ::fork();
    QVERIFY(dead >= 0);
    if (dead == 0)
        ::_exit(0);
    QCOMPARE(::waitpid(dead, nullptr, 0), dead);
    const QString ours = QStringLiteral(".L1000900.DNG.xmp.vexamo-");
    // The one file that has to go: right sidecar, right form of name, dead writer, no lock.
    const QString gone = ours + QString::number(dead) + QStringLiteral("-k3j9");
    QStringList kept{
        QFileInfo(path).fileName(),
        ours + QString::number(::getppid()) + QStringLiteral("-k3j9"), // its writer runs
        QStringLiteral(".L1000901.DNG.xmp.vexamo-%1-k3j9").arg(dead), // another sidecar's
        QStringLiteral(".L1000900.DNG.xmp.other-%1-k3j9").arg(dead), // another program's
        ours + QString::number(dead), // not a name we make
        ours + QString::number(dead) + QStringLiteral("-K3J9"),
        ours + QString::number(dead) + QStringLiteral("-k3j9.bak"),
    };
    // The first entry is the sidecar, written above; overwriting it here would turn it into a file
    // that is not XML.
    for (const QString &name : kept.mid(1))
        QVERIFY(writeAll(mDir->filePath(name), "another's"));
    QVERIFY(writeAll(mDir->filePath(gone), "killed"));

    // A writer whose process id means nothing here (another machine's, another pid namespace's)
    // holds its file's lock.
    const QString locked = ours + QString::number(dead) + QStringLiteral("-aaaa");
    QVERIFY(writeAll(mDir->filePath(locked), "live elsewhere"));
    kept.append(locked);
    const int lockFd = ::open(QFile::encodeName(mDir->filePath(locked)).constData(), O_WRONLY | O_CLOEXEC);
    QVERIFY(lockFd >= 0);
    // Zeroed, the length of 0 covers the file to its end, and the process id is 0 as a lock of
    // this kind requires.
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // The lock belongs to the open file and not to the process. An ordinary fcntl lock would not
    // stand in the way of writeVerdict, which runs in this same process.
    QCOMPARE(::fcntl(lockFd, F_OFD_SETLK, &lock), 0);

    // A link and a folder under a killed writer's name: never followed, never removed.
    const QString other = mDir->filePath(QStringLiteral("other.txt"));
    QVERIFY(writeAll(other, "not ours"));
    kept.append(QFileInfo(other).fileName());
    // The name has the form of a killed writer's file, so the entry's type alone can keep it from
    // being removed. The same goes for the folder below.
    kept.append(ours + QString::number(dead) + QStringLiteral("-link"));
    QVERIFY(QFile::link(other, mDir->filePath(kept.last())));
    kept.append(ours + QString::number(dead) + QStringLiteral("-dir"));
    QVERIFY(QDir(mDir->path()).mkdir(kept.last()));
    // Giving a file to another user takes root, so this case is left out otherwise.
    if (::geteuid() == 0) {
        kept.append(ours + QString::number(dead) + QStringLiteral("-nobody"));
        QVERIFY(writeAll(mDir->filePath(kept.last()), "nobody's"));
        QCOMPARE(::chown(QFile::encodeName(mDir->filePath(kept.last())).constData(), kNobody, kNobody), 0);
    }

    // The lock's descriptor is still open here and is closed only after this write; closed
    // earlier, the locked file would look abandoned.
    QVERIFY(writeVerdict(mDng, Verdict{3, QString()}, SidecarName::DngXmp).ok);
    ::close(lockFd);
    QStringList left = files(mDir->path());
    // QDir sorts by its own rules, so both lists are put into the same plain order before they are
    // compared.
    std::sort(left.begin(), left.end());
    std::sort(kept.begin(), kept.end());
    QCOMPARE(left, kept);
    QCOMPARE(readAll(other), QByteArray("not ours"));
}

void TestVerdict::replacementKeepsMode_data()
{
    QTest::addColumn<int>("mode"); // -1: no sidecar before
    QTest::addColumn<int>("expected");
    QTest::newRow("0600") << 0600 << 0600;
    // Under the umask of 022 a file created with 0664 would end up as 0644, so the mode has to be
    // set on the new file after its creation.
    QTest::newRow("0664") << 0664 << 0664;
    // 0666 less the umask of 022 set by the test.
    QTest::newRow("a new sidecar: the umask's") << -1 << 0644;
}

void TestVerdict::replacementKeepsMode()
{
    QFETCH(int, mode);
    QFETCH(int, expected);
    // The umask holds for the whole process. It is put back right after the write, before a check
    // can return early.
    const mode_t umask = ::umask(022);
    const QString path = sidecarPathFor(mDng, SidecarName::DngXmp);
    if (mode >= 0) {
        QVERIFY(writeAll(path, kBareSidecar));
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);
    }
    const VerdictWrite written = writeVerdict(mDng, Verdict{4, QString()}, SidecarName::DngXmp);
    ::umask(umask);
    QVERIFY2(written.ok, qPrintable(written.error));
    struct stat status;
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &status), 0);
    QCOMPARE(int(status.st_mode & 07777), expected);
}

void TestVerdict::replacementKeepsAttributes_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("a user attribute") << QByteArray("user.vexamo.test") << QByteArray("kept");
    // The ACL gives write access to a user whom the mode bits cannot name, so copying the mode
    // alone would lose it.
    QTest::newRow("a POSIX ACL, nobody may write") << QByteArray("system.posix_acl_access") << posixAcl(kNobody);
}

void TestVerdict::replacementKeepsAttributes()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, value);
    const QString path = sidecarPathFor(mDng, SidecarName::DngXmp);
    const QByteArray native = QFile::encodeName(path);
    QVERIFY(writeAll(path, kDarktableSidecar));
    // Not every file system takes user attributes or ACLs; the test then skips and names the
    // system's reason.
    if (::setxattr(native.constData(), name.constData(), value.constData(), size_t(value.size()), 0) != 0) {
        const QByteArray reason = "the test folder's file system takes no " + name + ": " + std::strerror(errno);
        QSKIP(reason.constData());
    }
    // Taken after the attribute is set: an ACL with a mask changes the group bits of the mode,
    // here to read and write.
    struct stat before;
    QCOMPARE(::stat(native.constData(), &before), 0);

    QVERIFY(writeVerdict(mDng, Verdict{1, kLabelRed}, SidecarName::DngXmp).ok);
    QCOMPARE(readVerdict(mDng).verdict, (Verdict{1, kLabelRed}));
    // 64 bytes more than expected, so that a value grown longer shows up as a difference rather
    // than as a failed call.
    QByteArray after(int(value.size()) + 64, '\0');
    const ssize_t size = ::getxattr(native.constData(), name.constData(), after.data(), size_t(after.size()));
    QVERIFY2(size >= 0, std::strerror(errno));
    after.truncate(size);
    QCOMPARE(after, value);
    struct stat status;
    QCOMPARE(::stat(native.constData(), &status), 0);
    // A new inode proves that the file was replaced. Rewritten in place, it would have kept its
    // attributes without any copying.
    QVERIFY(status.st_ino != before.st_ino);
    QCOMPARE(status.st_mode & 07777, before.st_mode & 07777);
}

void TestVerdict::hardLinkedSidecarRefused()
{
    // Replaced, one name would get the verdict and the other keep the old sidecar unseen: the
    // verdict is refused, naming the file and why, and both names keep the one file.
    const QString path = sidecarPathFor(mDng, SidecarName::DngXmp);
    const QString other = mDir->filePath(QStringLiteral("backup.xmp"));
    QVERIFY(writeAll(path, kBareSidecar));
    // A second name for the same file, which raises its link count to 2, the number given in the
    // error below.
    QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);

    const VerdictRead read = readVerdict(mDng);
    // Only the write is refused; reading a file with two names does no harm and works as usual.
    QCOMPARE(read.error, QString());
    QCOMPARE(read.verdict, (Verdict{std::nullopt, QStringLiteral("Purple")}));
    const VerdictWrite written = writeVerdict(mDng, Verdict{3, QString()}, SidecarName::DngXmp);
    QVERIFY(!written.ok);
    QVERIFY2(written.error.startsWith(path + QStringLiteral(": the file has 2 names (hard links)")),
             qPrintable(written.error));
    QCOMPARE(readAll(path), kBareSidecar);
    struct stat first, second;
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &first), 0);
    QCOMPARE(::stat(QFile::encodeName(other).constData(), &second), 0);
    // Still the same inode under both names, so neither was replaced.
    QCOMPARE(first.st_ino, second.st_ino);
    QCOMPARE(files(mDir->path()).size(), 2);
    // A verdict the file holds already asks for no write.
    QVERIFY(writeVerdict(mDng, read.verdict, SidecarName::DngXmp).ok);
}

void TestVerdict::killedWriteLeavesOldSidecar()
{
    // Writers killed at any moment, again and again: the sidecar is always the old one or the
    // new one, whole, with darktable's history, and the next write leaves nothing else.
    const QString path = sidecarPathFor(mDng, SidecarName::DngXmp);
    QVERIFY(writeAll(path, kDarktableSidecar));

    const QMap<QString, QString> history = toolkitProperties(kDarktableSidecar);
    constexpr int kKills = 12;
    // The loop variable hides the function of the same name, which is why the call below is
    // written ::kill.
    for (int kill = 0; kill < kKills; ++kill) {
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            // Each round changes the rating, from 0 to kMaxRating and over again, since a verdict
            // that the file already holds would cause no write. The loop ends only by the kill.
            for (int key = 0;; ++key)
                writeVerdict(mDng, Verdict{key % (kMaxRating + 1), QString()}, SidecarName::DngXmp);
        }
        // Waits of 5, 8, 11 and so on up to 38 ms spread the kills over different moments of a
        // write.
        QTest::qWait(5 + 3 * kill);
        ::kill(child, SIGKILL);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        // Shows that the writer was still at work and was ended by the signal, not by an exit of
        // its own.
        QVERIFY(WIFSIGNALED(status));

        const VerdictRead read = readVerdict(mDng);
        QVERIFY2(read.error.isEmpty(), qPrintable(read.error));
        const QMap<QString, QString> properties = toolkitProperties(readAll(path));
        for (auto it = history.cbegin(); it != history.cend(); ++it) {
            // The rating is what the writers change, so it alone is left out; everything else has
            // to match the original.
            if (!it.key().endsWith(QStringLiteral("xmp:Rating")))
                QCOMPARE(properties.value(it.key()), it.value());
        }
    }
    // The killed writers set no label, so this verdict differs from whatever they left and is
    // really written, which also clears their files away.
    QVERIFY(writeVerdict(mDng, Verdict{kMaxRating, kLabelGreen}, SidecarName::DngXmp).ok);
    QCOMPARE(files(mDir->path()), QStringList{QFileInfo(path).fileName()});
}

void TestVerdict::dngUntouched()
{
    const QByteArray dng = buildDng();
    writeFile(mDir->path(), QFileInfo(mDng).fileName(), dng);
    // A time long past, so that a write to the DNG would be certain to move it.
    const QDateTime modified = QDateTime::fromMSecsSinceEpoch(1000000000000);
    {
        // The time can be set only on an open file. The block closes it before the verdicts are
        // written.
        QFile file(mDng);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    QVERIFY(writeVerdict(mDng, Verdict{5, kLabelRed}, SidecarName::DngXmp).ok);
    // The second write takes the rating away again, so both setting and removing a value are
    // covered.
    QVERIFY(writeVerdict(mDng, Verdict{std::nullopt, kLabelRed}, SidecarName::DngXmp).ok);
    QCOMPARE(readAll(mDng), dng);
    QCOMPARE(QFileInfo(mDng).lastModified(), modified);
}

// Needs no display: these tests work on files and processes, so a core application is enough.
QTEST_GUILESS_MAIN(TestVerdict)
#include "tst_verdict.moc"
