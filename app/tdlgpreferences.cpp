#include "tdlgpreferences.h"
#include "ui_tdlgpreferences.h"

#include <QAbstractItemView>
#include <QFileDialog>
#include <QStandardPaths>
#include <QStringListModel>

TDlgPreferences::TDlgPreferences(QWidget *parent, QList<QString> liste)
    : QDialog(parent), ui(new Ui::TDlgPreferences), liste(liste)
{
    ui->setupUi(this);
    model = new QStringListModel(this);
    model->setStringList(this->liste);
    ui->listView->setModel(model);
    ui->listView->setSelectionMode(QAbstractItemView::SingleSelection);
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
    // The chooser starts in the folder named like the platform's applications location,
    // taken relative to the working directory.
    const QString program = QFileDialog::getOpenFileName(
        this, tr("Select Program"),
        QStandardPaths::displayName(QStandardPaths::ApplicationsLocation),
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
    // The current entry is the one with the focus mark, selected or not; -1 removes nothing.
    model->removeRows(ui->listView->currentIndex().row(), 1);
}
