// The embedded previews of any input, as the thumbnailer finds and decodes them for a DNG of
// another camera: the directories it walks, the strips and JPEG streams it takes. Built with
// libFuzzer as vexamo_fuzz_thumbnail, and without it as vexamo_fuzz_thumbnail_replay.

#include "thumbnail/render/embeddedpreview.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

namespace {

// A file manager's large thumbnail.
constexpr int kThumbnailSize = 256;

// Keeps the results alive so that no call is optimised away.
qsizetype sink = 0;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QBuffer buffer;
    buffer.setData(QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)));
    buffer.open(QIODevice::ReadOnly);
    const EmbeddedPreviews found = findEmbeddedPreviews(&buffer);
    for (const EmbeddedPreview &preview : found.previews) {
        QString error;
        sink += decodeEmbeddedPreview(&buffer, preview, kThumbnailSize, &error).width() + error.size();
    }
    return 0;
}
