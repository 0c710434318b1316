// The floor of reading camera files' metadata in a program built on QtCore: the start that
// any program linking the system's shared QtCore pays (its libraries loaded and relocated),
// then per file exactly the system calls vexamo-info makes (open, fstat for the regular-file
// check, fadvise for random access, one 8 KiB read, close) and nothing else. What vexamo-info
// takes beyond it is its own work: the walk, the panel's texts and the writing out.

#include <QByteArray>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    static char block[8192];
    int read = 0;
    for (int i = 1; i < argc; ++i) {
        const int fd = open(argv[i], O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat status;
        if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
            posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
            read += pread(fd, block, sizeof block, 0) > 0;
        }
        close(fd);
    }
    // QtCore used, so that the program links it as vexamo-info does.
    return QByteArray::number(read).toInt() == argc - 1 ? 0 : 1;
}
