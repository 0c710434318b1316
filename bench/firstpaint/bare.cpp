// The least a window can do with the same file: a bare QApplication window with 18 labels
// that reads the file's bytes right after show() and shows a text in each label. The time to
// its first paint is what the viewer's is compared with.
//
//   vexamo_firstpaint_bare FILE

#include "firstpaint.h"

#include <QApplication>
#include <QFile>
#include <QGridLayout>
#include <QLabel>

int main(int argc, char *argv[])
{
    FirstPaint::startClock();
    QApplication application(argc, argv);
    if (QApplication::arguments().size() != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }

    constexpr int labelCount = 18;
    QWidget window;
    window.setFixedSize(344, 475);
    auto *layout = new QGridLayout(&window);
    QList<QLabel *> labels;
    for (int i = 0; i < labelCount; ++i) {
        labels << new QLabel(QStringLiteral("---"), &window);
        layout->addWidget(labels.last(), i, 0);
    }
    window.show();
    FirstPaint::Watch watch(&window);

    QFile file(QApplication::arguments().at(1));
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray bytes = file.readAll();
    for (int i = 0; i < labelCount; ++i)
        labels[i]->setText(QStringLiteral("byte %1: %2").arg(i).arg(quint8(i < bytes.size() ? bytes.at(i) : 0)));
    return application.exec();
}
