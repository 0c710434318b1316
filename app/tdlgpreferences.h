#pragma once

#include "sidecar/verdict.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

class QStringListModel;

namespace Ui {
class TDlgPreferences;
}

// Edits the list of external programs that the window's context menu offers, and the name a
// new sidecar of verdicts is given.
class TDlgPreferences : public QDialog
{
    Q_OBJECT

public:
    TDlgPreferences(QWidget *parent, QList<QString> programs);
    ~TDlgPreferences() override;

    // The entries as the dialog shows them now, in display order.
    QStringList programmListe();
    void setSidecarName(SidecarName name);
    SidecarName sidecarName() const;

private slots:
    void on_pbAdd_clicked();
    void on_pbRemove_clicked();

private:
    Ui::TDlgPreferences *ui;
    QList<QString> liste;
    QStringListModel *model;
};
