#pragma once

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

// Answers the next modal dialog or popup menu of type W as soon as it is shown. Should none
// turn up within the time limit, whatever modal widget is open then is closed, so that a fault
// fails the test instead of leaving it waiting.
template <typename W>
void answerWhenShown(std::function<void(W *)> answer, int timeLimitMs = 5000)
{
    auto *timer = new QTimer;
    auto waited = std::make_shared<int>(0);
    constexpr int interval = 10;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, answer, waited, timeLimitMs] {
        QWidget *shown = QApplication::activePopupWidget();
        if (!shown)
            shown = QApplication::activeModalWidget();
        if (W *wanted = qobject_cast<W *>(shown)) {
            timer->deleteLater();
            answer(wanted);
        } else if ((*waited += interval) > timeLimitMs) {
            timer->deleteLater();
            if (shown)
                shown->close();
        }
    });
    timer->start(interval);
}

// Chooses path in a file dialog as a user would type it. The whole path goes into the name
// field: a bare name there would be taken in whatever folder the dialog has reached by then.
inline void chooseFile(QFileDialog *dialog, const QString &path)
{
    dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(path);
    static_cast<QDialog *>(dialog)->accept(); // the file dialog's own check of the choice
}
