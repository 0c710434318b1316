#include "sidecar/sidecarfile.h"

#include "sidecar/sidecarlimits.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <csignal>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Names tried for the new file before giving up: each is random, so a clash means another
// writer's file of the same sidecar, and a second one is all but impossible.
constexpr int kStagedNameAttempts = 16;

// What marks a new file as ours, after ".NAME": the writer's process id and a random part
// follow, so that a killed writer's file can be told from a live one's and from another
// program's.
constexpr char kStagedMark[] = ".vexamo-";
constexpr int kRandomBase = 36;

// Where a process's open files are, by descriptor.
constexpr char kDescriptors[] = "/proc/self/fd";

QString shown(const QByteArray &path)
{
    return QFile::decodeName(path);
}

QString systemReason(int error)
{
    return qt_error_string(error);
}

QString cannotWriteIn(const QByteArray &folder, int error)
{
    return QStringLiteral("Cannot write in the folder %1: %2").arg(shown(folder), systemReason(error));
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

QByteArray nameOf(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

// Hidden, and not ending in .xmp: no other program takes it for a sidecar while it exists.
QByteArray stagedPrefix(const QByteArray &targetName)
{
    return '.' + targetName + kStagedMark;
}

QByteArray stagedName(const QByteArray &targetName)
{
    return stagedPrefix(targetName) + QByteArray::number(::getpid()) + '-'
        + QByteArray::number(QRandomGenerator::global()->generate64(), kRandomBase);
}

bool madeOf(const QByteArray &text, char first, char last, char orFirst = 0, char orLast = 0)
{
    return !text.isEmpty() && std::all_of(text.cbegin(), text.cend(), [=](char c) {
        return (c >= first && c <= last) || (c >= orFirst && c <= orLast && orFirst != 0);
    });
}

// The writer's process id in a name made by stagedName, or 0 for any other name.
pid_t stagedWriter(const QByteArray &name, const QByteArray &prefix)
{
    if (!name.startsWith(prefix))
        return 0;
    const QList<QByteArray> parts = name.mid(prefix.size()).split('-');
    if (parts.size() != 2 || !madeOf(parts.at(0), '0', '9') || !madeOf(parts.at(1), '0', '9', 'a', 'z'))
        return 0;
    bool ok = false;
    const qlonglong pid = parts.at(0).toLongLong(&ok);
    return ok && pid > 0 && pid == pid_t(pid) ? pid_t(pid) : 0;
}

// Whether the process that made a new file has gone: no process of its id runs here, and no
// process anywhere holds the file's lock (the id may be another machine's, or another pid
// namespace's). fd is the file, opened for reading.
bool writerGone(pid_t writer, int fd)
{
    if (writer == ::getpid() || ::kill(writer, 0) == 0 || errno != ESRCH)
        return false;
    struct flock lock = {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// Held by the writer while its new file exists: see writerGone.
void lockAsWriter(int fd)
{
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    (void)::fcntl(fd, F_OFD_SETLK, &lock); // a file system without locks has the process id alone
}

// The extended attributes of one file given to another: POSIX ACLs, user attributes, and
// what else the user may set. One that cannot be read or set (ENOTSUP on a file system
// without them, EPERM for another's namespace) is left out: a verdict never fails for it.
void copyAttributes(int from, int to)
{
    const ssize_t listed = ::flistxattr(from, nullptr, 0);
    if (listed <= 0)
        return;
    QByteArray names(listed, '\0');
    const ssize_t got = ::flistxattr(from, names.data(), size_t(names.size()));
    if (got <= 0)
        return;
    names.truncate(got);
    for (const QByteArray &name : names.split('\0')) {
        if (name.isEmpty())
            continue;
        const ssize_t size = ::fgetxattr(from, name.constData(), nullptr, 0);
        if (size < 0)
            continue;
        QByteArray value(size, '\0');
        const ssize_t read = ::fgetxattr(from, name.constData(), value.data(), size_t(value.size()));
        if (read >= 0)
            (void)::fsetxattr(to, name.constData(), value.constData(), size_t(read), 0);
    }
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

// Removes the files that killed writers of the file name in folder left.
void removeLeftovers(int folderFd, const QByteArray &targetName)
{
    const int listed = ::dup(folderFd);
    DIR *folder = listed < 0 ? nullptr : ::fdopendir(listed);
    if (!folder) {
        if (listed >= 0)
            ::close(listed);
        return;
    }
    const QByteArray prefix = stagedPrefix(targetName);
    const uid_t user = ::geteuid();
    while (const dirent *entry = ::readdir(folder)) {
        const QByteArray name(entry->d_name);
        const pid_t writer = stagedWriter(name, prefix);
        if (writer == 0)
            continue;
        struct stat looked;
        if (::fstatat(folderFd, name.constData(), &looked, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(looked.st_mode)
            || looked.st_uid != user)
            continue;
        const int fd = ::openat(folderFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat opened;
        if (::fstat(fd, &opened) == 0 && opened.st_dev == looked.st_dev && opened.st_ino == looked.st_ino
            && writerGone(writer, fd))
            ::unlinkat(folderFd, name.constData(), 0);
        ::close(fd);
    }
    ::closedir(folder);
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
    result.links = opened.st_nlink;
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

void settleReplacement(const QByteArray &targetPath)
{
    const int folder = ::open(folderOf(targetPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return;
    removeLeftovers(folder, nameOf(targetPath));
    ::fsync(folder);
    ::close(folder);
}

ReplacementFile::ReplacementFile(const QByteArray &targetPath, Staging staging)
    : mTarget(targetPath)
    , mFolder(folderOf(targetPath))
    , mName(nameOf(targetPath))
    , mStaging(staging)
{
}

ReplacementFile::~ReplacementFile()
{
    if (!mStaged.isEmpty())
        ::unlinkat(mFolderFd, mStaged.constData(), 0);
    if (mFd >= 0)
        ::close(mFd);
    if (mFolderFd >= 0)
        ::close(mFolderFd);
}

bool ReplacementFile::write(const QByteArray &bytes, const SidecarBytes &replaced, QString *error)
{
    // Everything after this in the folder opened once, so that the folder cannot be swapped.
    mFolderFd = ::open(mFolder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (mFolderFd < 0) {
        *error = cannotWriteIn(mFolder, errno);
        return false;
    }
    if (mStaging == Staging::UnnamedFirst) {
        const Outcome unnamed = stageUnnamed(bytes, replaced, error);
        if (unnamed != Outcome::Unsupported)
            return unnamed == Outcome::Staged;
    }
    return stageNamed(bytes, replaced, error) == Outcome::Staged;
}

ReplacementFile::Outcome ReplacementFile::stageUnnamed(const QByteArray &bytes, const SidecarBytes &replaced,
                                                       QString *error)
{
    // Named by commit() through /proc, as any user may link a file by its descriptor there;
    // without it, named from the start.
    if (::access(kDescriptors, X_OK) != 0)
        return Outcome::Unsupported;
    mFd = ::openat(mFolderFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (mFd < 0) {
        // A file system without unnamed files (FAT and exFAT cards, older kernels).
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)
            return Outcome::Unsupported;
        *error = cannotWriteIn(mFolder, errno);
        return Outcome::Failed;
    }
    lockAsWriter(mFd);
    return fill(mFd, bytes, replaced, error) ? Outcome::Staged : Outcome::Failed;
}

ReplacementFile::Outcome ReplacementFile::stageNamed(const QByteArray &bytes, const SidecarBytes &replaced,
                                                     QString *error)
{
    for (int attempt = 0; attempt < kStagedNameAttempts && mFd < 0; ++attempt) {
        mStaged = stagedName(mName);
        mFd = ::openat(mFolderFd, mStaged.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (mFd < 0 && errno != EEXIST)
            break;
    }
    if (mFd < 0) {
        const int reason = errno;
        mStaged.clear();
        *error = cannotWriteIn(mFolder, reason);
        return Outcome::Failed;
    }
    lockAsWriter(mFd);
    return fill(mFd, bytes, replaced, error) ? Outcome::Staged : Outcome::Failed;
}

bool ReplacementFile::fill(int fd, const QByteArray &bytes, const SidecarBytes &replaced, QString *error)
{
    if (replaced.state == SidecarBytes::State::Read) {
        // Root keeps a user's sidecar theirs; anyone else cannot give it away.
        if (::geteuid() == 0)
            (void)::fchown(fd, replaced.owner, replaced.group);
        // The attributes of the file read, if the name still holds it: else the sidecar has
        // changed, and the write is merged again before anything is renamed.
        const int old = ::openat(mFolderFd, mName.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (old >= 0) {
            struct stat status;
            if (::fstat(old, &status) == 0 && status.st_dev == replaced.device && status.st_ino == replaced.inode)
                copyAttributes(old, fd);
            ::close(old);
        }
        // After the ACL, whose mask is the group's bits: the mode is the file's either way.
        (void)::fchmod(fd, replaced.mode);
    }
    if (!writeAll(fd, bytes) || ::fsync(fd) != 0) {
        *error = QStringLiteral("Cannot write %1: %2").arg(shown(mTarget), systemReason(errno));
        return false;
    }
    return true;
}

bool ReplacementFile::commit(QString *error)
{
    // An unnamed file is named only now, whole and synced, just before its rename.
    const QByteArray descriptor = QByteArray(kDescriptors) + '/' + QByteArray::number(mFd);
    for (int attempt = 0; attempt < kStagedNameAttempts && mStaged.isEmpty(); ++attempt) {
        const QByteArray name = stagedName(mName);
        if (::linkat(AT_FDCWD, descriptor.constData(), mFolderFd, name.constData(), AT_SYMLINK_FOLLOW) == 0)
            mStaged = name;
        else if (errno != EEXIST)
            break;
    }
    if (mStaged.isEmpty() || ::renameat(mFolderFd, mStaged.constData(), mFolderFd, mName.constData()) != 0) {
        *error = QStringLiteral("Cannot replace %1: %2").arg(shown(mTarget), systemReason(errno));
        return false;
    }
    mStaged.clear();
    ::close(mFd); // and with it the lock: the file is the sidecar now
    mFd = -1;
    return true;
}
