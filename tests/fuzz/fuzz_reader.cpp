// The whole reading path on one input: the record, the walk, every formatter, the panel texts,
// the RGB distribution of the preview, and the raw data's reading, counts and texts. Built with libFuzzer as vexamo_fuzz, and without it
// as vexamo_fuzz_replay, which runs the same function over files (the committed seed corpus in
// the test suite, or a finding to be reproduced).

#include "rgbdistribution.h"
#include "paneltexts.h"
#include "rawresult.h"
#include "tvexamofile.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>

#include <cstddef>
#include <cstdint>

namespace {

// Keeps the results alive so that no call is optimised away.
qsizetype sink = 0;

void consume(const QString &text) { sink += text.size(); }

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The preview is a QPixmap, which needs a GUI application; the offscreen platform needs no
    // display. Qt gets an argument list of its own so that it leaves the fuzzer's flags alone.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "vexamo_fuzz";
    static char *argv[] = {name, nullptr};
    static QGuiApplication *app = new QGuiApplication(argc, argv);
    Q_UNUSED(app);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The record reads the input in memory exactly as it would read it from a file.
    const QByteArray contents = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    TVexamoFile record(QStringLiteral("input.dng"), contents);
    record.processFile();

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
    for (const PanelLine &line : texts.lines())
        consume(line.caption + line.text);

    // The raw data, read and counted whether or not the record was accepted.
    QBuffer buffer;
    buffer.setData(contents);
    buffer.open(QIODevice::ReadOnly);
    for (const PanelLine &line : rawTextLines(examineRaw(&buffer)))
        consume(line.caption + line.text);

    if (record.hasPreviewImage()) {
        const RgbDistribution distribution = countRgbDistribution(record.previewImage()->toImage());
        const QPixmap picture = drawRgbDistribution(distribution);
        sink += picture.width() + distribution.scaleMax;
    }
    return 0;
}
