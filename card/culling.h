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

#include <optional>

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

// Gives the verdicts the culling keys make and keeps them in the files' sidecars: each key's
// verdicts are written before it returns (a sidecar write takes a few milliseconds), so a key
// pressed next finds them on disk. The verdicts given are kept for undo, the last key's first.
// A file whose sidecar cannot be read keeps its verdict and sidecar as they are; a folder that
// cannot be written keeps the verdicts shown, marked as not saved, and is reported once.
class Culling : public QObject
{
    Q_OBJECT

public:
    explicit Culling(QObject *parent = nullptr);

    void setSidecarName(SidecarName name) { mSidecarName = name; }
    SidecarName sidecarName() const { return mSidecarName; }

    // The verdict shown for path: the one given here, else the sidecar's as the card read it,
    // else read from the sidecar now.
    Verdict verdictOf(const QByteArray &path);
    // The sidecar's verdict as a card read it; a verdict given here since stays.
    void noteRead(const QByteArray &path, const Verdict &verdict);

    // Changes the verdict of files. X and a colour on files that all have them already take
    // them away again. Returns what went wrong, one line for each problem, for the window the
    // key was pressed in.
    QStringList apply(const QList<QByteArray> &files, const VerdictChange &change);
    // Gives the files of the last change their verdicts before it; false when there is none.
    bool undo(QStringList *problems);

signals:
    // A verdict shown for path changed; saved is false where it is not on disk.
    void verdictChanged(const QByteArray &path, const Verdict &verdict, bool saved);

private:
    struct Shown
    {
        Verdict verdict;
        bool saved = true;
    };
    // Writes verdict for path; false where it was refused and nothing changed.
    bool give(const QByteArray &path, const Verdict &verdict, QStringList *problems);

    SidecarName mSidecarName = SidecarName::DngXmp;
    QHash<QByteArray, Shown> mShown;
    // Each change as the files' verdicts before it.
    QList<QList<std::pair<QByteArray, Shown>>> mUndo;
    QSet<QString> mReportedFolders;
};
