/*
 * Offers each argument, in the order given, to the file callback first, and walks it as a folder
 * only when that callback declines it. The walk reads one folder completely, sorts its entries,
 * then reports files and recurses into subfolders in that order. Failures go to the second
 * callback.
 */
#include "cli/filesearch.h"

#include "reader/dngname.h"

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

namespace {

// A path whose status cannot be read counts as no folder.
bool isFolderAt(const QByteArray &path, bool followLink)
{
    struct stat status;
    const int result = followLink ? stat(path.constData(), &status) : lstat(path.constData(), &status);
    return result == 0 && S_ISDIR(status.st_mode);
}

// Keeps "/" and "a" from becoming "//a".
QByteArray joined(const QByteArray &folder, const QByteArray &name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

} // namespace

FileSearch::FileSearch(FileFound fileFound, FolderFailed folderFailed)
    : mFileFound(std::move(fileFound))
    , mFolderFailed(std::move(folderFailed))
{
}

bool FileSearch::isFolder(const QByteArray &path)
{
    return isFolderAt(path, true);
}

void FileSearch::search(const QList<QByteArray> &arguments) const
{
    for (const QByteArray &argument : arguments) {
        if (!mFileFound(argument, true))
            searchFolder(argument);
    }
}

void FileSearch::searchFolder(const QByteArray &folder) const
{
    DIR *directory = opendir(folder.constData());
    if (!directory) {
        mFolderFailed(folder, errno);
        return;
    }
    // Sorted by name, a folder's name followed by '/': then the walk below gives the whole
    // paths in bytewise order. Only this folder's names are held, never the whole tree's.
    struct Entry
    {
        QByteArray key;
        bool folder;
    };
    std::vector<Entry> entries;
    for (;;) {
        errno = 0; // readdir's end and its failure differ only in errno
        const dirent *entry = readdir(directory);
        if (!entry)
            break;
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        // Some file systems report no type, so lstat decides there. A link is never a folder here,
        // but is still handed on if its name fits.
        const bool folderEntry
            = entry->d_type == DT_DIR || (entry->d_type == DT_UNKNOWN && isFolderAt(joined(folder, name), false));
        if (folderEntry)
            entries.push_back({name + '/', true});
        else if (isDngFileName(name))
            entries.push_back({name, false});
    }
    // Saved first, since closedir may change errno.
    const int readError = errno;
    // Closed before the recursion, so depth holds no descriptors open.
    closedir(directory);
    if (readError != 0) {
        mFolderFailed(folder, readError);
        return;
    }
    // With folder "a" keyed "a/", "a.dng" precedes "a/x.dng", as '.' (0x2E) is below '/' (0x2F).
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.key < b.key; });
    for (const Entry &entry : entries) {
        if (entry.folder)
            searchFolder(joined(folder, entry.key.chopped(1)));
        else
            mFileFound(joined(folder, entry.key), false);
    }
}
