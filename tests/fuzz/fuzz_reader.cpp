// The whole reading path on one input: the record, the walk, every formatter, the panel texts,
// and the preview as an image with its distribution counted; values only, without an
// application object or a platform. Built with libFuzzer as vexamo_fuzz, and without it as
// vexamo_fuzz_replay, which runs the same function over files (the committed seed corpus in
// the test suite, or a finding to be reproduced). fuzz_raw.cpp is the raw layer's target,
// fuzz_histogram.cpp the distribution's picture's; tests/fuzz/vexamo.dict is the dictionary
// of all three.

#include "inspect/histogram.h"
#include "inspect/tvexamofile.h"
#include "reader/paneltexts.h"

#include <QImage>

#include <cstddef>
#include <cstdint>

namespace {

// Keeps the results alive so that no call is optimised away.
qsizetype sink = 0;

void consume(const QString &text)
{
    sink += text.size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The record reads the input in memory exactly as it would read it from a file.
    const QByteArray contents = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    TVexamoFile file(QStringLiteral("input.dng"), contents);
    file.processFile();
    const VexamoRecord &record = file.record();

    consume(record.fileName());
    consume(record.exif_0x829A_ExposureTimeAsString());
    consume(record.exif_0x8822_ExpProgAsString());
    consume(record.exif_0x8827_ISOAsString());
    consume(record.exif_0x9204_ExpCompensationAsString());
    consume(record.exif_0x9207_MeteringModeAsString());
    consume(record.exif_0x920A_FocalLengthAsString());
    consume(record.leicaFrameSelectorAsString());
    consume(record.leicaLensTypeAsString());
    consume(record.leicaImageUniqueIDAsString());

    // The panel texts of a rejected record are never shown, but they are made of the same
    // fields, which the walk filled all the same.
    const PanelTexts texts(record);
    for (const PanelLine &line : texts.lines()) {
        consume(line.caption);
        consume(line.text);
    }

    // The preview and its distribution, counted as the window and the report count it; its
    // scale and picture are fuzz_histogram.cpp's.
    sink += file.previewImage().width() + file.distribution().count(0, 0);
    return 0;
}
