#pragma once

#include <QByteArray>
#include <QList>

#include <functional>

// Turns vexamo-info's arguments into the files it reads, one at a time: a file is taken as it
// is named, whatever its suffix (a name that is not there is handed on too, so that its reading
// says why); a folder is searched with its subfolders for names ending in ".dng" in any letter
// case. Files come in path order, bytewise, as `LC_ALL=C sort` would list the paths. A symbolic
// link to a folder is not followed inside a search, so a link back up cannot make it endless.
// Names are the file system's bytes, never decoded, so that every name can be opened.
class FileSearch
{
public:
    // A file to read; named when the path was an argument. For a named path it returns whether
    // it was taken as a file: false for a folder, which is then searched. So a named file
    // costs no look at its type before it is opened; an opened file's own type answers that.
    using FileFound = std::function<bool(const QByteArray &path, bool named)>;
    // A folder that cannot be read, with the reason's errno; the search goes on.
    using FolderFailed = std::function<void(const QByteArray &path, int error)>;

    FileSearch(FileFound fileFound, FolderFailed folderFailed);

    void search(const QList<QByteArray> &arguments) const;

    // Whether path is a folder, a symbolic link to one followed.
    static bool isFolder(const QByteArray &path);

private:
    void searchFolder(const QByteArray &folder) const;

    FileFound mFileFound;
    FolderFailed mFolderFailed;
};
