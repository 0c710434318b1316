// vexamo-thumbnailer -s SIZE INPUT OUTPUT
//
// Writes the thumbnail of INPUT (a path or a file:// URI) to OUTPUT as a PNG file whose longer
// side is at most SIZE: the program a file manager starts for each DNG file it shows, through
// the thumbnailer entry installed with it. It needs no display, no settings, no fonts and no
// home folder, so that it runs in the file manager's sandbox, and it writes nothing but
// OUTPUT: beside it first, renamed over it only when whole. The two cameras' small thumbnails,
// from their preview, are made here on QtCore alone; for the others it hands over to the
// private vexamo-thumbnail-render, which loads QtGui. Exit status 0 when the thumbnail was
// written, 1 when it was not, 2 for a usage error; every failure is one line on stderr.

#include "cli/privateprogram.h"
#include "cli/thumbnailoptions.h"
#include "common/processend.h"
#include "common/programinfo.h"

#include <cstdio>

namespace {

const char kRenderProgram[] = "vexamo-thumbnail-render";

const char kUsage[] = R"(Usage: vexamo-thumbnailer -s SIZE INPUT OUTPUT
       vexamo-thumbnailer --help | --version

Writes the thumbnail of INPUT, a DNG file given by its path or a file:// URI, to OUTPUT as a
PNG file whose longer side is at most SIZE pixels (1 to 4096). A file of the Leica M9 or
M Monochrom is drawn from its embedded preview up to 256 and from its raw data above; any
other DNG file from its largest embedded preview.

Exit status: 0 when the thumbnail was written, 1 when it was not, 2 for a usage error.
)";

} // namespace

int main(int argc, char **argv)
{
    using namespace ThumbnailCommand;
    Options options;
    const QByteArray usageError = parse(argc, argv, options);
    if (!usageError.isEmpty()) {
        std::fprintf(stderr, "vexamo-thumbnailer: %s (see vexamo-thumbnailer --help)\n", usageError.constData());
        return endProcess(kExitUsage);
    }
    if (options.help) {
        std::fputs(kUsage, stdout);
        return endProcess(kExitWritten);
    }
    if (options.version) {
        std::printf("vexamo-thumbnailer %s\n", qPrintable(ProgramInfo::version));
        return endProcess(kExitWritten);
    }
    if (const int status = checkFiles(options); status != kExitWritten)
        return endProcess(status);
    const Thumbnail thumbnail = thumbnailFromPreview(readCameraPreview(options.input), options.size);
    if (!thumbnail.needsRendering)
        return endProcess(write(thumbnail, options));
    std::fflush(stdout);
    execPrivateProgram(kRenderProgram, "the thumbnail renderer",
                       {"-s", QByteArray::number(options.size), "--", options.input, options.output},
                       "vexamo-thumbnailer");
    return endProcess(kExitNotWritten);
}
