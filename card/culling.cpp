#include "card/culling.h"
#include "card/cardmodel.h"

#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace {

// Changes kept for undo; older ones are let go.
constexpr int kUndoDepth = 1000;

// Whether every verdict already has what change gives: X and the colours then take it away.
bool allHave(const QList<Verdict> &verdicts, const VerdictChange &change)
{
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
    switch (change.kind) {
    case VerdictChange::Kind::Stars:
        verdict.rating = change.stars;
        break;
    case VerdictChange::Kind::Reject:
        verdict.rating = takeAway ? 0 : kRejectedRating;
        break;
    case VerdictChange::Kind::Label:
        verdict.label = takeAway ? QString() : change.label;
        break;
    }
    return verdict;
}

} // namespace

const QList<CullingKey> &cullingKeys()
{
    static const QList<CullingKey> keys = [] {
        QList<CullingKey> made;
        for (const Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::KeypadModifier)}) {
            for (int stars = 0; stars <= 5; ++stars)
                made.append({QKeySequence(modifiers | Qt::Key(Qt::Key_0 + stars)), {VerdictChange::Kind::Stars, stars, {}}});
            for (int at = 0; at < verdictLabels().size(); ++at)
                made.append({QKeySequence(modifiers | Qt::Key(Qt::Key_6 + at)),
                             {VerdictChange::Kind::Label, 0, verdictLabels().at(at)}});
        }
        made.append({QKeySequence(Qt::Key_X), {VerdictChange::Kind::Reject, 0, {}}});
        return made;
    }();
    return keys;
}

Culling::Culling(QObject *parent) : QObject(parent)
{
}

Verdict Culling::verdictOf(const QByteArray &path)
{
    const auto known = mShown.constFind(path);
    if (known != mShown.cend())
        return known->verdict;
    const VerdictRead read = readVerdict(QFile::decodeName(path));
    mShown.insert(path, {read.verdict, true});
    return read.verdict;
}

void Culling::noteRead(const QByteArray &path, const Verdict &verdict)
{
    if (!mShown.contains(path))
        mShown.insert(path, {verdict, true});
}

QStringList Culling::apply(const QList<QByteArray> &files, const VerdictChange &change)
{
    QList<Verdict> before;
    for (const QByteArray &path : files)
        before.append(verdictOf(path));
    const bool takeAway = change.kind != VerdictChange::Kind::Stars && allHave(before, change);
    QStringList problems;
    QList<std::pair<QByteArray, Shown>> undo;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const Shown was = mShown.value(files.at(i));
        if (give(files.at(i), changed(before.at(i), change, takeAway), &problems))
            undo.append({files.at(i), was});
    }
    if (!undo.isEmpty()) {
        mUndo.append(undo);
        if (mUndo.size() > kUndoDepth)
            mUndo.removeFirst();
    }
    return problems;
}

bool Culling::undo(QStringList *problems)
{
    if (mUndo.isEmpty())
        return false;
    for (const auto &[path, was] : mUndo.takeLast())
        give(path, was.verdict, problems);
    return true;
}

bool Culling::give(const QByteArray &path, const Verdict &verdict, QStringList *problems)
{
    const QString dng = QFile::decodeName(path);
    const QString name = QFileInfo(dng).fileName();
    // Checked first: a sidecar that cannot be parsed is left exactly as it is.
    const VerdictRead read = readVerdict(dng);
    if (!read.error.isEmpty()) {
        problems->append(tr("%1: verdict refused: %2: %3").arg(name, QFileInfo(read.sidecarPath).fileName(), read.error));
        return false;
    }
    const VerdictWrite written = writeVerdict(dng, verdict, mSidecarName);
    if (!written.ok) {
        const QString folder = QFileInfo(dng).absolutePath();
        if (::access(QFile::encodeName(folder).constData(), W_OK) != 0) {
            if (!mReportedFolders.contains(folder)) {
                mReportedFolders.insert(folder);
                problems->append(tr("The folder %1 cannot be written: verdicts given there are shown but not saved").arg(folder));
            }
        } else {
            problems->append(tr("%1: verdict not saved: %2").arg(name, written.error));
        }
    }
    mShown.insert(path, {verdict, written.ok});
    emit verdictChanged(path, verdict, written.ok);
    return true;
}
