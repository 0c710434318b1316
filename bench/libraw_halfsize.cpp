// The field's library on the work of a large thumbnail drawn from the raw data, for
// bench/thumbnailer/run: opens each file named with LibRaw, unpacks its raw data and makes its
// half-size picture (one pixel for each 2 x 2 block, demosaicing left out, the camera's white
// balance and the sRGB curve applied), 8 bits a colour in memory; prints its size.

#include <libraw/libraw.h>

#include <cstdio>
#include <memory>

int main(int argc, char **argv)
{
    int status = 0;
    auto raw = std::make_unique<LibRaw>();
    for (int i = 1; i < argc; ++i) {
        raw->imgdata.params.half_size = 1;
        raw->imgdata.params.use_camera_wb = 1;
        int error = 0;
        libraw_processed_image_t *image = nullptr;
        if (raw->open_file(argv[i]) != LIBRAW_SUCCESS || raw->unpack() != LIBRAW_SUCCESS
            || raw->dcraw_process() != LIBRAW_SUCCESS || !(image = raw->dcraw_make_mem_image(&error))) {
            std::fprintf(stderr, "%s: not read\n", argv[i]);
            status = 1;
        } else {
            std::printf("%s: %d x %d\n", argv[i], image->width, image->height);
            LibRaw::dcraw_clear_mem(image);
        }
        raw->recycle();
    }
    return status;
}
