// The field's library on the same work as vexamo-info --raw, for bench/compare-raw: opens each
// file named with LibRaw, unpacks its raw data and counts its photosites' values at each
// position of the 2 × 2 repeat; prints the photosites counted per position.

#include <libraw/libraw.h>

#include <cstdio>
#include <memory>
#include <vector>

int main(int argc, char **argv)
{
    constexpr int kValues = 65536;
    int failed = 0;
    for (int i = 1; i < argc; ++i) {
        const auto raw = std::make_unique<LibRaw>(0);
        if (raw->open_file(argv[i]) != LIBRAW_SUCCESS || raw->unpack() != LIBRAW_SUCCESS
            || !raw->imgdata.rawdata.raw_image) {
            std::fprintf(stderr, "%s: not read\n", argv[i]);
            ++failed;
            continue;
        }
        const libraw_rawdata_t &data = raw->imgdata.rawdata;
        const size_t pitch = data.sizes.raw_pitch / sizeof(ushort);
        std::vector<unsigned> counts(4 * kValues, 0);
        for (int y = 0; y < data.sizes.raw_height; ++y) {
            const ushort *row = data.raw_image + size_t(y) * pitch;
            unsigned *even = counts.data() + (y & 1) * 2 * kValues;
            unsigned *odd = even + kValues;
            for (int x = 0; x + 1 < data.sizes.raw_width; x += 2) {
                ++even[row[x]];
                ++odd[row[x + 1]];
            }
        }
        unsigned long long photosites[4] = {};
        for (int position = 0; position < 4; ++position)
            for (int value = 0; value < kValues; ++value)
                photosites[position] += counts[size_t(position * kValues + value)];
        std::printf("%s: %llu %llu %llu %llu\n", argv[i], photosites[0], photosites[1], photosites[2], photosites[3]);
    }
    return failed ? 1 : 0;
}
