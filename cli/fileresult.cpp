#include "fileresult.h"

#include "jsontext.h"
#include "programinfo.h"
#include "recordfields.h"
#include "tvexamorecord.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <cerrno>
#include <new>
#include <numeric>
#include <string_view>
#include <type_traits>

namespace {

// The preview's size is written under this name, after the table's fields.
const char kPreviewKey[] = "mPreviewImage";
constexpr int kPreviewRow = int(RecordFields::kFields.size());

// The table's rows and the preview's, in the order of their names, as the record is written:
// sorted once, not again for every record of a batch.
const std::array<int, RecordFields::kFields.size() + 1> &rowsByName()
{
    static const auto rows = [] {
        std::array<int, RecordFields::kFields.size() + 1> sorted;
        std::iota(sorted.begin(), sorted.end(), 0);
        const auto name = [](int row) {
            return std::string_view(row == kPreviewRow ? kPreviewKey : RecordFields::kFields[row].name);
        };
        std::sort(sorted.begin(), sorted.end(), [&name](int a, int b) { return name(a) < name(b); });
        return sorted;
    }();
    return rows;
}

void writePreviewJson(const TVexamoRecord &record, JsonText::Output &out, int level)
{
    if (!record.hasPreview()) {
        out.append(JsonText::null());
        return;
    }
    const QSize size = record.previewSize();
    out.openObject();
    out.key("height", 0, level);
    out.appendNumber(size.height());
    out.key("width", 1, level);
    out.appendNumber(size.width());
    out.closeObject(2, level);
}

} // namespace

void writeRecordJson(const TVexamoRecord *record, JsonText::Output &out)
{
    constexpr int kLevel = 2;
    if (!record) {
        out.append(JsonText::null());
        return;
    }
    const auto &rows = rowsByName();
    out.openObject();
    for (int i = 0; i < int(rows.size()); ++i) {
        const int row = rows[i];
        if (row == kPreviewRow) {
            out.key(kPreviewKey, i, kLevel);
            writePreviewJson(*record, out, kLevel + 1);
            continue;
        }
        const RecordFields::Field &field = RecordFields::kFields[row];
        out.key(field.name, i, kLevel);
        // A damaged file's text can be hundreds of megabytes long: it is written in pieces.
        std::visit(
            [&](auto member) {
                const auto &value = (*record).*member;
                if constexpr (std::is_same_v<std::decay_t<decltype(value)>, QString>)
                    out.appendString(value);
                else
                    out.appendNumber(value);
            },
            field.member);
    }
    out.closeObject(int(rows.size()), kLevel);
}

QString rejection(const TVexamoRecord &record)
{
    const QString openError = record.openError();
    return openError.isEmpty() ? ProgramInfo::rejectedFileMessage : openError;
}

namespace {

void readInto(FileResult &result, bool withRecord, bool withRaw)
{
    const QByteArray &nativePath = result.nativePath;
    const auto kept = std::make_shared<TVexamoRecord>(TVexamoRecord::NativePath{nativePath}, result.path);
    TVexamoRecord &record = *kept;
    result.accepted = record.processFile();
    if (result.accepted) {
        result.panel = PanelTexts(record).lines();
        result.shutterNumber = record.leicaImageUniqueID();
    } else {
        result.error = rejection(record);
    }
    if (withRecord)
        result.record = kept;
    if (withRaw && result.accepted)
        result.raw = examineRaw(nativePath);
}

} // namespace

FileResult examine(const QByteArray &nativePath, bool withRecord, bool withRaw)
{
    FileResult result;
    result.nativePath = nativePath;
    result.path = QFile::decodeName(nativePath);
    // A damaged file can ask for more memory than there is (a text of gigabytes, under a limit
    // of the address space): that is this file's error, and the files after it are read.
    try {
        readInto(result, withRecord, withRaw);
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
    const TVexamoRecord unread{QString()};
    return PanelTexts(unread).lines();
}
