#pragma once

#include "raw/rawimage.h"
#include "reader/paneltexts.h"

#include <QByteArray>
#include <QList>
#include <QPoint>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <vector>

class QIODevice;

// The sensor's own health, judged from one frame of the camera: a flat frame (an even white
// wall or sky, out of focus, stopped down) shows the dust on the sensor as soft dark spots and
// the corrosion of its cover glass as small bright spots or rings; a dark frame (the lens cap
// on) shows the hot photosites.
enum class SensorFrame { Flat, Dark, Unsuitable };

// dust: darker than its surroundings; bright: brighter, the sign of corrosion.
enum class SensorSpotKind { Dust, Bright };

struct SensorSpot
{
    QPoint centre; // raw position
    int radius = 0; // photosites
    double contrast = 0; // against its surroundings, in per cent, to 1 decimal
    SensorSpotKind kind = SensorSpotKind::Dust;
    bool operator==(const SensorSpot &other) const
    {
        return centre == other.centre && radius == other.radius && contrast == other.contrast && kind == other.kind;
    }
};

struct HotPhotosite
{
    QPoint position; // raw position
    RawChannel channel = RawChannel::Gray;
    quint16 value = 0; // through the table, black included
    bool operator==(const HotPhotosite &other) const
    {
        return position == other.position && channel == other.channel && value == other.value;
    }
};

// What a frame showed: a flat frame's spots, largest contrast first; a dark frame's hot
// photosites, row by row; or why the frame cannot be judged (for raw data not read, the
// reason as the raw data's lines give it).
struct SensorCheck
{
    SensorFrame frame = SensorFrame::Unsuitable;
    QString reason; // empty for a flat or a dark frame
    QList<SensorSpot> spots;
    QList<HotPhotosite> hot;
};

class SensorPlanes;

// The check made as the rows come, band by band (readRawRows): each photosite goes through the
// table and the black level into the mean of its colour plane's cell of
// kSensorCellPhotosites × kSensorCellPhotosites photosites, and is counted; only the cells,
// a count per code and the few photosites far above black are kept.
constexpr int kSensorCellPhotosites = 4;

class SensorMeter
{
public:
    // layout: the image's members but its samples.
    explicit SensorMeter(const RawImage &layout);
    ~SensorMeter();
    SensorMeter(const SensorMeter &) = delete;
    SensorMeter &operator=(const SensorMeter &) = delete;

    // rowCount rows from firstRow, codes laid out as RawImage::samples, top to bottom.
    void add(int firstRow, int rowCount, const char *codes);
    SensorCheck check() const;

private:
    std::unique_ptr<SensorPlanes> mPlanes;
};

// The check of an image held whole, of a file open for random access, and of the file at
// path (the system's own bytes), read band by band without keeping its samples.
SensorCheck checkSensor(const RawImage &image);
SensorCheck checkSensor(QIODevice *file);
SensorCheck checkSensorFile(const QByteArray &path);

// "flat", "dark", "unsuitable"; "dust", "bright".
const char *sensorFrameName(SensorFrame frame);
const char *sensorSpotKindName(SensorSpotKind kind);
// A spot's contrast in per cent, to 1 decimal ("4.2").
QString spotContrastText(double contrast);
// "dust at x 1204 y 880, radius 24, 4.2 %"; "x 10 y 20 G1, value 3050".
QString sensorSpotText(const SensorSpot &spot);
QString hotPhotositeText(const HotPhotosite &hot);

// The lines shown for a check, "caption value" like the panel's: the frame and what it holds,
// then a line per spot or hot photosite.
QList<PanelLine> sensorTextLines(const SensorCheck &check);
