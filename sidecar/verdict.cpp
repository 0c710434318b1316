#include "sidecar/verdict.h"

#include "sidecar/sidecarfile.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>

#include <exempi/xmp.h>
#include <exempi/xmpconsts.h>
#include <exempi/xmperrors.h>

#include <array>
#include <cmath>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>

const QString kLabelRed = QStringLiteral("Red");
const QString kLabelYellow = QStringLiteral("Yellow");
const QString kLabelGreen = QStringLiteral("Green");
const QString kLabelBlue = QStringLiteral("Blue");

namespace {

constexpr char kRatingProperty[] = "Rating";
constexpr char kLabelProperty[] = "Label";
constexpr char kPacketBegin[] = "<?xpacket begin=";
constexpr char kPacketEnd[] = "<?xpacket end=";
constexpr char kPacketReadOnlyEnd[] = "<?xpacket end=\"r\"?>";
constexpr char kXmlDeclarationStart[] = "<?xml ";
constexpr char kXmlDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
constexpr char kMetaEnd[] = "</x:xmpmeta>";
constexpr char kRdfEnd[] = "</rdf:RDF>";
constexpr char kXmpMetaElement[] = "xmpmeta";
constexpr char kRdfElement[] = "RDF";

// The toolkit's reasons for a packet it cannot parse, in a few words.
struct ToolkitReason
{
    int code;
    const char *text;
};
constexpr std::array kToolkitReasons{
    ToolkitReason{XMPErr_BadXML, "not well-formed XML"}, ToolkitReason{XMPErr_BadRDF, "not valid RDF"},
    ToolkitReason{XMPErr_BadXMP, "not valid XMP"},       ToolkitReason{XMPErr_BadUnicode, "not valid Unicode"},
    ToolkitReason{XMPErr_BadParse, "not XMP"},           ToolkitReason{XMPErr_NoMemory, "too large for memory"},
};

// One caller of the toolkit at a time, the toolkit set up on first use. Exempi's state is
// process-wide (its error code, the namespace registry), and it prints each error it catches
// on std::cerr: the message is kept here for the error the user is given instead. Nothing else
// in the programs writes to std::cerr.
class ToolkitSession
{
public:
    ToolkitSession()
        : mLock(&mutex())
    {
        static std::once_flag once;
        std::call_once(once, [] { xmp_init(); });
        mPrevious = std::cerr.rdbuf(mMessages.rdbuf());
    }
    ~ToolkitSession() { std::cerr.rdbuf(mPrevious); }
    ToolkitSession(const ToolkitSession &) = delete;
    ToolkitSession &operator=(const ToolkitSession &) = delete;

    // Why the last call failed, in a few words and in the toolkit's own.
    QString reason()
    {
        const int code = xmp_get_error();
        QString reason = QStringLiteral("not XMP (the XMP toolkit's error %1)").arg(code);
        for (const ToolkitReason &known : kToolkitReasons) {
            if (known.code == code)
                reason = QString::fromLatin1(known.text);
        }
        const QString message = QString::fromStdString(mMessages.str()).trimmed().section(QLatin1Char('\n'), -1);
        mMessages.str(std::string());
        return message.isEmpty() ? reason : reason + QStringLiteral(": ") + message;
    }

private:
    static QMutex &mutex()
    {
        static QMutex toolkit;
        return toolkit;
    }

    QMutexLocker<QMutex> mLock;
    std::ostringstream mMessages;
    std::streambuf *mPrevious = nullptr;
};

struct XmpDeleter
{
    void operator()(_Xmp *xmp) const { xmp_free(xmp); }
};
struct XmpStringDeleter
{
    void operator()(_XmpString *text) const { xmp_string_free(text); }
};
using XmpHandle = std::unique_ptr<_Xmp, XmpDeleter>;
using XmpText = std::unique_ptr<_XmpString, XmpStringDeleter>;

std::optional<QString> property(_Xmp *xmp, const char *name)
{
    XmpText value(xmp_string_new());
    if (!xmp_get_property(xmp, NS_XAP, name, value.get(), nullptr))
        return std::nullopt;
    return QString::fromUtf8(xmp_string_cstr(value.get())).trimmed();
}

std::optional<int> ratingOf(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    // xmp:Rating is a real number; the values read are the whole ones from reject to five stars.
    bool ok = false;
    const double value = text->toDouble(&ok);
    if (!ok || value != std::floor(value) || value < kRejectedRating || value > kMaxRating)
        return std::nullopt;
    return static_cast<int>(value);
}

QString labelOf(const std::optional<QString> &text)
{
    if (!text)
        return QString();
    for (const QString *known : {&kLabelRed, &kLabelYellow, &kLabelGreen, &kLabelBlue}) {
        if (text->compare(*known, Qt::CaseInsensitive) == 0)
            return *known;
    }
    return *text;
}

Verdict verdictOf(_Xmp *xmp)
{
    return Verdict{ratingOf(property(xmp, kRatingProperty)), labelOf(property(xmp, kLabelProperty))};
}

// The sidecar's packet parsed, or null with *error naming the file and the reason. An empty
// file is an empty packet. A document that holds no XMP at all is refused: the toolkit takes it
// for an empty packet, and writing one over it would lose the file.
XmpHandle parsed(ToolkitSession &toolkit, const QByteArray &path, const QByteArray &bytes, QString *error)
{
    XmpHandle xmp(xmp_new_empty());
    if (bytes.trimmed().isEmpty())
        return xmp;
    QString reason;
    if (!xmp_parse(xmp.get(), bytes.constData(), static_cast<size_t>(bytes.size())))
        reason = toolkit.reason();
    else if (!bytes.contains(kXmpMetaElement) && !bytes.contains(kRdfElement))
        reason = QStringLiteral("holds no XMP");
    if (reason.isEmpty())
        return xmp;
    *error = QStringLiteral("%1: %2 (left as it is)").arg(QFile::decodeName(path), reason);
    return nullptr;
}

// How the packet is written back: with the wrapper and the padding it had, or bare where it
// was bare. A new sidecar is bare, with an XML declaration, as darktable and Lightroom write
// theirs: padding is for rewriting a packet inside another file in place.
struct PacketForm
{
    uint32_t options = 0;
    uint32_t padding = 0; // 0: the toolkit's default
    bool declaration = false;
};

PacketForm packetFormOf(const QByteArray &bytes)
{
    PacketForm form;
    if (!bytes.contains(kPacketBegin)) {
        form.options |= XMP_SERIAL_OMITPACKETWRAPPER;
        form.declaration = bytes.isEmpty() || bytes.trimmed().startsWith(kXmlDeclarationStart);
        return form;
    }
    if (bytes.contains(kPacketReadOnlyEnd))
        form.options |= XMP_SERIAL_READONLYPACKET;
    const qsizetype end = bytes.lastIndexOf(kPacketEnd);
    qsizetype body = bytes.lastIndexOf(kMetaEnd, end);
    qsizetype bodyLength = qsizetype(sizeof kMetaEnd) - 1;
    if (body < 0) {
        body = bytes.lastIndexOf(kRdfEnd, end);
        bodyLength = qsizetype(sizeof kRdfEnd) - 1;
    }
    if (end > 0 && body >= 0)
        form.padding = static_cast<uint32_t>(end - body - bodyLength);
    return form;
}

struct SidecarChoice
{
    QByteArray path;
    SidecarBytes file;
};

// The sidecar's name under name, in the file system's own bytes.
QByteArray nativeSidecarPath(const QByteArray &dngPath, SidecarName name)
{
    static const QByteArray kSuffix = QByteArrayLiteral(".xmp");
    if (name == SidecarName::DngXmp)
        return dngPath + kSuffix;
    const qsizetype slash = dngPath.lastIndexOf('/');
    const qsizetype dot = dngPath.lastIndexOf('.');
    return (dot > slash + 1 ? dngPath.left(dot) : dngPath) + kSuffix;
}

// The sidecar that holds dngPath's verdict: FILE.DNG.xmp where it exists in any form, else
// FILE.xmp; Missing with an empty path where neither does.
SidecarChoice existingSidecar(const QByteArray &dngPath)
{
    SidecarChoice choice;
    for (const SidecarName name : {SidecarName::DngXmp, SidecarName::BaseXmp}) {
        choice.path = nativeSidecarPath(dngPath, name);
        choice.file = readSidecarBytes(choice.path);
        if (choice.file.state != SidecarBytes::State::Missing)
            return choice;
    }
    choice.path.clear();
    return choice;
}

// Sets a simple property, or removes it for none. A property of another form under the same
// name (an array, a structure) is no verdict anyone reads: it is replaced.
bool setProperty(_Xmp *xmp, const char *name, const std::optional<QString> &value)
{
    if (!value)
        return xmp_delete_property(xmp, NS_XAP, name);
    const QByteArray text = value->toUtf8();
    if (xmp_set_property(xmp, NS_XAP, name, text.constData(), 0))
        return true;
    return xmp_delete_property(xmp, NS_XAP, name) && xmp_set_property(xmp, NS_XAP, name, text.constData(), 0);
}

} // namespace

QString sidecarPathFor(const QString &dngPath, SidecarName name)
{
    return QFile::decodeName(nativeSidecarPath(QFile::encodeName(dngPath), name));
}

VerdictRead readVerdict(const QString &dngPath)
{
    return readVerdictNative(QFile::encodeName(dngPath));
}

VerdictRead readVerdictNative(const QByteArray &dngPath)
{
    VerdictRead result;
    const SidecarChoice sidecar = existingSidecar(dngPath);
    if (sidecar.file.state == SidecarBytes::State::Missing)
        return result;
    result.sidecarPath = QFile::decodeName(sidecar.path);
    if (sidecar.file.state == SidecarBytes::State::Refused) {
        result.error = sidecar.file.error;
        return result;
    }
    ToolkitSession toolkit;
    if (const XmpHandle xmp = parsed(toolkit, sidecar.path, sidecar.file.bytes, &result.error))
        result.verdict = verdictOf(xmp.get());
    return result;
}

namespace {

// Times a sidecar is read and merged again when another program changed it while its
// replacement was being written.
constexpr int kMergeAttempts = 3;

enum class Attempt { Done, SidecarChanged };

// One read, merge and replacement of the sidecar; SidecarChanged, with nothing written, where
// the sidecar changed after it was read.
Attempt writeOnce(const QByteArray &dngPath, const Verdict &verdict, SidecarName nameForNew, FolderSync folderSync,
                  VerdictWrite &result)
{
    SidecarChoice sidecar = existingSidecar(dngPath);
    const bool isNew = sidecar.file.state == SidecarBytes::State::Missing;
    if (isNew)
        sidecar.path = nativeSidecarPath(dngPath, nameForNew);
    result.sidecarPath = QFile::decodeName(sidecar.path);
    if (sidecar.file.state == SidecarBytes::State::Refused) {
        result.error = sidecar.file.error;
        return Attempt::Done;
    }
    if (isNew && verdict == Verdict()) {
        result.ok = true;
        return Attempt::Done;
    }

    QByteArray packet;
    {
        ToolkitSession toolkit;
        const XmpHandle xmp = parsed(toolkit, sidecar.path, sidecar.file.bytes, &result.error);
        if (!xmp)
            return Attempt::Done;
        const Verdict held = verdictOf(xmp.get());
        if (held == verdict) {
            result.ok = true;
            return Attempt::Done;
        }
        // Only what changed is touched: a value of another program's that reads as the same
        // verdict ("2.5" stars, "red") stays as written.
        const bool set
            = (held.rating == verdict.rating
               || setProperty(xmp.get(), kRatingProperty,
                              verdict.rating ? std::optional(QString::number(*verdict.rating)) : std::nullopt))
            && (held.label == verdict.label
                || setProperty(xmp.get(), kLabelProperty,
                               verdict.label.isEmpty() ? std::nullopt : std::optional(verdict.label)));
        const PacketForm form = packetFormOf(sidecar.file.bytes);
        XmpText text(xmp_string_new());
        if (!set || !xmp_serialize_and_format(xmp.get(), text.get(), form.options, form.padding, "\n", " ", 0)) {
            result.error = QStringLiteral("%1: the XMP toolkit cannot write it (%2; left as it is)")
                               .arg(result.sidecarPath, toolkit.reason());
            return Attempt::Done;
        }
        if (form.declaration)
            packet = kXmlDeclaration;
        packet.append(xmp_string_cstr(text.get()), static_cast<qsizetype>(xmp_string_len(text.get())));
    }

    if (sidecar.file.links > 1) {
        result.error = QStringLiteral("%1: the file has %2 names (hard links): a new sidecar would part them, and "
                                      "the other names would keep the old verdict (not written)")
                           .arg(result.sidecarPath)
                           .arg(sidecar.file.links);
        return Attempt::Done;
    }
    // The toolkit's work is done: the file is written outside its lock.
    ReplacementFile replacement(sidecar.path);
    if (!replacement.write(packet, sidecar.file, &result.error))
        return Attempt::Done;
    if (!unchangedSince(sidecar.path, sidecar.file))
        return Attempt::SidecarChanged;
    result.ok = replacement.commit(&result.error);
    if (result.ok && folderSync == FolderSync::BeforeReturn)
        settleReplacement(sidecar.path);
    else if (result.ok)
        result.unsettled = sidecar.path;
    return Attempt::Done;
}

} // namespace

VerdictWrite writeVerdict(const QString &dngPath, const Verdict &verdict, SidecarName nameForNew)
{
    return writeVerdictNative(QFile::encodeName(dngPath), verdict, nameForNew);
}

VerdictWrite writeVerdictNative(const QByteArray &nativeDngPath, const Verdict &verdict, SidecarName nameForNew,
                                FolderSync folderSync)
{
    VerdictWrite result;
    if (verdict.rating && (*verdict.rating < kRejectedRating || *verdict.rating > kMaxRating)) {
        result.sidecarPath = QFile::decodeName(nativeSidecarPath(nativeDngPath, nameForNew));
        result.error = QStringLiteral("%1: %2 is no rating (from %3 to %4)")
                           .arg(QFile::decodeName(nativeDngPath))
                           .arg(*verdict.rating)
                           .arg(kRejectedRating)
                           .arg(kMaxRating);
        return result;
    }
    // Writers in this process one at a time, so that none replaces a sidecar another has just
    // merged into; another program's change is caught by writeOnce.
    static QMutex writing;
    const QMutexLocker lock(&writing);
    for (int attempt = 0; attempt < kMergeAttempts; ++attempt) {
        result = VerdictWrite();
        if (writeOnce(nativeDngPath, verdict, nameForNew, folderSync, result) == Attempt::Done)
            return result;
    }
    result.error = QStringLiteral("%1: changed by another program at each of %2 attempts; not written")
                       .arg(result.sidecarPath)
                       .arg(kMergeAttempts);
    return result;
}

void finishWrite(const VerdictWrite &written)
{
    if (!written.unsettled.isEmpty())
        settleReplacement(written.unsettled);
}
