/*
 * Turns culling keys into verdicts that are shown at once and written to sidecars in the
 * background. A change passes from apply or undo to give, which updates what is shown and queues a
 * write; the writer thread posts the outcome back to answered, which reports it and, after a
 * failure, may correct what is shown. The hashes and the undo list are touched only in the
 * object's own thread, so they need no lock. Sequence numbers keep the answer to an older write
 * from disturbing a newer verdict.
 */
#include "card/culling.h"
#include "card/cardmodel.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace {

// Changes kept for undo; older ones are let go.
constexpr int kUndoDepth = 1000;

// Whether every verdict already has what change gives: X and the colours then take it away.
bool allHave(const QList<Verdict> &verdicts, const VerdictChange &change)
{
    // A missing rating counts as 0, hence as not rejected. An empty list gives true, which does no
    // harm as apply then has nothing to change.
    for (const Verdict &verdict : verdicts) {
        const bool has = change.kind == VerdictChange::Kind::Reject ? verdict.rating.value_or(0) < 0
                                                                    : verdict.label == change.label;
        if (!has)
            return false;
    }
    return true;
}

Verdict changed(Verdict verdict, const VerdictChange &change, bool takeAway)
{
    // Stars and reject share the rating, so each replaces the other: X on four stars rejects, and
    // X again leaves 0, not four. Only undo brings the stars back. The label is independent of
    // both.
    switch (change.kind) {
    case VerdictChange::Kind::Stars: verdict.rating = change.stars; break;
    case VerdictChange::Kind::Reject: verdict.rating = takeAway ? 0 : kRejectedRating; break;
    case VerdictChange::Kind::Label: verdict.label = takeAway ? QString() : change.label; break;
    }
    return verdict;
}

} // namespace

const QList<CullingKey> &cullingKeys()
{
    static const QList<CullingKey> keys = [] {
        QList<CullingKey> made;
        for (const Qt::KeyboardModifiers modifiers :
             {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::KeypadModifier)}) {
            for (int stars = 0; stars <= 5; ++stars)
                made.append(
                    {QKeySequence(modifiers | Qt::Key(Qt::Key_0 + stars)), {VerdictChange::Kind::Stars, stars, {}}});
            // A label's place in verdictLabels() decides its key: index 0 is on 6, index 3 on 9.
            // Reordering that list moves the keys.
            for (int at = 0; at < verdictLabels().size(); ++at)
                made.append({QKeySequence(modifiers | Qt::Key(Qt::Key_6 + at)),
                             {VerdictChange::Kind::Label, 0, verdictLabels().at(at)}});
        }
        made.append({QKeySequence(Qt::Key_X), {VerdictChange::Kind::Reject, 0, {}}});
        return made;
    }();
    return keys;
}

Culling::Culling(QObject *parent)
    : QObject(parent)
{
    // One writer: the sidecars are written in the order of the keys.
    mWriter.setMaxThreadCount(1);
}

Culling::~Culling()
{
    // Queued writes use this object to post their answers, so none may outlive it. Answers still
    // undelivered are dropped with the object; waitForWrites delivers them.
    mWriter.waitForDone();
}

Verdict Culling::verdictOf(const QByteArray &path)
{
    const auto known = mShown.constFind(path);
    if (known != mShown.cend())
        return known->verdict;
    const VerdictRead read = readVerdictNative(path);
    mShown.insert(path, {read.verdict, true});
    return read.verdict;
}

void Culling::noteRead(const QByteArray &path, const Verdict &verdict)
{
    // A card's read may arrive after a key has changed the verdict, and must not bring the older
    // one back.
    if (!mShown.contains(path))
        mShown.insert(path, {verdict, true});
}

void Culling::apply(const QList<QByteArray> &files, const VerdictChange &change)
{
    QList<Verdict> before;
    for (const QByteArray &path : files)
        before.append(verdictOf(path));
    // Decided once for the whole selection: with one red file and one without a label, 6 makes
    // both red, and 6 again clears both.
    const bool takeAway = change.kind != VerdictChange::Kind::Stars && allHave(before, change);
    QList<std::pair<QByteArray, Shown>> undo;
    for (qsizetype i = 0; i < files.size(); ++i) {
        // Taken before give overwrites the entry; verdictOf above has made sure there is one.
        undo.append({files.at(i), mShown.value(files.at(i))});
        give(files.at(i), changed(before.at(i), change, takeAway));
    }
    if (!undo.isEmpty()) {
        mUndo.append(undo);
        if (mUndo.size() > kUndoDepth)
            mUndo.removeFirst();
    }
}

bool Culling::undo()
{
    if (mUndo.isEmpty())
        return false;
    // The restored verdicts go through give like new ones, so they are written too, but are not
    // recorded: an undo cannot itself be undone.
    for (const auto &[path, was] : mUndo.takeLast())
        give(path, was.verdict);
    return true;
}

void Culling::waitForWrites()
{
    mWriter.waitForDone();
    // The answers are queued calls to this object, which waiting for the pool alone would leave
    // unhandled. Call this from the object's own thread.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void Culling::give(const QByteArray &path, const Verdict &verdict)
{
    mShown.insert(path, {verdict, true});
    emit verdictChanged(path, verdict, true);
    const int sequence = ++mSequence;
    mLatest.insert(path, sequence);
    // Copied here so that a later setSidecarName does not affect writes already queued, nor the
    // writer thread read the member.
    const SidecarName name = mSidecarName;
    mWriter.start([this, path, verdict, sequence, name] {
        Outcome outcome;
        VerdictWrite written;
        // Checked first: a sidecar that cannot be parsed is left exactly as it is. The file
        // system's own bytes throughout, so that a name that is not UTF-8 finds its sidecar.
        const VerdictRead read = readVerdictNative(path);
        if (!read.error.isEmpty()) {
            outcome.refusal = read.error;
        } else {
            written = writeVerdictNative(path, verdict, name, FolderSync::ByCaller);
            outcome.ok = written.ok;
            outcome.error = written.error;
            const qsizetype slash = path.lastIndexOf('/');
            // "a.dng" gives ".", "/a.dng" gives "/", and "/card/a.dng" gives "/card".
            const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
            outcome.folderUnwritable = !written.ok && ::access(folder.constData(), W_OK) != 0;
        }
        QMetaObject::invokeMethod(
            this, [=] { answered(path, verdict, sequence, outcome); }, Qt::QueuedConnection);
        // The sidecar is in place: the rename is made to last before the next write begins.
        finishWrite(written);
    });
}

void Culling::answered(const QByteArray &path, const Verdict &verdict, int sequence, const Outcome &outcome)
{
    // Two quick keys on one file queue writes 1 and 2, and mLatest holds 2: answer 1 leaves the
    // display alone. Numbers start at 1, so the 0 given for an absent path matches no write.
    const bool latest = mLatest.value(path) == sequence;
    if (latest)
        mLatest.remove(path);
    if (outcome.ok) {
        emit written(path, verdict);
        return;
    }
    const QString dng = QFile::decodeName(path);
    const QString name = QFileInfo(dng).fileName();
    QStringList lines;
    if (!outcome.refusal.isEmpty()) {
        lines.append(tr("%1: verdict refused: %2").arg(name, outcome.refusal));
        // What the file holds: no verdict that can be read.
        if (latest) {
            mShown.insert(path, {Verdict{}, true});
            emit verdictChanged(path, Verdict{}, true);
        }
    } else {
        if (!outcome.folderUnwritable) {
            lines.append(tr("%1: verdict not saved: %2").arg(name, outcome.error));
        } else if (const QString folder = QFileInfo(dng).absolutePath(); !mReportedFolders.contains(folder)) {
            // Later failures in this folder add no line, so problems is not emitted for them, yet
            // their files are still marked as not saved below.
            mReportedFolders.insert(folder);
            lines.append(
                tr("The folder %1 cannot be written: verdicts given there are shown but not saved").arg(folder));
        }
        if (latest) {
            mShown.insert(path, {verdict, false});
            emit verdictChanged(path, verdict, false);
        }
    }
    if (!lines.isEmpty())
        emit problems(lines);
}
