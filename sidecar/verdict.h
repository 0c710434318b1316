#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// A photographer's verdict on a file, kept in an XMP sidecar beside it and never in the file
// itself: the fields darktable, digiKam and Lightroom read.
//
// Every function here may be called from any thread at the same time: the XMP toolkit is set up
// once, on first use, and its calls are serialised inside this layer.

// The sidecar's name: FILE.DNG.xmp (darktable's and digiKam's, the default) or FILE.xmp
// (Lightroom's, Bridge's and Capture One's).
enum class SidecarName { DngXmp, BaseXmp };

struct Verdict
{
    // xmp:Rating: -1 rejected, 0..5 stars; nullopt where the sidecar says nothing (or holds a
    // value that is none of these, which a write of another rating replaces and any other
    // write keeps).
    std::optional<int> rating;
    // xmp:Label: "" for none; "Red", "Yellow", "Green" or "Blue" (the four the keys set, in
    // this spelling whatever the case in the file); another program's own label as written.
    QString label;

    bool operator==(const Verdict &other) const { return rating == other.rating && label == other.label; }
    bool operator!=(const Verdict &other) const { return !(*this == other); }
};

constexpr int kRejectedRating = -1;
constexpr int kMaxRating = 5;

// The labels the keys set, in xmp:Label's spelling.
extern const QString kLabelRed;
extern const QString kLabelYellow;
extern const QString kLabelGreen;
extern const QString kLabelBlue;

struct VerdictRead
{
    Verdict verdict;
    QString sidecarPath; // the sidecar read; empty where there is none
    QString error; // why the sidecar could not be read, naming it; empty when it was
};

// The verdict in dngPath's sidecar. FILE.DNG.xmp is read where it exists, else FILE.xmp. No
// sidecar is an empty verdict and no error. A sidecar that is a symbolic link, not a regular
// file, larger than SidecarLimits::kMaxSidecarBytes or not XMP is not read: the error says so.
// Costs one lstat per name where no sidecar exists.
VerdictRead readVerdict(const QString &dngPath);
// The same for a path in the file system's own bytes, which need not be UTF-8.
VerdictRead readVerdictNative(const QByteArray &dngPath);

struct VerdictWrite
{
    bool ok = false;
    QString sidecarPath; // the sidecar written (or that holds the verdict already)
    QString error; // why it was not written, naming the file or the folder
    QByteArray unsettled; // with FolderSync::ByCaller: the sidecar whose folder finishWrite syncs
};

// When the folder is synced (and cleared of killed writers' files) after the rename that put
// the new sidecar in place.
enum class FolderSync {
    BeforeReturn,
    // By finishWrite, which the caller calls before its next write: the sidecar is in place a
    // sync sooner, and a power cut before the folder's sync leaves the old one, whole.
    ByCaller,
};

// Writes verdict to dngPath's sidecar: the existing one (FILE.DNG.xmp where both exist), or a
// new one named by nameForNew. The sidecar is read again and merged at every call: only
// xmp:Rating and xmp:Label change (a rating or label removed removes the property), and every
// other property, namespace and the packet wrapper stay as they are. The new sidecar is written
// to a new file in the same folder, synced, and renamed over the old one only when whole, so a
// failed or killed write leaves the old sidecar as it was. The DNG is never opened. Refused,
// leaving everything as it was: a sidecar that cannot be read (see readVerdict), a folder that
// cannot be written, a rating outside -1..5, and a sidecar with more than one name (a hard
// link): replaced, its other names would keep the old verdict unseen; written in place, a
// killed write could damage every one of them. A verdict the sidecar holds already writes
// nothing; nor does an empty verdict where there is no sidecar. The replacement keeps the old
// sidecar's permission bits and extended attributes (see ReplacementFile). The two syncs take
// milliseconds on a busy disk: call it from a worker thread, not the GUI thread.
VerdictWrite writeVerdict(const QString &dngPath, const Verdict &verdict, SidecarName nameForNew);
// The same for a path in the file system's own bytes, which need not be UTF-8.
VerdictWrite writeVerdictNative(const QByteArray &dngPath, const Verdict &verdict, SidecarName nameForNew,
                                FolderSync folderSync = FolderSync::BeforeReturn);
// Makes the rename of a write made with FolderSync::ByCaller last; nothing for any other.
void finishWrite(const VerdictWrite &written);

// The sidecar's path for dngPath under name: "DIR/L1000900.DNG.xmp" or "DIR/L1000900.xmp".
QString sidecarPathFor(const QString &dngPath, SidecarName name);
