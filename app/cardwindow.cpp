/*
 * Joins the card model, its filter, the background jobs and the grid. setFolder starts the jobs;
 * when the search returns, a card is made current and the rows in view go back to the jobs, as
 * they do again after scrolling or a new layout. The view counts rows as the filter does, the jobs
 * and verdicts as the model does, so a row is mapped wherever it passes between them. Opening a
 * file and taking a dropped folder are left to the receivers of the signals.
 */
#include "app/cardwindow.h"
#include "app/carddelegate.h"

#include "card/cardreading.h"
#include "card/culling.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QShortcut>
#include <QStatusBar>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const QSize kDefaultSize(1180, 800);
constexpr int kSpacing = 4;

// Used for both restoring and saving, so that the geometry is read from where it was written.
QString settingsGroup()
{
    return QStringLiteral("CardWindow");
}

// The local folder of the first dragged URL, or empty.
QByteArray droppedFolder(const QMimeData *mimeData)
{
    const QList<QUrl> urls = mimeData->urls();
    if (urls.isEmpty())
        return QByteArray();
    const QString path = urls.first().toLocalFile();
    // A URL that is not local yields an empty path, and a plain file fails the folder test; the
    // drag handlers take the empty result as a refusal.
    return !path.isEmpty() && QFileInfo(path).isDir() ? QFile::encodeName(path) : QByteArray();
}

} // namespace

// The model is declared before the filter and the jobs, so it exists when they are given its
// address and is destroyed after them.
CardWindow::CardWindow(Culling *culling, QWidget *mainWindow)
    : QWidget(mainWindow, Qt::Window)
    , mJobs(&mModel)
    , mView(new QListView)
    , mSort(new QComboBox)
    , mShow(new QComboBox)
    , mStatus(new QStatusBar)
    , mProgress(new QLabel)
{
    setObjectName(QStringLiteral("cardWindow"));
    setAcceptDrops(true);
    mFilter.setSourceModel(&mModel);

    mView->setObjectName(QStringLiteral("cardView"));
    mView->setViewMode(QListView::IconMode);
    mView->setMovement(QListView::Static);
    mView->setResizeMode(QListView::Adjust);
    // Holds because the delegate's sizeHint does not depend on the index; a size that varied by
    // card would break the layout.
    mView->setUniformItemSizes(true);
    mView->setSpacing(kSpacing);
    mView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    mView->setSelectionRectVisible(true);
    mView->setWordWrap(false);
    // With drops off in the grid, a drag over it reaches the window's own handlers.
    mView->setAcceptDrops(false);
    mView->setItemDelegate(new CardDelegate(mView));
    mView->setModel(&mFilter);

    mSort->setObjectName(QStringLiteral("cardSort"));
    for (const CardSortKey &key : cardSortKeys())
        mSort->addItem(tr(key.name), key.role);
    mShow->setObjectName(QStringLiteral("cardShow"));
    setUpFilters();
    // The combo boxes leave the keys to the grid.
    mSort->setFocusPolicy(Qt::ClickFocus);
    mShow->setFocusPolicy(Qt::ClickFocus);

    auto *bar = new QHBoxLayout;
    bar->addWidget(new QLabel(tr("Sort by:")));
    bar->addWidget(mSort);
    bar->addSpacing(12);
    bar->addWidget(new QLabel(tr("Show:")));
    bar->addWidget(mShow);
    bar->addStretch();
    mStatus->addPermanentWidget(mProgress);
    mStatus->setSizeGripEnabled(true);
    // The widgets were made without a parent; adding them to this window's layout makes them its
    // children, which it deletes.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(2);
    bar->setContentsMargins(6, 0, 6, 0);
    layout->addLayout(bar);
    layout->addWidget(mView, 1);
    layout->addWidget(mStatus);

    // Connected once the boxes are filled: the first item added moves the current index from -1 to
    // 0, which would otherwise run these handlers during construction.
    connect(mSort, &QComboBox::currentIndexChanged, this, [this](int at) {
        mFilter.setSortKey(mSort->itemData(at).toInt());
        if (mView->currentIndex().isValid())
            mView->scrollTo(mView->currentIndex());
    });
    connect(mShow, &QComboBox::currentIndexChanged, this, &CardWindow::applyFilter);
    connect(mView, &QAbstractItemView::activated, this,
            [this](const QModelIndex &index) { emit openRequested(index.data(CardModel::PathRole).toByteArray()); });
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(&mFilter, signal, this, &CardWindow::showTitle);
    // Apart from the loop above, as this signal carries no arguments and so has another type.
    connect(&mFilter, &QAbstractItemModel::modelReset, this, &CardWindow::showTitle);
    connect(&mModel, &QAbstractItemModel::dataChanged, this, &CardWindow::showProgress);
    connect(&mModel, &CardModel::allRead, this, &CardWindow::fillLensChoices);
    connect(&mJobs, &CardJobs::folderSearched, this, [this](const QStringList &unreadable) {
        if (!unreadable.isEmpty())
            showMessage(tr("Not read: %1").arg(unreadable.join(QStringLiteral("; "))));
        // A file asked for before the search ended goes ahead of the first card.
        if (!mPendingFile.isEmpty())
            showFile(mPendingFile);
        else if (mFilter.rowCount() > 0)
            mView->setCurrentIndex(mFilter.index(0, 0));
        showProgress();
        noteInView();
    });

    mInViewTimer.setSingleShot(true);
    connect(&mInViewTimer, &QTimer::timeout, this, &CardWindow::noteInView);
    // Starting a running timer restarts it, so a burst of scroll and range signals ends in one
    // noteInView, run from the event loop after they have been handled.
    const auto soon = [this] { mInViewTimer.start(0); };
    connect(mView->verticalScrollBar(), &QScrollBar::valueChanged, this, soon);
    connect(mView->verticalScrollBar(), &QScrollBar::rangeChanged, this, soon);
    connect(&mFilter, &QAbstractItemModel::layoutChanged, this, soon);

    connect(culling, &Culling::verdictChanged, this,
            [this](const QByteArray &path, const Verdict &verdict, bool saved) {
                // A verdict can concern a file outside this folder; it has no row here and is
                // passed over.
                if (const int row = mModel.rowOf(path); row >= 0)
                    mModel.setVerdict(row, verdict, saved);
            });
    connect(&mModel, &CardModel::verdictRead, culling, &Culling::noteRead);

    connect(new QShortcut(QKeySequence::Close, this), &QShortcut::activated, this, &QWidget::close);

    QSettings settings;
    settings.beginGroup(settingsGroup());
    // Without a usable stored geometry the default is cut to the main window's screen: 1180 by 800
    // becomes 1024 by 768 where only that much is available.
    if (!restoreGeometry(settings.value(QStringLiteral("geometry")).toByteArray()))
        resize(kDefaultSize.boundedTo(mainWindow->screen()->availableGeometry().size()));
    showTitle();
}

CardWindow::~CardWindow() = default;

// Each choice is appended together with its item, so an index in the box is also the index in
// mChoices. The lenses come later, at the end of both.
void CardWindow::setUpFilters()
{
    using Kind = CardFilterChoice::Kind;
    mChoices = {{Kind::All, 0, {}}};
    mShow->addItem(tr("All files"));
    for (int stars = 1; stars <= 5; ++stars) {
        mChoices.append({Kind::MinStars, stars, {}});
        mShow->addItem(tr("%1 or more").arg(QStringLiteral("\u2605").repeated(stars)));
    }
    mChoices.append({Kind::Rejected, 0, {}});
    mShow->addItem(tr("Rejected"));
    mChoices.append({Kind::Unrated, 0, {}});
    mShow->addItem(tr("Unrated"));
    for (const QString &label : verdictLabels()) {
        mChoices.append({Kind::Label, 0, label});
        // Only the item's text is translated; the choice keeps the label as verdictLabels() gives
        // it.
        mShow->addItem(tr(qPrintable(label)));
    }
    mChoices.append({Kind::Clipped, 0, {}});
    mShow->addItem(tr("Clipped"));
}

// The lenses of the card, once every file has been read.
void CardWindow::fillLensChoices()
{
    const CardFilterChoice chosen = mFilter.choice();
    QStringList lenses;
    // Goes through the model, not the filter, so that lenses of files now hidden are offered too.
    for (int row = 0; row < mModel.rowCount(); ++row) {
        const QString lens = mModel.index(row).data(CardModel::LensRole).toString();
        if (!lens.isEmpty() && !lenses.contains(lens))
            lenses.append(lens);
    }
    lenses.sort();
    // Removing and adding items can move the current index, which would apply a filter halfway
    // through the rebuilding.
    const QSignalBlocker blocker(mShow);
    // The lenses stand last in both lists, so taking them off the end stops at the first fixed
    // choice and keeps the indexes matched.
    while (!mChoices.isEmpty() && mChoices.last().kind == CardFilterChoice::Kind::Lens) {
        mChoices.removeLast();
        mShow->removeItem(mShow->count() - 1);
    }
    for (const QString &lens : lenses) {
        mChoices.append({CardFilterChoice::Kind::Lens, 0, lens});
        mShow->addItem(lens);
    }
    // Looked up by value, as a newly found lens may have shifted the position of the chosen one.
    mShow->setCurrentIndex(std::max(0, int(mChoices.indexOf(chosen))));
}

void CardWindow::applyFilter(int choice)
{
    // Taken before the filter changes, since rows that drop out can take the view's current index
    // with them.
    const QByteArray current = currentFile();
    mFilter.setChoice(mChoices.value(choice));
    showFile(current);
    showTitle();
}

void CardWindow::setFolder(const QByteArray &folder)
{
    mFolder = folder;
    // Drops a request meant for the previous folder. A file to be shown in the new one must
    // therefore be passed to showFile after this call.
    mPendingFile.clear();
    mJobs.openFolder(folder, devicePixelRatioF());
    showTitle();
}

void CardWindow::showFile(const QByteArray &path)
{
    const int row = mModel.rowOf(path);
    if (row < 0) {
        // Not searched yet: made current when the search comes back.
        mPendingFile = path;
        return;
    }
    // path may be a reference to mPendingFile itself, as in the search handler, so it must not be
    // read after this.
    mPendingFile.clear();
    const QModelIndex at = mFilter.mapFromSource(mModel.index(row));
    // The file is on the card but filtered out: the current card and the selection stay as they
    // are.
    if (!at.isValid())
        return;
    mView->setCurrentIndex(at);
    mView->selectionModel()->select(at, QItemSelectionModel::ClearAndSelect);
    mView->scrollTo(at);
}

QByteArray CardWindow::currentFile() const
{
    // Without a current card the index is invalid and its data converts to an empty path.
    return mView->currentIndex().data(CardModel::PathRole).toByteArray();
}

QList<QByteArray> CardWindow::selectedFiles() const
{
    // The selection model promises no order, so the indexes are sorted by the filter's rows, which
    // is the order on screen.
    QModelIndexList selected = mView->selectionModel()->selectedIndexes();
    std::sort(selected.begin(), selected.end(),
              [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    QList<QByteArray> files;
    for (const QModelIndex &index : std::as_const(selected))
        files.append(index.data(CardModel::PathRole).toByteArray());
    return files;
}

void CardWindow::showMessage(const QString &message)
{
    mStatus->showMessage(message);
}

void CardWindow::showTitle()
{
    const QString folder = mFolder.isEmpty() ? tr("Card") : QFile::decodeName(mFolder);
    // Files passing the filter, then all files: 30 shown out of 120 reads (30/120).
    setWindowTitle(QStringLiteral("%1 (%2/%3)").arg(folder).arg(mFilter.rowCount()).arg(mModel.rowCount()));
}

void CardWindow::showProgress()
{
    const int files = mModel.rowCount();
    // Reading comes first; once the read count reaches the number of files, the text turns to the
    // raw counts. An empty folder goes straight to the second text.
    if (mModel.readCount() < files)
        mProgress->setText(tr("%1 files, %2 read").arg(files).arg(mModel.readCount()));
    else
        mProgress->setText(tr("%1 files, raw data of %2 counted").arg(files).arg(mModel.countedCount()));
}

// The rows in view and a screen beyond them, in the model's numbering, for the jobs.
void CardWindow::noteInView()
{
    QList<int> rows;
    const QRect viewport = mView->viewport()->rect();
    // Extends downwards only: a viewport 800 high reaches to 1599, so the cards of the next screen
    // are included.
    const QRect ahead = viewport.adjusted(0, 0, 0, viewport.height());
    // Probes just inside the spacing at the top left, then a little further in if that hits no
    // card. If both miss, the walk starts at row 0.
    QModelIndex at = mView->indexAt(QPoint(kSpacing + 1, kSpacing + 1));
    if (!at.isValid() && mFilter.rowCount() > 0)
        at = mView->indexAt(QPoint(kSpacing * 3, kSpacing * 3));
    for (int row = at.isValid() ? at.row() : 0; row < mFilter.rowCount(); ++row) {
        const QModelIndex index = mFilter.index(row, 0);
        // Cards are laid out from top to bottom in row order, so the first one starting below the
        // range ends the walk without visiting the rest.
        if (mView->visualRect(index).top() > ahead.bottom())
            break;
        rows.append(mFilter.mapToSource(index).row());
    }
    mJobs.setInView(rows);
}

void CardWindow::dragEnterEvent(QDragEnterEvent *event)
{
    if (!droppedFolder(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void CardWindow::dropEvent(QDropEvent *event)
{
    const QByteArray folder = droppedFolder(event->mimeData());
    if (folder.isEmpty())
        return;
    // Accepted before the signal, so that the drag's source is answered whatever the receiver
    // does. The window does not switch folders itself.
    event->acceptProposedAction();
    emit folderDropped(folder);
}

void CardWindow::closeEvent(QCloseEvent *event)
{
    // A closed card reads and counts nothing more; it is read again when shown again.
    mJobs.cancel();
    // Comes after the cancelling, since the jobs work on this model. The emptied list also lets go
    // of the cards.
    mModel.setFiles({});
    mFolder.clear();
    event->accept();
}

void CardWindow::saveSettings() const
{
    QSettings settings;
    settings.beginGroup(settingsGroup());
    settings.setValue(QStringLiteral("geometry"), saveGeometry());
}
