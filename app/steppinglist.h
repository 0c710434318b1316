#pragma once

#include <QByteArray>
#include <QCollatorSortKey>
#include <QList>
#include <QString>

#include <ctime>
#include <optional>

// The files that Page Up and Page Down walk, in the order a file manager lists names: numbers
// by their value (L1000099 before L1000100), letters regardless of case. Paths are the file
// system's bytes, never decoded, so that every name opens, valid UTF-8 or not. A folder is
// listed and sorted once and kept until its modification time changes; a step then finds its
// place by binary search, so it costs the same in a folder of 200 files or of 20,000.
class SteppingList
{
public:
    // The given files, as they stand.
    void setFiles(const QList<QByteArray> &paths);
    // The DNG files (names ending in ".dng" in any letter case) of folder; listed again only
    // when it is another folder or has changed since.
    void followFolder(const QByteArray &folder);

    bool contains(const QByteArray &path) const { return indexOf(path) >= 0; }
    qsizetype size() const { return mFiles.size(); }
    const QByteArray &path(qsizetype index) const { return mFiles.at(index).path; }
    // The index of path in the list, or -1.
    qsizetype indexOf(const QByteArray &path) const;
    // Where path sorts: the first index that sorts after it, and the first that does not sort
    // before it. A path need not be in the list (it may be gone, or have another suffix).
    qsizetype upperBound(const QByteArray &path) const;
    qsizetype lowerBound(const QByteArray &path) const;

private:
    struct File
    {
        QByteArray path;
        QCollatorSortKey key;
    };
    File fileAt(const QByteArray &path) const;
    static bool before(const File &a, const File &b);
    void sort(const QList<QByteArray> &paths);

    QList<File> mFiles;
    // The folder listed, and its modification time then; none for files set as they stand.
    std::optional<QByteArray> mFolder;
    timespec mModified{};
};

// The path with "." and empty parts left out and ".." taken back, made absolute against the
// working folder: one spelling for each file, in bytes.
QByteArray cleanAbsolutePath(const QByteArray &path);
// The folder part of a clean absolute path.
QByteArray folderOf(const QByteArray &path);
