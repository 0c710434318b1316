#pragma once

#include "sidecar/verdict.h"

#include <QByteArray>
#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>

// What a culling key does to the verdict of the files it is pressed on.
struct VerdictChange
{
    enum class Kind { Stars, Reject, Label };
    Kind kind = Kind::Stars;
    int stars = 0;
    QString label;
};

// The culling keys, the same in every window: 0 to 5 stars, X reject, 6 red, 7 yellow,
// 8 green, 9 blue (the digits of the keypad too).
struct CullingKey
{
    QKeySequence keys;
    VerdictChange change;
};
const QList<CullingKey> &cullingKeys();

// The verdict as a short text for a title: "★★★", "✕" for a reject, the label's name after
// them; empty for none.
QString verdictText(const Verdict &verdict);

// Gives the verdicts the culling keys make and keeps them in the files' sidecars. A key's
// verdicts are shown at once and written on a thread of their own, one sidecar after the other
// in the order of the keys: a sidecar's sync takes up to tens of milliseconds on a busy disk,
// which the GUI thread must not wait for, key after key and file after file. The verdicts given
// are kept for undo, the last key's first. A file whose sidecar cannot be read keeps its
// sidecar as it is and shows none; a folder that cannot be written keeps the verdicts shown,
// marked as not saved, and is reported once.
class Culling : public QObject
{
    Q_OBJECT

public:
    explicit Culling(QObject *parent = nullptr);
    // Every write queued ends first.
    ~Culling() override;

    void setSidecarName(SidecarName name) { mSidecarName = name; }
    SidecarName sidecarName() const { return mSidecarName; }

    // The verdict shown for path: the one given here, else the sidecar's as the card read it,
    // else read from the sidecar now.
    Verdict verdictOf(const QByteArray &path);
    // The sidecar's verdict as a card read it; a verdict given here since stays.
    void noteRead(const QByteArray &path, const Verdict &verdict);

    // Changes the verdict of files. X and a colour on files that all have them already take
    // them away again.
    void apply(const QList<QByteArray> &files, const VerdictChange &change);
    // Gives the files of the last change their verdicts before it; false when there is none.
    bool undo();
    // Waits until every write queued is on disk and its answer handled (at quit, and for the
    // tests and benchmarks).
    void waitForWrites();

signals:
    // A verdict shown for path changed; saved is false where it could not be written.
    void verdictChanged(const QByteArray &path, const Verdict &verdict, bool saved);
    // A verdict's sidecar is in place, its bytes on disk, in the order the keys gave them; the
    // folder's sync that makes the rename last follows before the next write.
    void written(const QByteArray &path, const Verdict &verdict);
    // What went wrong with the writes, one line for each problem.
    void problems(const QStringList &problems);

private:
    struct Shown
    {
        Verdict verdict;
        bool saved = true;
    };
    struct Outcome
    {
        bool ok = false;
        QString refusal; // the sidecar could not be read: nothing was written
        QString error; // the write failed
        bool folderUnwritable = false;
    };
    void give(const QByteArray &path, const Verdict &verdict);
    void answered(const QByteArray &path, const Verdict &verdict, int sequence, const Outcome &outcome);

    SidecarName mSidecarName = SidecarName::DngXmp;
    QHash<QByteArray, Shown> mShown;
    // Each change as the files' verdicts before it.
    QList<QList<std::pair<QByteArray, Shown>>> mUndo;
    QSet<QString> mReportedFolders;
    // The last write queued for each file: only its answer changes what is shown.
    QHash<QByteArray, int> mLatest;
    int mSequence = 0;
    QThreadPool mWriter;
};
