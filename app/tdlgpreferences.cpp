#include "tdlgpreferences.h"
#include "ui_tdlgpreferences.h"

#include <QAbstractItemView>
#include <QFileDialog>
#include <QItemSelectionModel>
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

} // namespace

TDlgPreferences::TDlgPreferences(QWidget *parent, QList<QString> programs)
    : QDialog(parent), ui(new Ui::TDlgPreferences), liste(std::move(programs))
{
    ui->setupUi(this);
    model = new QStringListModel(this);
    model->setStringList(liste);
    ui->listView->setModel(model);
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
    const QString program = QFileDialog::getOpenFileName(this, tr("Select Program"), programsFolder(),
                                                         tr("Applications (*.*)"));
    if (program.isEmpty())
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
