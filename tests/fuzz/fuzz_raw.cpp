// The raw layer on one input: the raw image read as stored, counted per channel, read as the
// raw window reads it (the rows above a cut in its strips kept) and counted, its sensor
// checked, and its texts, whether or not the reader accepts the file; then the file's result
// written by each of vexamo-info's writers (text, JSON with the record, CSV with the raw and
// sensor columns), which quote and escape the texts as the file gave them. Apart from fuzz_reader.cpp so that each
// layer is fuzzed at its own pace: an input with raw data costs the raw layer about ten times what the rest of its
// reading costs, while the reading's slow inputs are directory graphs that hold no raw data. Built with libFuzzer as
// vexamo_fuzz_raw, and without it as vexamo_fuzz_raw_replay.

#include "cli/fileresult.h"
#include "cli/resultwriters.h"
#include "raw/rawdecoder.h"
#include "raw/rawresult.h"
#include "raw/rawstatistics.h"
#include "raw/sensorcheck.h"
#include "reader/paneltexts.h"
#include "reader/vexamorecord.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

// Keeps the results alive so that no call is optimised away.
qsizetype sink = 0;

// Where the writers write: the output itself is not looked at, only the writing of it.
std::FILE *nowhere()
{
    static std::FILE *const file = std::fopen("/dev/null", "w");
    return file;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray contents = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QBuffer buffer;
    buffer.setData(contents);
    buffer.open(QIODevice::ReadOnly);

    // The result vexamo-info --raw makes of a file, with the raw data read for every input.
    FileResult result;
    result.nativePath = QByteArrayLiteral("input.dng");
    result.path = QStringLiteral("input.dng");
    result.opened = true;
    const auto record = std::make_shared<VexamoRecord>(result.path, contents);
    result.accepted = record->processFile();
    if (result.accepted) {
        result.panel = PanelTexts(*record).lines();
        result.shutterNumber = record->leicaImageUniqueID();
    } else {
        result.error = rejection(*record);
    }
    result.record = record;
    result.raw = examineRaw(&buffer);
    for (const PanelLine &line : rawTextLines(*result.raw))
        sink += line.caption.size() + line.text.size();
    // The raw window's reading, which keeps the rows above a cut in the strips: counted, and
    // its texts.
    buffer.seek(0);
    std::optional<RawCounter> counter;
    const RawReading kept = readRaw(
        &buffer,
        [&counter](const RawImage &image, int firstRow, int rowCount, const char *codes) {
            if (!counter)
                counter.emplace(image);
            counter->add(firstRow, rowCount, codes);
        },
        [] { return false; }, [](const RawCut &) {});
    if (kept.image && counter) {
        const RawResult shown{QString(), *kept.image, counter->statistics(), {}, kept.cut};
        for (const PanelLine &line : rawTextLines(shown))
            sink += line.caption.size() + line.text.size();
        if (kept.cut)
            sink += rawMissingText(*kept.cut, kept.image->area).size();
    }
    // And its sensor checked, as --sensor does.
    buffer.seek(0);
    result.sensor = checkSensor(&buffer);

    TextWriter text(nowhere());
    JsonWriter json(nowhere());
    CsvWriter csv(nowhere(), true, true);
    for (ResultWriter *writer :
         {static_cast<ResultWriter *>(&text), static_cast<ResultWriter *>(&json), static_cast<ResultWriter *>(&csv)}) {
        writer->add(result);
        writer->finish();
    }
    return 0;
}
