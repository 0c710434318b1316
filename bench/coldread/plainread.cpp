// The floor of reading camera files' metadata: opens each file named, reads its first 8 KiB
// and closes it, three system calls a file. With --drop it instead has the kernel drop the
// files' pages from its cache, so that the next reading of them comes from the disk.

#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    const bool drop = argc > 1 && std::strcmp(argv[1], "--drop") == 0;
    static char block[8192];
    int failed = 0;
    for (int i = drop ? 2 : 1; i < argc; ++i) {
        const int fd = open(argv[i], O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            std::perror(argv[i]);
            failed = 1;
            continue;
        }
        if (drop) {
            fdatasync(fd); // only clean pages can be dropped
            posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        } else if (read(fd, block, sizeof block) < 0) {
            std::perror(argv[i]);
            failed = 1;
        }
        close(fd);
    }
    return failed;
}
