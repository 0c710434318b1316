#pragma once

// A file written under a name given as bytes, such as a Latin-1 name from an old card, and
// removed by those bytes when it goes. QTemporaryDir removes its entries by their names
// decoded as UTF-8, which a name not valid in UTF-8 does not survive, so the file and its
// folder would stay behind in the temporary folder after every run.

#include <QByteArray>

#include <utility>

#include <fcntl.h>
#include <unistd.h>

class NativeFile
{
public:
    NativeFile(QByteArray path, const QByteArray &contents)
        : mPath(std::move(path))
    {
        const int fd = ::open(mPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0)
            return;
        mWritten = ::write(fd, contents.constData(), size_t(contents.size())) == ssize_t(contents.size());
        mWritten = ::close(fd) == 0 && mWritten;
    }
    ~NativeFile() { ::unlink(mPath.constData()); }
    NativeFile(const NativeFile &) = delete;
    NativeFile &operator=(const NativeFile &) = delete;

    // Whether the whole contents were written.
    bool written() const { return mWritten; }
    const QByteArray &path() const { return mPath; }

private:
    QByteArray mPath;
    bool mWritten = false;
};
