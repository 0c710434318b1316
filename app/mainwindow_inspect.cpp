// Placeholder until the image pane lands.
#include "mainwindow.h"

void MainWindow::updateBild() {}
void MainWindow::onShowRGB(QPointF, QRgb) {}
void MainWindow::onShowRGBAus() {}
void MainWindow::on_tbtnOpenClose_clicked() {}
void MainWindow::updateInfoBoxRGB() {}
void MainWindow::berechneRGBVerteilung() {}
