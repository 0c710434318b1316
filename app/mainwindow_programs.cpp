// Placeholder until the external programs land.
#include "mainwindow.h"

void MainWindow::on_actionPreferences_triggered() {}
void MainWindow::verarbeiteKontextMenu(QContextMenuEvent *) {}
