#pragma once

#include <QByteArray>
#include <QString>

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
    nlink_t links = 0; // names the file has: more than one, a replacement would part them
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

// What follows a replacement's commit, before the next write of the same file: the files its
// killed writers left are removed (see ReplacementFile), and the folder is synced, so that the
// rename survives a power cut. Kept off the way to the rename: the look reads the whole
// folder, most of a millisecond for a card's two thousand entries.
void settleReplacement(const QByteArray &targetPath);

// How the new file is made before it takes the target's name.
enum class Staging {
    // Without a name (O_TMPFILE) where the file system allows it, named only by commit(), just
    // before the rename: a program killed while it writes and syncs leaves nothing behind.
    // Else (FAT and exFAT cards) as Named.
    UnnamedFirst,
    // Named from the start: ".NAME.vexamo-PID-RANDOM", hidden, not ending in ".xmp".
    Named,
};

// A new file in the folder of the file it is to replace, renamed over it only by commit().
// Until then the file it replaces is untouched; a replacement not committed is removed. The
// new file is locked while it exists, so that another process can tell a live writer's from
// a killed one's: a killed writer's named file of the same target, ours by its name, is
// removed by settleReplacement.
class ReplacementFile
{
public:
    explicit ReplacementFile(const QByteArray &targetPath, Staging staging = Staging::UnnamedFirst);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile &) = delete;
    ReplacementFile &operator=(const ReplacementFile &) = delete;

    // Creates the new file, writes bytes into it and syncs it to disk. Where replaced was read,
    // the new file keeps its permission bits, its extended attributes (POSIX ACLs among them)
    // where the file system and the user's rights allow, and, written by root, its owner and
    // group; a new file is made with the user's umask and the folder's default ACL. Returns
    // false with *error naming the folder or the file and the reason.
    bool write(const QByteArray &bytes, const SidecarBytes &replaced, QString *error);

    // Renames the new file over the target; settleReplacement(target) is the caller's to call
    // before the next write.
    bool commit(QString *error);

private:
    enum class Outcome { Staged, Failed, Unsupported };
    Outcome stageUnnamed(const QByteArray &bytes, const SidecarBytes &replaced, QString *error);
    Outcome stageNamed(const QByteArray &bytes, const SidecarBytes &replaced, QString *error);
    bool fill(int fd, const QByteArray &bytes, const SidecarBytes &replaced, QString *error);

    QByteArray mTarget;
    QByteArray mFolder;
    QByteArray mName; // the target's name in mFolder
    Staging mStaging;
    int mFolderFd = -1;
    int mFd = -1; // the new file, open (and locked) until it is renamed or removed
    QByteArray mStaged; // the new file's name in mFolder while it has one
};
