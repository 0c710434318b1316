/*
 * Opens a path and checks the type on the descriptor itself. Both entry points share that check
 * and differ in who then owns the descriptor: the QFile, or the caller.
 */
#include "reader/regularfile.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// *size is written only on success, *error only on failure.
int openRegular(const QByteArray &path, QString *error, qint64 *size)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = qt_error_string(errno);
        return -1;
    }
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        *error = QStringLiteral("Not a regular file");
        return -1;
    }
    *size = status.st_size;
    return fd;
}

} // namespace

QString openRegularFile(QFile *file, const QByteArray &path)
{
    QString error;
    qint64 size = 0;
    const int fd = openRegular(path, &error, &size);
    if (fd < 0)
        return error;
    if (!file->open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return file->errorString();
    }
    return QString();
}

int openRegularFileDescriptor(const QByteArray &path, QString *error, qint64 *size)
{
    const int fd = openRegular(path, error, size);
    // Offset 0 with length 0 covers the whole file; a refusal is ignored, as it changes speed and
    // not the bytes read.
    if (fd >= 0)
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
    return fd;
}
