// Writes the report of a sample file, made with the tests' DNG builder, as a PDF: the
// README's picture of page 1 is rendered from it by report/make-sample-page.sh.

#include "inspect/tvexamofile.h"
#include "report/vexamoreport.h"
#include "tests/common/dngbuilder.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        QTextStream(stderr) << "usage: vexamo_samplereport OUT.pdf\n";
        return 2;
    }
    QTemporaryDir dir;
    TVexamoFile record(writeFile(dir.path(), QStringLiteral("L1000417.DNG"), buildDng()));
    QString error;
    if (!record.processFile() || !writeReportPdf(record, QString::fromLocal8Bit(argv[1]), &error)) {
        QTextStream(stderr) << "vexamo_samplereport: " << error << "\n";
        return 1;
    }
    return 0;
}
