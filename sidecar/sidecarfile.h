#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

#include <sys/types.h>

// The sidecar's bytes on disk: read without following a link or opening anything but a regular
// file, and replaced by a whole new file, never written in place.

struct SidecarBytes
{
    enum class State { Missing, Read, Refused };
    State state = State::Missing;
    QByteArray bytes;
    QString error; // for Refused: why, naming the file
    mode_t mode = 0; // the file's permission bits, for its replacement
    uid_t owner = 0;
    gid_t group = 0;
    // Which file was read, and its state then: another writer's change shows in one of them.
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
};

// The sidecar at path. Anything but a regular file (a link, a named pipe, a device) is refused
// after an lstat and never opened; the file opened is checked to be the one looked at.
SidecarBytes readSidecarBytes(const QByteArray &path);

// Whether the file at path is still the one read (or still missing, for one that was), as
// far as an lstat can tell: the same file, size and times.
bool unchangedSince(const QByteArray &path, const SidecarBytes &read);

// A new file in the folder of the file it is to replace, renamed over it only by commit().
// Until then the file it replaces is untouched; a replacement not committed is removed.
class ReplacementFile
{
public:
    explicit ReplacementFile(const QByteArray &targetPath);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile &) = delete;
    ReplacementFile &operator=(const ReplacementFile &) = delete;

    // Creates the new file, writes bytes into it and syncs it to disk. mode (with its owner and
    // group where the caller may give them) is the replaced file's; a new file is made with the
    // user's umask. Returns false with *error naming the folder or the file and the reason.
    bool write(const QByteArray &bytes, std::optional<mode_t> mode, uid_t owner, gid_t group, QString *error);

    // Renames the new file over the target and syncs the folder, so that the rename lasts.
    bool commit(QString *error);

private:
    QByteArray mTarget;
    QByteArray mFolder;
    QByteArray mStaged; // the new file's path while it exists
};
