// Placeholder until the printed report lands.
#include "mainwindow.h"

void MainWindow::on_actionPrint_triggered() {}
