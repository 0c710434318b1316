/*
 * Keeps file paths sorted so that a path's place, and from it its neighbours, is found by binary
 * search. A given set and a folder's listing both end in sort, which makes each collation key
 * once; a lookup makes one more key, for the path asked about, and compares by the same order.
 * Paths stay bytes and are decoded only to make keys.
 */
#include "app/steppinglist.h"

#include "reader/dngname.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QLocale>

#include <algorithm>

#include <dirent.h>
#include <sys/stat.h>

namespace {

const QCollator &naturalOrder()
{
    // Sort keys compare meaningfully only when made with the same settings, so one collator serves
    // the list and the lookups.
    static const QCollator collator = [] {
        QCollator made;
        // The C locale's collation compares code points and knows no numbers.
        if (made.locale().language() == QLocale::C)
            made.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        made.setNumericMode(true);
        made.setCaseSensitivity(Qt::CaseInsensitive);
        return made;
    }();
    return collator;
}

std::optional<timespec> modificationTime(const QByteArray &folder)
{
    struct stat status;
    if (::stat(folder.constData(), &status) != 0)
        return std::nullopt;
#ifdef Q_OS_MACOS
    return status.st_mtimespec;
#else
    return status.st_mtim;
#endif
}

bool sameTime(const timespec &a, const timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

} // namespace

SteppingList::File SteppingList::fileAt(const QByteArray &path) const
{
    return {path, naturalOrder().sortKey(QFile::decodeName(path))};
}

// Names that collate equal (a.dng and A.DNG) keep a fixed order by their bytes.
bool SteppingList::before(const File &a, const File &b)
{
    const int order = a.key.compare(b.key);
    // With the bytes as tie-break, only identical paths are equivalent, which lets indexOf test a
    // single position.
    return order != 0 ? order < 0 : a.path < b.path;
}

void SteppingList::sort(const QList<QByteArray> &paths)
{
    mFiles.clear();
    mFiles.reserve(paths.size());
    for (const QByteArray &path : paths)
        mFiles.append(fileAt(path));
    std::sort(mFiles.begin(), mFiles.end(), before);
}

void SteppingList::setFiles(const QList<QByteArray> &paths)
{
    // Forgetting the folder makes the next followFolder list it again, even if unchanged.
    mFolder.reset();
    sort(paths);
}

void SteppingList::followFolder(const QByteArray &folder)
{
    // Taken before the directory is read: a change during the listing then leaves a newer time,
    // and the next call lists again.
    const std::optional<timespec> modified = modificationTime(folder);
    if (mFolder == folder && modified && sameTime(*modified, mModified))
        return;
    mFolder = folder;
    mModified = modified.value_or(timespec{});
    QList<QByteArray> paths;
    if (DIR *directory = ::opendir(folder.constData())) {
        const QByteArray prefix = folder.endsWith('/') ? folder : folder + '/';
        while (const dirent *entry = ::readdir(directory)) {
            const QByteArray name(entry->d_name);
            if (!isDngFileName(name) || entry->d_type == DT_DIR)
                continue;
            struct stat status;
            // Some file systems give no entry type; only then is a stat spent on the name, and one
            // that fails leaves it out.
            if (entry->d_type == DT_UNKNOWN
                && (::stat((prefix + name).constData(), &status) != 0 || S_ISDIR(status.st_mode)))
                continue;
            paths.append(prefix + name);
        }
        ::closedir(directory);
    }
    sort(paths);
}

qsizetype SteppingList::upperBound(const QByteArray &path) const
{
    // With L1 and L3 listed, L2 gives 1 from both bounds; L1 gives 1 here and 0 from lowerBound.
    return std::upper_bound(mFiles.cbegin(), mFiles.cend(), fileAt(path), before) - mFiles.cbegin();
}

qsizetype SteppingList::lowerBound(const QByteArray &path) const
{
    return std::lower_bound(mFiles.cbegin(), mFiles.cend(), fileAt(path), before) - mFiles.cbegin();
}

qsizetype SteppingList::indexOf(const QByteArray &path) const
{
    const qsizetype at = lowerBound(path);
    // The bound may be the end or another file's place, hence both checks.
    return at < mFiles.size() && mFiles.at(at).path == path ? at : -1;
}

QByteArray cleanAbsolutePath(const QByteArray &path)
{
    QByteArray whole = path;
    if (!whole.startsWith('/'))
        whole.prepend(QFile::encodeName(QDir::currentPath()) + '/');
    QList<QByteArray> parts;
    for (const QByteArray &part : whole.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..") {
            // At the root ".." has nothing to take back: /a/../../b becomes /b.
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts.append(part);
    }
    return '/' + parts.join('/');
}

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    // /L1.DNG has its only slash at 0 and yields "/", not an empty path.
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}
