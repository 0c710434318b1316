#include "cli/fileresult.h"

#include "cli/jsontext.h"
#include "common/programinfo.h"
#include "reader/recordfields.h"
#include "reader/vexamorecord.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <cerrno>
#include <new>
#include <numeric>
#include <string>
#include <string_view>
#include <type_traits>

namespace {

// The preview's size is written under this name, after the table's fields.
const char kPreviewKey[] = "mPreviewImage";
constexpr int kPreviewRow = int(RecordFields::kFields.size());

constexpr int kRecordLevel = 2;

// The table's rows and the preview's in the order of their names, as the record is written,
// each with its key's text: made once, not again for every record of a batch.
struct RecordKey
{
    int row;
    std::string text;
};

const std::array<RecordKey, RecordFields::kFields.size() + 1> &recordKeys()
{
    static const auto keys = [] {
        const auto name = [](int row) {
            return std::string_view(row == kPreviewRow ? kPreviewKey : RecordFields::kFields[row].name);
        };
        std::array<int, RecordFields::kFields.size() + 1> rows;
        std::iota(rows.begin(), rows.end(), 0);
        std::sort(rows.begin(), rows.end(), [&name](int a, int b) { return name(a) < name(b); });
        std::array<RecordKey, RecordFields::kFields.size() + 1> sorted;
        for (std::size_t i = 0; i < rows.size(); ++i)
            sorted[i] = {rows[i], JsonText::Output::keyText(name(rows[i]), kRecordLevel)};
        return sorted;
    }();
    return keys;
}

void writePreviewJson(const VexamoRecord &record, JsonText::Output &out)
{
    constexpr int kLevel = kRecordLevel + 1;
    static const std::string kHeightKey = JsonText::Output::keyText("height", kLevel);
    static const std::string kWidthKey = JsonText::Output::keyText("width", kLevel);
    if (!record.hasPreview()) {
        out.append(JsonText::null());
        return;
    }
    const QSize size = record.previewSize();
    out.openObject();
    out.key(kHeightKey, 0);
    out.appendNumber(size.height());
    out.key(kWidthKey, 1);
    out.appendNumber(size.width());
    out.closeObject(2, kLevel);
}

} // namespace

void writeRecordJson(const VexamoRecord *record, JsonText::Output &out)
{
    if (!record) {
        out.append(JsonText::null());
        return;
    }
    const auto &keys = recordKeys();
    out.openObject();
    for (int i = 0; i < int(keys.size()); ++i) {
        const RecordKey &key = keys[std::size_t(i)];
        out.key(key.text, i);
        if (key.row == kPreviewRow) {
            writePreviewJson(*record, out);
            continue;
        }
        // A damaged file's text can be hundreds of megabytes long: it is written in pieces.
        std::visit(
            [&](auto member) {
                const auto &value = (*record).*member;
                if constexpr (std::is_same_v<std::decay_t<decltype(value)>, QString>)
                    out.appendString(value);
                else
                    out.appendNumber(value);
            },
            RecordFields::kFields[key.row].member);
    }
    out.closeObject(int(keys.size()), kRecordLevel);
}

QString panelText(const FileResult &result, const QString &objectName)
{
    for (const PanelLine &line : result.panel) {
        if (line.objectName == objectName)
            return line.text;
    }
    return QString();
}

QString rejection(const VexamoRecord &record)
{
    const QString openError = record.openError();
    return openError.isEmpty() ? ProgramInfo::rejectedFileMessage : openError;
}

// A name in the file system's own bytes, its control characters made visible as in the panel's
// texts: bytes below 0x20 and DEL, and C1 controls where the name is UTF-8. Every other byte
// stays, so that a name that is not UTF-8 can still be copied from the output.
QByteArray visibleName(const QByteArray &name)
{
    constexpr uchar kUtf8C1Lead = 0xC2;
    constexpr uchar kFirstC1Trail = 0x80;
    constexpr uchar kLastC1Trail = 0x9F;
    const auto plain = [](char c) { return uchar(c) >= 0x20 && uchar(c) != 0x7F && uchar(c) != kUtf8C1Lead; };
    if (std::all_of(name.cbegin(), name.cend(), plain))
        return name;
    QByteArray visible;
    for (qsizetype i = 0; i < name.size(); ++i) {
        char16_t character = uchar(name.at(i));
        const uchar next = i + 1 < name.size() ? uchar(name.at(i + 1)) : 0;
        if (character == kUtf8C1Lead && next >= kFirstC1Trail && next <= kLastC1Trail) {
            character = next;
            ++i;
        } else if (character >= 0x20 && character != 0x7F) {
            visible += char(character);
            continue;
        }
        visible += ::visibleControls(QString(QChar(character))).toUtf8();
    }
    return visible;
}

namespace {

// A name in the file system's bytes as text. Most names are ASCII, which every encoding reads
// the same: those skip the system's decoder, which costs more than most of a file's values.
QString decodedName(const QByteArray &name)
{
    const bool ascii = std::all_of(name.cbegin(), name.cend(), [](char c) { return uchar(c) < 0x80; });
    return ascii ? QString::fromLatin1(name) : QFile::decodeName(name);
}

void readInto(FileResult &result, bool withRecord, bool withRaw, bool withSensor)
{
    const QByteArray &nativePath = result.nativePath;
    const auto kept = std::make_shared<VexamoRecord>(VexamoRecord::NativePath{nativePath}, result.path);
    VexamoRecord &record = *kept;
    result.opened = record.openError().isEmpty();
    result.accepted = record.processFile();
    if (result.accepted) {
        result.panel = PanelTexts(record).lines();
        result.shutterNumber = record.leicaImageUniqueID();
        result.verdict = readVerdictNative(nativePath);
    } else {
        result.error = rejection(record);
    }
    if (withRecord)
        result.record = kept;
    if (withRaw && result.accepted)
        result.raw = examineRaw(nativePath);
    if (withSensor && result.accepted)
        result.sensor = checkSensorFile(nativePath);
}

} // namespace

FileResult examine(const QByteArray &nativePath, bool withRecord, bool withRaw, bool withSensor)
{
    FileResult result;
    result.nativePath = nativePath;
    result.path = decodedName(nativePath);
    // A damaged file can ask for more memory than there is (a text of gigabytes, under a limit
    // of the address space): that is this file's error, and the files after it are read.
    try {
        readInto(result, withRecord, withRaw, withSensor);
    } catch (const std::bad_alloc &) {
        FileResult failed;
        failed.nativePath = result.nativePath;
        failed.path = result.path;
        failed.error = qt_error_string(ENOMEM);
        result = std::move(failed);
    }
    return result;
}

QList<PanelLine> panelCaptions()
{
    const VexamoRecord unread{QString()};
    return PanelTexts(unread).lines();
}
