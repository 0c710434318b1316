// The least a window can do with the same file: a bare QApplication window with as many labels
// as the viewer's window (counted in its form when the project is configured) that reads the
// file as the viewer does right after show(), through the reading core (its directories, texts
// and the preview's strip, not the rest of the file), and shows a text in each label. The time
// to its first paint is what the viewer's is compared with.
//
//   vexamo_firstpaint_bare FILE

#include "bench/firstpaint/firstpaint.h"
#include "reader/vexamorecord.h"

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

    constexpr int labelCount = VEXAMO_WINDOW_LABELS;
    constexpr int columns = 2;
    QWidget window;
    window.setFixedSize(344, 475);
    auto *layout = new QGridLayout(&window);
    QList<QLabel *> labels;
    for (int i = 0; i < labelCount; ++i) {
        labels << new QLabel(QStringLiteral("---"), &window);
        layout->addWidget(labels.last(), i / columns, i % columns);
    }
    window.show();
    FirstPaint::Watch watch(&window);

    VexamoRecord record(QApplication::arguments().at(1));
    QByteArray strip;
    if (!record.processFile([&strip](qint64 length) {
            strip.resize(length);
            return strip.data();
        }))
        return 1;
    const QString texts[] = {record.mExifModel, record.mLeicaSerialNumber, record.mExifDateTimeOriginal};
    for (int i = 0; i < labelCount; ++i)
        labels[i]->setText(QStringLiteral("%1: %2").arg(texts[i % 3]).arg(quint8(i < strip.size() ? strip.at(i) : 0)));
    return application.exec();
}
