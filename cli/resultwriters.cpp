/*
 * Writes the results of many files as text blocks, a JSON array, a CSV table or a summary per
 * camera. The text, JSON and CSV writers put out each file as add() receives it and keep only what
 * joins one file to the next, such as whether a separator is due. The summary writer only counts
 * in add() and writes everything in finish(). JSON output also needs finish(), which closes the
 * array, so it has to be called once after the last file. Small helpers at the top handle CSV
 * quoting, formula-like texts, date checks and the index of a rating's counter.
 */
#include "cli/resultwriters.h"

#include "cli/jsontext.h"
#include "cli/rawoutput.h"
#include "cli/sensoroutput.h"
#include "cli/verdictoutput.h"
#include "reader/fallbacktexts.h"
#include "sidecar/verdicttexts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <array>
#include <numeric>

namespace {

const QString kLensKey = QStringLiteral("lblLens");
const QString kDateTimeKey = QStringLiteral("lblDateTime");
const QString kCameraKey = QStringLiteral("lblCamera");
const QString kSerialKey = QStringLiteral("lblSerial");

// A field of a CSV row, quoted when it holds a separator, a quote or a line break.
QString csvField(const QString &text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n'))
        && !text.contains(QLatin1Char('\r')))
        return text;
    // Inner quotes are doubled before the outer ones are added, so that the outer pair is not
    // doubled too: a "b" becomes "a ""b""".
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// A text from the file that a spreadsheet would take for a formula, with a leading apostrophe
// so that it is shown as text and never run: one beginning with "=", "+", "@", a tab or a
// carriage return, or "-" not followed by a digit. Numbers, negative ones too, stay as they are.
QString spreadsheetSafe(const QString &text)
{
    static const QString kFormulaStarts = QStringLiteral("=+@\t\r");
    if (text.isEmpty())
        return text;
    const QChar first = text.front();
    // So "-3" stays as it is, while "-x" and a lone "-" get the apostrophe. The size is checked
    // before the second character is read.
    const bool negativeNumber = first == QLatin1Char('-') && text.size() > 1 && text.at(1).isDigit();
    if (kFormulaStarts.contains(first) || (first == QLatin1Char('-') && !negativeNumber))
        return QLatin1Char('\'') + text;
    return text;
}

QByteArray csvRow(const QStringList &fields)
{
    QStringList quoted;
    for (const QString &field : fields)
        quoted << csvField(field);
    return (quoted.join(QLatin1Char(',')) + QStringLiteral("\r\n")).toUtf8();
}

bool isAsciiDigit(QChar c)
{
    // QChar::isDigit() would also accept the digits of other scripts, which do not sort among the
    // ASCII ones.
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// A date/time as the camera writes it, "YYYY:MM:DD HH:MM:SS": such texts sort as the times do.
bool isDateTime(const QString &text)
{
    static const QString pattern = QStringLiteral("dddd:dd:dd dd:dd:dd");
    // Equal lengths are needed before the loop, which reads both texts at the same index.
    if (text.size() != pattern.size())
        return false;
    for (int i = 0; i < pattern.size(); ++i) {
        // A "d" in the pattern stands for one digit; the colons and the space must match exactly.
        if (pattern.at(i) == QLatin1Char('d') ? !isAsciiDigit(text.at(i)) : text.at(i) != pattern.at(i))
            return false;
    }
    return true;
}

// The summary's counter of a rating: rejected, 0 to 5 stars, then none.
std::size_t ratingIndex(std::optional<int> rating)
{
    // A rejected file gives index 0 and a file without a rating gives 7, the last counter. A
    // rating must be at least kRejectedRating and less than 7 above it: a lower one would wrap to
    // a huge index, a higher one would fall on the counter for none or past the array.
    return rating ? std::size_t(*rating - kRejectedRating) : kRatingCounters - 1;
}

QJsonValue optionalJson(const QString &text)
{
    // A default QJsonValue is null, so a missing text shows as null and not as an empty string.
    return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}

QJsonValue optionalJson(std::optional<qint64> number)
{
    return number ? QJsonValue(*number) : QJsonValue();
}

} // namespace

void TextWriter::add(const FileResult &result)
{
    // The blank line is written ahead of every block but the first, so the output does not end
    // with one.
    if (!mFirst)
        write(QByteArrayLiteral("\n"));
    mFirst = false;
    // The name's own bytes, so that a name that is not UTF-8 can be copied from the output.
    write(visibleName(result.nativePath) + '\n');
    if (!result.accepted)
        write(QStringLiteral("  ") + result.error + QLatin1Char('\n'));
    // Every accepted file has the same captions, so the columns line up across files; the
    // raw data's lines share the panel's column.
    QList<PanelLine> lines = result.raw ? result.panel + rawTextLines(*result.raw) : result.panel;
    if (result.sensor)
        lines << sensorTextLines(*result.sensor);
    if (result.kept)
        lines << sensorKeepingLines(*result.kept);
    if (result.verdict)
        lines << verdictPanelLine(*result.verdict);
    write(panelTextBlock(lines, QStringLiteral("  ")));
}

// The output object hands its finished pieces to this writer's write() through the captured this,
// so the writer has to stay at the same address for as long as mOut is used.
JsonWriter::JsonWriter(std::FILE *out)
    : ResultWriter(out)
    , mOut([this](const QByteArray &piece) { write(piece); })
{
}

void JsonWriter::add(const FileResult &result)
{
    // The element of an indented array, one level in, as the whole array would be written:
    // its members in the order of their keys.
    constexpr int kLevel = 1;
    // The key texts are made once for the whole run, which works because every file's object sits
    // at the same level.
    static const std::string kAcceptedKey = JsonText::Output::keyText("accepted", kLevel);
    static const std::string kErrorKey = JsonText::Output::keyText("error", kLevel);
    static const std::string kFileKey = JsonText::Output::keyText("file", kLevel);
    static const std::string kLabelKey = JsonText::Output::keyText("label", kLevel);
    static const std::string kPanelKey = JsonText::Output::keyText("panel", kLevel);
    static const std::string kRatingKey = JsonText::Output::keyText("rating", kLevel);
    static const std::string kRawKey = JsonText::Output::keyText("raw", kLevel);
    static const std::string kRecordKey = JsonText::Output::keyText("record", kLevel);
    static const std::string kSensorKey = JsonText::Output::keyText("sensor", kLevel);
    static const std::string kSidecarKey = JsonText::Output::keyText("sidecar", kLevel);
    static const std::string kSidecarErrorKey = JsonText::Output::keyText("sidecarError", kLevel);
    // The separator goes before each element, because add() cannot know whether another file will
    // follow.
    mOut.append(mFirst ? "[\n    " : ",\n    ");
    mFirst = false;
    // Counts the members really written, since several depend on the file; key() takes the index
    // and closeObject() the total.
    int members = 0;
    mOut.openObject();
    mOut.key(kAcceptedKey, members++);
    mOut.append(result.accepted ? "true" : "false");
    if (!result.accepted) {
        mOut.key(kErrorKey, members++);
        mOut.appendString(result.error);
    }
    mOut.key(kFileKey, members++);
    mOut.appendString(result.path);
    const VerdictRead *verdict = result.verdict ? &*result.verdict : nullptr;
    const auto appendOptionalString = [this](const QString &text) {
        if (text.isEmpty())
            mOut.append(JsonText::null());
        else
            mOut.appendString(text);
    };
    // The verdict's members are written in three separate places, here and under the rating and
    // sidecar keys, because the keys have to come out in sorted order.
    if (verdict) {
        mOut.key(kLabelKey, members++);
        appendOptionalString(verdict->verdict.label);
    }
    if (result.accepted) {
        mOut.key(kPanelKey, members++);
        writePanel(result.panel, kLevel + 1);
    }
    if (verdict) {
        mOut.key(kRatingKey, members++);
        if (verdict->verdict.rating)
            mOut.appendNumber(qint64(*verdict->verdict.rating));
        else
            mOut.append(JsonText::null());
    }
    if (result.raw) {
        mOut.key(kRawKey, members++);
        RawOutput::writeJson(*result.raw, mOut, kLevel + 1);
    }
    // Written for every file, accepted or not, unlike the panel, raw and sensor members.
    mOut.key(kRecordKey, members++);
    writeRecordJson(result.record.get(), mOut);
    if (result.sensor) {
        mOut.key(kSensorKey, members++);
        SensorOutput::writeJson(*result.sensor, result.kept, mOut, kLevel + 1);
    }
    if (verdict) {
        mOut.key(kSidecarKey, members++);
        appendOptionalString(verdict->sidecarPath);
        if (!verdict->error.isEmpty()) {
            mOut.key(kSidecarErrorKey, members++);
            mOut.appendString(verdict->error);
        }
    }
    mOut.closeObject(members, kLevel);
    // A file at a time, so that on a terminal each shows as it is read.
    mOut.flush();
}

void JsonWriter::writePanel(const QList<PanelLine> &panel, int level)
{
    // The names are the panel's literals: the same letters, as a rule at the same place.
    const bool sameNames
        = std::equal(panel.cbegin(), panel.cend(), mPanelNames.cbegin(), mPanelNames.cend(),
                     [](const PanelLine &line, const QString &name) {
                         // Comparing the data pointers first spares comparing the letters when
                         // both strings share the same storage; the full comparison is the
                         // fallback.
                         return line.objectName.size() == name.size()
                             && (line.objectName.constData() == name.constData() || line.objectName == name);
                     });
    // Rebuilds the cached keys only when the names or their number differ from the last panel. The
    // cache does not record the level it was made for, so every call must pass the same one, as
    // add() does.
    if (!sameNames) {
        mPanelNames.clear();
        for (const PanelLine &line : panel)
            mPanelNames << line.objectName;
        std::vector<int> order(std::size_t(panel.size()));
        std::iota(order.begin(), order.end(), 0);
        // Sorts line numbers and not the lines, so that each key remembers where its text stands
        // in the panel. Names "b", "a" give the order 1, 0, and the keys become {1, "a"} and {0,
        // "b"}.
        std::sort(order.begin(), order.end(), [this](int a, int b) { return mPanelNames[a] < mPanelNames[b]; });
        mPanelKeys.clear();
        for (const int line : order)
            mPanelKeys.push_back({line, JsonText::Output::keyText(mPanelNames[line].toStdString(), level)});
    }
    mOut.openObject();
    for (int i = 0; i < int(mPanelKeys.size()); ++i) {
        const PanelKey &key = mPanelKeys[std::size_t(i)];
        mOut.key(key.text, i);
        // key.line is within the panel, because the names were just found equal or taken from this
        // very panel.
        mOut.appendString(panel[key.line].text);
    }
    mOut.closeObject(int(mPanelKeys.size()), level);
}

void JsonWriter::finish()
{
    // When no file was added the opening bracket is still missing, so both brackets are written
    // here and the output is a valid empty array.
    mOut.append(mFirst ? "[\n]\n" : "\n]\n");
    mOut.flush();
}

CsvWriter::CsvWriter(std::FILE *out, bool withRaw, bool withSensor)
    : ResultWriter(out)
    , mWithRaw(withRaw)
    , mWithSensor(withSensor)
{
    // The header is written on construction, so a run without files still gives a table with its
    // column names. The optional groups must be appended in the same order here and in add().
    QStringList header{QStringLiteral("Path"), QStringLiteral("Result")};
    const QList<PanelLine> captions = panelCaptions();
    for (const PanelLine &line : captions)
        header << line.caption;
    // Kept so that a file without a panel can be given as many blank fields.
    mPanelColumns = int(captions.size());
    if (mWithRaw)
        header << RawOutput::csvHeader();
    if (mWithSensor)
        header << SensorOutput::csvHeader();
    header << VerdictOutput::csvHeader();
    write(csvRow(header));
}

void CsvWriter::add(const FileResult &result)
{
    // The apostrophe is added before csvRow() quotes the field, so that it ends up inside the
    // quotes.
    QStringList fields{spreadsheetSafe(result.path), result.accepted ? QStringLiteral("accepted") : result.error};
    if (result.accepted) {
        // Relies on an accepted file's panel having the same lines in the same order as
        // panelCaptions(); nothing here matches texts to captions.
        for (const PanelLine &line : result.panel)
            fields << spreadsheetSafe(line.text);
    } else {
        // The blanks keep the raw, sensor and verdict fields of this row under their own headers.
        for (int i = 0; i < mPanelColumns; ++i)
            fields << QString();
    }
    if (mWithRaw)
        fields << RawOutput::csvFields(result.raw);
    if (mWithSensor) {
        for (const QString &field : SensorOutput::csvFields(result.sensor))
            fields << spreadsheetSafe(field);
    }
    for (const QString &field : VerdictOutput::csvFields(result))
        fields << spreadsheetSafe(field);
    write(csvRow(fields));
}

SummaryWriter::SummaryWriter(std::FILE *out, bool json, bool withRaw)
    : ResultWriter(out)
    , mJson(json)
    , mWithRaw(withRaw)
{
}

void SummaryWriter::add(const FileResult &result)
{
    // Files that were not accepted leave no trace in the summary, not even in a count.
    if (!result.accepted)
        return;
    // The first file of a camera creates its entry with all counters at zero. The map keeps the
    // cameras sorted by model, then serial number, which is also the order of the output.
    Camera &camera = mCameras[{panelText(result, kCameraKey), panelText(result, kSerialKey)}];
    ++camera.files;
    const QString dateTime = panelText(result, kDateTimeKey);
    if (isDateTime(dateTime)) {
        // An empty first date would sort before every real one and never be replaced, so it is
        // tested separately. The last date needs no such test, as any date is greater than an
        // empty text.
        if (camera.firstDateTime.isEmpty() || dateTime < camera.firstDateTime)
            camera.firstDateTime = dateTime;
        if (dateTime > camera.lastDateTime)
            camera.lastDateTime = dateTime;
    } else {
        ++camera.otherDateTimes;
    }
    // The panel shows 0 for an image ID that is no number; that 0 is no shutter number.
    if (const std::optional<qint64> shutter = result.shutterNumber) {
        // With no value yet, the number is compared with itself and becomes both limits. After
        // 120, a file with 95 gives min(95, 120) = 95 and max(95, 120) = 120.
        camera.shutterMin = std::min(*shutter, camera.shutterMin.value_or(*shutter));
        camera.shutterMax = std::max(*shutter, camera.shutterMax.value_or(*shutter));
    } else {
        ++camera.withoutShutterNumber;
    }
    ++camera.lenses[panelText(result, kLensKey)];
    // A file whose verdict was not looked up is in no counter, while one whose verdict has no
    // rating goes to the counter for none. The ratings can therefore add up to less than the
    // number of files.
    if (result.verdict)
        ++camera.ratings[ratingIndex(result.verdict->verdict.rating)];
    // A file whose raw data could not be read is listed with its reason and takes no part in the
    // clipping and headroom figures.
    if (result.raw && !result.raw->error.isEmpty()) {
        camera.rawNotRead.append({result.path, result.raw->error});
    } else if (result.raw) {
        const QList<RawChannelStatistics> &channels = result.raw->statistics.channels;
        // any_of adds 0 or 1, so a file with several clipped channels is counted once.
        camera.rawClippedFiles += std::any_of(channels.cbegin(), channels.cend(), isClipped);
        for (const RawChannelStatistics &channel : channels) {
            // The least value runs over all channels of all the camera's files; channels without
            // photosites or without a headroom are passed over.
            if (channel.photosites > 0 && channel.headroomEv)
                camera.leastHeadroomEv
                    = std::min(*channel.headroomEv, camera.leastHeadroomEv.value_or(*channel.headroomEv));
        }
    }
}

void SummaryWriter::finish()
{
    if (mJson)
        writeJson();
    else
        writeText();
}

namespace {

// Lens names with their number of files, the most used first, then by name.
QList<QPair<QString, int>> lensesByUse(const QMap<QString, int> &lenses)
{
    QList<QPair<QString, int>> byUse;
    for (auto lens = lenses.cbegin(); lens != lenses.cend(); ++lens)
        byUse.append({lens.key(), lens.value()});
    // The map delivers the names in order and a stable sort keeps that order among equal counts: A
    // 2, B 5, C 2 become B, A, C.
    std::stable_sort(byUse.begin(), byUse.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    return byUse;
}

QString filesText(int files)
{
    return files == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(files);
}

// The name of a rating counter in the summary's JSON: "rejected", "0" to "5", "none".
QString ratingName(std::size_t index)
{
    // Reverses ratingIndex(): the two special counters are recognised by their index, and any
    // other index is turned back into its stars by adding kRejectedRating.
    if (index == ratingIndex(kRejectedRating))
        return QStringLiteral("rejected");
    if (index == ratingIndex(std::nullopt))
        return QStringLiteral("none");
    return QString::number(int(index) + kRejectedRating);
}

// The ratings' line of the summary's text: the counts that are not zero, from rejected up to
// five stars, then the files without a rating.
QString ratingsText(const std::array<int, kRatingCounters> &ratings)
{
    QStringList counts;
    for (std::size_t index = 0; index < ratings.size(); ++index) {
        const int files = ratings[index];
        // If no rating was counted at all, the list stays empty and so does the returned text.
        if (files == 0)
            continue;
        if (index == ratingIndex(kRejectedRating))
            counts << QStringLiteral("%1 rejected").arg(files);
        else if (index == ratingIndex(std::nullopt))
            counts << QStringLiteral("%1 not rated").arg(files);
        else
            counts << QStringLiteral("%1 with %2")
                          .arg(files)
                          .arg(verdictText(Verdict{int(index) + kRejectedRating, QString()}));
    }
    return counts.join(QStringLiteral(", "));
}

} // namespace

void SummaryWriter::writeJson()
{
    QJsonArray cameras;
    for (auto camera = mCameras.cbegin(); camera != mCameras.cend(); ++camera) {
        QJsonArray lenses;
        for (const auto &[lens, files] : lensesByUse(camera->lenses))
            lenses.append(QJsonObject{{"lens", lens}, {"files", files}});
        // QJsonObject keeps its members sorted by key, so the order in this list does not affect
        // the output.
        QJsonObject object{
            {"model", camera.key().first},
            {"serial", camera.key().second},
            {"files", camera->files},
            {"firstDateTime", optionalJson(camera->firstDateTime)},
            {"lastDateTime", optionalJson(camera->lastDateTime)},
            {"shutterMin", optionalJson(camera->shutterMin)},
            {"shutterMax", optionalJson(camera->shutterMax)},
            {"filesWithoutShutterNumber", camera->withoutShutterNumber},
            {"filesWithOtherDateTime", camera->otherDateTimes},
            {"lenses", lenses},
        };
        // All eight counters are written, zeros included, so that each camera has the same
        // members; the text form leaves the zeros out.
        QJsonObject ratings;
        for (std::size_t index = 0; index < camera->ratings.size(); ++index)
            ratings.insert(ratingName(index), camera->ratings[index]);
        object.insert("ratings", ratings);
        // Without raw data the members are left out altogether, so that a zero always stands for
        // files that were examined.
        if (mWithRaw) {
            object.insert("rawClippedFiles", camera->rawClippedFiles);
            object.insert("rawLeastHeadroomEv",
                          camera->leastHeadroomEv ? QJsonValue(*camera->leastHeadroomEv) : QJsonValue());
            object.insert("rawNotRead", camera->rawNotRead.size());
            QJsonArray notRead;
            for (const auto &[file, reason] : camera->rawNotRead)
                notRead.append(QJsonObject{{"file", file}, {"reason", reason}});
            object.insert("rawNotReadFiles", notRead);
        }
        cameras.append(object);
    }
    write(QJsonDocument(cameras).toJson(QJsonDocument::Indented));
}

void SummaryWriter::writeText()
{
    const QString notGiven = FallbackText::kNotNamed;
    bool first = true;
    for (auto camera = mCameras.cbegin(); camera != mCameras.cend(); ++camera) {
        if (!first)
            write(QByteArrayLiteral("\n"));
        first = false;
        const QString serial = visibleControls(camera.key().second);
        // add() sets both limits together, so a lowest number guarantees a highest one.
        QString shutter = camera->shutterMin
            ? QStringLiteral("%1 to %2").arg(*camera->shutterMin).arg(*camera->shutterMax)
            : notGiven;
        if (camera->withoutShutterNumber > 0)
            shutter += QStringLiteral(" (%1 without one)").arg(filesText(camera->withoutShutterNumber));
        QString text = visibleControls(camera.key().first)
            + (serial.isEmpty() ? QStringLiteral(", no serial number") : QStringLiteral(", serial ") + serial)
            + QLatin1Char('\n');
        text += QStringLiteral("  Files:            %1\n").arg(camera->files);
        text += QStringLiteral("  First date/time:  %1\n")
                    .arg(camera->firstDateTime.isEmpty() ? notGiven : camera->firstDateTime);
        text += QStringLiteral("  Last date/time:   %1\n")
                    .arg(camera->lastDateTime.isEmpty() ? notGiven : camera->lastDateTime);
        if (camera->otherDateTimes > 0) {
            text += QStringLiteral("  Other date/times: %1 not in the form YYYY:MM:DD HH:MM:SS\n")
                        .arg(filesText(camera->otherDateTimes));
        }
        text += QStringLiteral("  Shutter numbers:  %1\n").arg(shutter);
        const QList<QPair<QString, int>> lenses = lensesByUse(camera->lenses);
        // first() needs a non-empty list, which holds because add() counts a lens for every file
        // it enters under a camera. The first count is the largest, so its width fits all: with
        // 120 and 7 the width is 3, and the 7 is padded with two spaces.
        const int countWidth = int(QString::number(lenses.first().second).size());
        QString label = QStringLiteral("  Lenses:         ");
        for (const auto &[lens, files] : lenses) {
            // The lens name is inserted last, so that a "%1" within it is not taken for a
            // placeholder.
            text += label + QStringLiteral("  %1  %2\n").arg(files, countWidth).arg(visibleControls(lens));
            // Blanking the label keeps its length, so the further lenses line up under the first
            // without repeating the caption.
            label.fill(QLatin1Char(' '));
        }
        text += QStringLiteral("  Ratings:          %1\n").arg(ratingsText(camera->ratings));
        if (mWithRaw) {
            text += QStringLiteral("  Raw clipped:      %1 with more than 0.1 % of a channel clipped\n")
                        .arg(filesText(camera->rawClippedFiles));
            text += QStringLiteral("  Least headroom:   %1\n")
                        .arg(camera->leastHeadroomEv ? headroomText(*camera->leastHeadroomEv) + QStringLiteral(" EV")
                                                     : notGiven);
            if (!camera->rawNotRead.isEmpty())
                text += QStringLiteral("  Raw not read:     %1\n").arg(filesText(int(camera->rawNotRead.size())));
        }
        write(text);
    }
}
