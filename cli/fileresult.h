#pragma once

#include "cli/jsontext.h"
#include "raw/rawresult.h"
#include "raw/sensorcheck.h"
#include "raw/sensorhistory.h"
#include "reader/paneltexts.h"
#include "sidecar/verdict.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class VexamoRecord;

// What became of one file that vexamo-info was asked to read.
struct FileResult
{
    QByteArray nativePath; // the name as given or found, in the file system's own bytes
    QString path; // the same name for showing: invalid bytes become U+FFFD
    bool opened = false; // whether it was opened as a regular file
    bool accepted = false;
    QString error; // why it was not accepted
    QList<PanelLine> panel;
    std::optional<qint32> shutterNumber; // the image ID, where it is a number
    std::shared_ptr<const VexamoRecord> record; // the record read, kept only when asked for
    std::optional<RawResult> raw; // for an accepted file, when asked for
    std::optional<SensorCheck> sensor; // for an accepted file, when asked for
    std::optional<SensorKeeping> kept; // the sensor check compared with the body's last, when asked for
    std::optional<VerdictRead> verdict; // for an accepted file: its sidecar's verdict
};

// Reads the file at nativePath. With withRecord, the result also keeps the record read, for
// writing its fields out (writeRecordJson); with withRaw, an accepted file's raw data is read and
// counted too (without it, the raw strip is not read); with withSensor, its sensor is checked.
// An accepted file's sidecar is read for its verdict.
FileResult examine(const QByteArray &nativePath, bool withRecord, bool withRaw = false, bool withSensor = false);

// The record's stored values as a JSON object keyed by the record's field names, written for
// its place in vexamo-info's output (in a file's object, in the array); null for none.
void writeRecordJson(const VexamoRecord *record, JsonText::Output &out);

// The text of the panel's line of the given object name ("lblSerial"); empty where it has none.
QString panelText(const FileResult &result, const QString &objectName);

// Why a record that processFile() did not accept is not: the reader takes a file it cannot
// open for an empty one, so the user is told the cause instead of the rejection message.
QString rejection(const VexamoRecord &record);

// A name in the file system's own bytes with its control characters made visible, as the
// panel's texts show them, for a line on a terminal.
QByteArray visibleName(const QByteArray &name);

// The panel's captions in the panel's order; the same for every file.
QList<PanelLine> panelCaptions();
