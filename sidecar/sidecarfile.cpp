#include "sidecar/sidecarfile.h"

#include "sidecar/sidecarlimits.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Names tried for the new file before giving up: each is random, so a clash means another
// writer's file of the same sidecar, and a second one is all but impossible.
constexpr int kStagedNameAttempts = 16;

QString shown(const QByteArray &path)
{
    return QFile::decodeName(path);
}

QString systemReason(int error)
{
    return qt_error_string(error);
}

SidecarBytes refused(const QByteArray &path, const QString &reason)
{
    SidecarBytes result;
    result.state = SidecarBytes::State::Refused;
    result.error = QStringLiteral("%1: %2").arg(shown(path), reason);
    return result;
}

QString typeRefusal(mode_t mode)
{
    if (S_ISLNK(mode))
        return QStringLiteral("a symbolic link, not a sidecar of its own (not read or written)");
    return QStringLiteral("not a regular file (not read or written)");
}

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

QByteArray stagedName(const QByteArray &target)
{
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray() : target.left(slash + 1);
    const QByteArray name = target.mid(slash + 1);
    // Hidden, and not ending in .xmp: no other program takes it for a sidecar while it exists.
    return folder + '.' + name + '.' + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
}

bool writeAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

} // namespace

SidecarBytes readSidecarBytes(const QByteArray &path)
{
    struct stat looked;
    if (::lstat(path.constData(), &looked) != 0) {
        if (errno == ENOENT)
            return SidecarBytes();
        return refused(path, systemReason(errno));
    }
    if (!S_ISREG(looked.st_mode))
        return refused(path, typeRefusal(looked.st_mode));
    if (looked.st_size > SidecarLimits::kMaxSidecarBytes)
        return refused(path,
                       QStringLiteral("larger than %1 MiB (not read or written)")
                           .arg(SidecarLimits::kMaxSidecarBytes / (1024 * 1024)));

    // The name may have been swapped since the lstat: no link is followed, nothing waits for a
    // writer, and the file opened must be the one looked at.
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return refused(path, errno == ELOOP ? typeRefusal(S_IFLNK) : systemReason(errno));
    struct stat opened;
    if (::fstat(fd, &opened) != 0 || opened.st_dev != looked.st_dev || opened.st_ino != looked.st_ino
        || !S_ISREG(opened.st_mode) || opened.st_size > SidecarLimits::kMaxSidecarBytes) {
        ::close(fd);
        return refused(path, QStringLiteral("changed while it was opened (not read or written)"));
    }

    SidecarBytes result;
    result.state = SidecarBytes::State::Read;
    result.mode = opened.st_mode & 07777;
    result.owner = opened.st_uid;
    result.group = opened.st_gid;
    result.device = opened.st_dev;
    result.inode = opened.st_ino;
    result.size = opened.st_size;
    result.modified = opened.st_mtim;
    result.changed = opened.st_ctim;
    result.bytes.resize(static_cast<qsizetype>(opened.st_size));
    qsizetype done = 0;
    while (done < result.bytes.size()) {
        const ssize_t got = ::read(fd, result.bytes.data() + done, static_cast<size_t>(result.bytes.size() - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            const int error = errno;
            ::close(fd);
            return refused(path, systemReason(error));
        }
        if (got == 0)
            break; // cut short while read: what is there is parsed, and refused if incomplete
        done += got;
    }
    ::close(fd);
    result.bytes.truncate(done);
    return result;
}

bool unchangedSince(const QByteArray &path, const SidecarBytes &read)
{
    struct stat now;
    if (::lstat(path.constData(), &now) != 0)
        return errno == ENOENT && read.state == SidecarBytes::State::Missing;
    const auto same
        = [](const timespec &a, const timespec &b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
    return read.state == SidecarBytes::State::Read && now.st_dev == read.device && now.st_ino == read.inode
        && now.st_size == read.size && same(now.st_mtim, read.modified) && same(now.st_ctim, read.changed);
}

ReplacementFile::ReplacementFile(const QByteArray &targetPath)
    : mTarget(targetPath)
    , mFolder(folderOf(targetPath))
{
}

ReplacementFile::~ReplacementFile()
{
    if (!mStaged.isEmpty())
        ::unlink(mStaged.constData());
}

bool ReplacementFile::write(const QByteArray &bytes, std::optional<mode_t> mode, uid_t owner, gid_t group,
                            QString *error)
{
    int fd = -1;
    for (int attempt = 0; attempt < kStagedNameAttempts && fd < 0; ++attempt) {
        mStaged = stagedName(mTarget);
        fd = ::open(mStaged.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        const int reason = errno;
        mStaged.clear();
        *error = QStringLiteral("Cannot write in the folder %1: %2").arg(shown(mFolder), systemReason(reason));
        return false;
    }
    if (mode) {
        // Root keeps a user's sidecar theirs; anyone else cannot give it away and keeps the mode.
        if (::geteuid() == 0)
            (void)::fchown(fd, owner, group);
        (void)::fchmod(fd, *mode);
    }
    if (!writeAll(fd, bytes) || ::fsync(fd) != 0) {
        const int reason = errno;
        ::close(fd);
        *error = QStringLiteral("Cannot write %1: %2").arg(shown(mTarget), systemReason(reason));
        return false;
    }
    if (::close(fd) != 0) {
        *error = QStringLiteral("Cannot write %1: %2").arg(shown(mTarget), systemReason(errno));
        return false;
    }
    return true;
}

bool ReplacementFile::commit(QString *error)
{
    if (::rename(mStaged.constData(), mTarget.constData()) != 0) {
        *error = QStringLiteral("Cannot replace %1: %2").arg(shown(mTarget), systemReason(errno));
        return false;
    }
    mStaged.clear();
    // The rename is in the folder's entries: synced, it survives a power cut.
    const int folder = ::open(mFolder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}
