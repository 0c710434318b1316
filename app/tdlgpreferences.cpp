#include "app/tdlgpreferences.h"
#include "ui_tdlgpreferences.h"

#include "app/externalprogram.h"

#include <QAbstractItemView>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHash>
#include <QIdentityProxyModel>
#include <QItemSelectionModel>
#include <QSortFilterProxyModel>
#include <QStandardPaths>
#include <QStringListModel>

namespace {

// Where the program chooser starts: where the installed programs are. On Linux these are the
// desktop entries of the system's packages, which the launcher starts as they describe.
QString programsFolder()
{
#if defined(Q_OS_MACOS)
    return QStringLiteral("/Applications");
#elif defined(Q_OS_LINUX)
    return QStringLiteral("/usr/share/applications");
#else
    return QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
#endif
}

// The list's paths shown by the programs' names and icons, with the whole path in the tooltip;
// an entry edited in place is edited as its path.
class ProgramNames : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role) const override
    {
        const QString path = QIdentityProxyModel::data(index, Qt::EditRole).toString();
        switch (role) {
        case Qt::DisplayRole: return program(path).name;
        case Qt::DecorationRole: return program(path).icon;
        case Qt::ToolTipRole: return path;
        default: return QIdentityProxyModel::data(index, role);
        }
    }

private:
    // Each path's desktop entry is read once, not on every repaint of the list.
    const ExternalProgram &program(const QString &path) const
    {
        auto known = mPrograms.find(path);
        if (known == mPrograms.end())
            known = mPrograms.insert(path, externalProgram(path));
        return *known;
    }

    mutable QHash<QString, ExternalProgram> mPrograms;
};

// What the program chooser lists: folders, desktop entries and executable files, not the
// other files of the applications folder (mimeinfo.cache and the like).
class ProgramsOnly : public QSortFilterProxyModel
{
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool filterAcceptsRow(int row, const QModelIndex &parent) const override
    {
        const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
        if (!files)
            return true;
        const QFileInfo info = files->fileInfo(files->index(row, 0, parent));
        return info.isDir() || isExternalProgram(info.filePath());
    }
};

} // namespace

TDlgPreferences::TDlgPreferences(QWidget *parent, QList<QString> programs)
    : QDialog(parent)
    , ui(new Ui::TDlgPreferences)
    , liste(std::move(programs))
{
    ui->setupUi(this);
    model = new QStringListModel(this);
    model->setStringList(liste);
    auto *shown = new ProgramNames(this);
    shown->setSourceModel(model);
    ui->listView->setModel(shown);
    ui->listView->setSelectionMode(QAbstractItemView::SingleSelection);
    // The list takes the focus and with it a current row that nothing marks as chosen: Remove
    // waits for an entry the user has selected.
    ui->pbRemove->setEnabled(false);
    connect(ui->listView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { ui->pbRemove->setEnabled(ui->listView->selectionModel()->hasSelection()); });
}

TDlgPreferences::~TDlgPreferences()
{
    delete ui;
}

QStringList TDlgPreferences::programmListe()
{
    return model->stringList();
}

void TDlgPreferences::on_pbAdd_clicked()
{
    // Qt's own dialog: a platform's dialog would list every file.
    QFileDialog dialog(this, tr("Select Program"), programsFolder(), tr("Applications (*.*)"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setProxyModel(new ProgramsOnly(&dialog));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // A name typed in is taken only when it is a program, as the listed ones are.
    const QString program = dialog.selectedFiles().constFirst();
    if (!isExternalProgram(program))
        return;

    const int row = model->rowCount();
    if (!model->insertRows(row, 1))
        return;
    model->setData(model->index(row), program, Qt::EditRole);
}

void TDlgPreferences::on_pbRemove_clicked()
{
    const QModelIndexList selected = ui->listView->selectionModel()->selectedIndexes();
    if (!selected.isEmpty())
        model->removeRows(selected.first().row(), 1);
}

void TDlgPreferences::setSidecarName(SidecarName name)
{
    ui->cbSidecarName->setCurrentIndex(name == SidecarName::BaseXmp ? 1 : 0);
}

SidecarName TDlgPreferences::sidecarName() const
{
    return ui->cbSidecarName->currentIndex() == 1 ? SidecarName::BaseXmp : SidecarName::DngXmp;
}
