#pragma once

#include "raw/sensorcheck.h"

#include <QList>
#include <QString>

// Checks of a sensor kept from one to the next, per camera body (by the serial number of its
// maker note): the last flat frame's spots and the last dark frame's hot photosites, each with
// its frame's date/time, in SERIAL.json of the user's data folder (vexamo/sensor). Two bodies
// are never compared.
struct SpotChange
{
    enum Kind { New, Grew, Went, Same };
    Kind kind = New;
    SensorSpot spot; // now; for Went, the spot as it was
    SensorSpot before; // for Grew and Same
};

struct SensorKeeping
{
    QString error; // why the check was not kept (the kept file is left as it was)
    SensorFrame frame = SensorFrame::Unsuitable;
    bool first = true; // no check of this body and frame was kept before
    bool refused = false; // a kept file was found that cannot be read, and left as it is
    QString keptPath; // the file the check was kept in
    QString beforeDateTime; // the kept check's date/time; empty for the body's first
    QString dateTime; // this frame's
    QList<SpotChange> spots; // a flat frame's: new, grew and went, then the same
    int hotBefore = 0;
    int hotNew = 0; // a dark frame's hot photosites not hot before
    int hotGone = 0; // hot before and no longer
};

// The folder the checks are kept in.
QString sensorHistoryFolder();

// Compares check (a flat or a dark frame of the body serial, taken at dateTime) with the one kept
// for that body and frame, then keeps it in its place: written beside and renamed, never through
// a link. A kept file that cannot be read is reported and left as it is.
SensorKeeping keepSensorCheck(const SensorCheck &check, const QString &serial, const QString &dateTime,
                              const QString &folder = sensorHistoryFolder());

// Spots of the same kind closer than the larger radius (and kSensorMatchSlack photosites) are
// one spot; one grew where its radius is a quarter larger or its contrast a point higher.
constexpr int kSensorMatchSlack = 8;
QList<SpotChange> compareSpots(const QList<SensorSpot> &before, const QList<SensorSpot> &now);

// The lines shown for a keeping: the date compared with and the counts, then a line per spot
// that is new, grew or went.
QList<PanelLine> sensorKeepingLines(const SensorKeeping &keeping);
