#include "fileresult.h"

#include "jsontext.h"
#include "programinfo.h"
#include "recordfields.h"
#include "tvexamorecord.h"

#include <QFile>

#include <type_traits>

namespace {

// The stored values as a JSON object, keyed by the record's field names, written for its place
// in vexamo-info's output: in a file's object, in the array. The keys are sorted, so the field
// table's order does not show.
QByteArray recordJson(const TVexamoRecord &record)
{
    using namespace JsonText;
    constexpr int kLevel = 2;
    std::vector<Member> members;
    RecordFields::forEach(record, [&](const RecordFields::Field &field, const auto &value) {
        if constexpr (std::is_same_v<std::decay_t<decltype(value)>, QString>)
            members.push_back({field.name, string(value)});
        else
            members.push_back({field.name, number(value)});
    });
    if (record.hasPreview()) {
        const QSize size = record.previewSize();
        members.push_back({"mPreviewImage", object({{"width", number(size.width())},
                                                    {"height", number(size.height())}},
                                                   kLevel + 1)});
    } else {
        members.push_back({"mPreviewImage", null()});
    }
    return object(std::move(members), kLevel);
}

} // namespace

QString rejection(const TVexamoRecord &record)
{
    const QString openError = record.openError();
    return openError.isEmpty() ? ProgramInfo::rejectedFileMessage : openError;
}

FileResult examine(const QByteArray &nativePath, bool withRecord, bool withRaw)
{
    FileResult result;
    result.nativePath = nativePath;
    result.path = QFile::decodeName(nativePath);
    TVexamoRecord record(TVexamoRecord::NativePath{nativePath}, result.path);
    result.accepted = record.processFile();
    if (result.accepted) {
        result.panel = PanelTexts(record).lines();
        result.shutterNumber = record.leicaImageUniqueID();
    } else {
        result.error = rejection(record);
    }
    if (withRecord)
        result.record = recordJson(record);
    if (withRaw && result.accepted)
        result.raw = examineRaw(nativePath);
    return result;
}

QList<PanelLine> panelCaptions()
{
    const TVexamoRecord unread{QString()};
    return PanelTexts(unread).lines();
}
