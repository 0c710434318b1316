#include "fileresult.h"

#include "jsontext.h"
#include "programinfo.h"
#include "recordfields.h"
#include "tvexamorecord.h"

#include <QFile>

#include <cerrno>
#include <new>

#include <type_traits>

void writeRecordJson(const TVexamoRecord *record, const JsonText::Write &write)
{
    using namespace JsonText;
    constexpr int kLevel = 2;
    if (!record) {
        write(null());
        return;
    }
    std::vector<Member> members;
    // The texts are written straight from the record, a piece at a time: a damaged file's text
    // can be hundreds of megabytes long, and several times that long once escaped.
    RecordFields::forEach(*record, [&](const RecordFields::Field &field, const auto &value) {
        if constexpr (std::is_same_v<std::decay_t<decltype(value)>, QString>)
            members.push_back({field.name, [&value](const Write &to) { writeString(value, to); }});
        else
            members.push_back({field.name, number(value)});
    });
    if (record->hasPreview()) {
        const QSize size = record->previewSize();
        members.push_back({"mPreviewImage", object({{"width", number(size.width())},
                                                    {"height", number(size.height())}},
                                                   kLevel + 1)});
    } else {
        members.push_back({"mPreviewImage", null()});
    }
    writeObject(std::move(members), kLevel, write);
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
