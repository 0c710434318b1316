// vexamo-thumbnail-render -s SIZE [--] INPUT OUTPUT
//
// The part of vexamo-thumbnailer that needs QtGui: a thumbnail drawn from the raw data, or
// from another camera's embedded previews. Started by vexamo-thumbnailer in its place, with a
// local INPUT and the files checked, and speaking for it; not a command of its own.

#include "cli/thumbnailoptions.h"
#include "common/processend.h"
#include "thumbnail/render/renderedthumbnail.h"

#include <cstdio>

int main(int argc, char **argv)
{
    using namespace ThumbnailCommand;
    Options options;
    const QByteArray usageError = parse(argc, argv, options);
    if (!usageError.isEmpty() || options.help || options.version || options.input.isEmpty()) {
        std::fputs("Usage: vexamo-thumbnail-render -s SIZE [--] INPUT OUTPUT (started by vexamo-thumbnailer)\n",
                   stderr);
        return endProcess(kExitUsage);
    }
    return endProcess(write(makeThumbnail(options.input, options.size), options));
}
