/*
 * Replaces the running process with another program of the same package. The folder of the running
 * executable gives two places to look, and the first that holds an executable file of the wanted
 * name goes to execv; control comes back only on failure, after a message on stderr.
 */
#include "cli/privateprogram.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include <unistd.h>
#ifdef __APPLE__
#include <mach-o/dyld.h>
#endif

namespace {

// The folder this program was started from, without an application object: Linux names the
// running program in /proc, macOS through dyld.
QByteArray ownFolder()
{
    char path[PATH_MAX];
#ifdef __APPLE__
    uint32_t size = sizeof path;
    if (_NSGetExecutablePath(path, &size) != 0)
        return QByteArray();
    const QByteArray program(path);
#else
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    // readlink adds no terminating null and cuts a longer path without an error, so a completely
    // filled buffer counts as failure.
    if (length <= 0 || length == ssize_t(sizeof path))
        return QByteArray();
    const QByteArray program(path, int(length));
#endif
    return program.left(program.lastIndexOf('/'));
}

} // namespace

void execPrivateProgram(const char *name, const char *what, const QList<QByteArray> &arguments, const char *caller)
{
    const QByteArray folder = ownFolder();
    const QList<QByteArray> candidates{folder + '/' + name, folder + '/' + VEXAMO_PRIVATE_PROGRAM_FOLDER + '/' + name};
    QList<QByteArray> all{name};
    all += arguments;
    // The pointers lead into the byte arrays of all, which must stay unchanged until execv.
    std::vector<char *> argv;
    for (QByteArray &argument : all)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    for (const QByteArray &candidate : candidates) {
        if (access(candidate.constData(), X_OK) == 0) {
            execv(candidate.constData(), argv.data());
            std::fprintf(stderr, "%s: %s: %s\n", caller, candidate.constData(), std::strerror(errno));
            return;
        }
    }
    std::fprintf(stderr, "%s: %s %s is not installed beside %s\n", caller, what, name, caller);
}
