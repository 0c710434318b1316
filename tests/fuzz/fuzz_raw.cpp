// The raw layer on one input: the raw image read as stored, counted per channel, and its texts,
// whether or not the reader accepts the file. Apart from fuzz_reader.cpp so that each layer is
// fuzzed at its own pace: an input with raw data costs the raw layer about ten times what the
// rest of its reading costs, while the reading's slow inputs are directory graphs that hold no
// raw data. Built with libFuzzer as vexamo_fuzz_raw, and without it as vexamo_fuzz_raw_replay.

#include "raw/rawresult.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

namespace {

// Keeps the results alive so that no call is optimised away.
qsizetype sink = 0;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QBuffer buffer;
    buffer.setData(QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)));
    buffer.open(QIODevice::ReadOnly);
    for (const PanelLine &line : rawTextLines(examineRaw(&buffer)))
        sink += line.caption.size() + line.text.size();
    return 0;
}
