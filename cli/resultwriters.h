#pragma once

#include "cli/fileresult.h"
#include "cli/jsontext.h"

#include <QMap>
#include <QPair>
#include <QStringList>

#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The forms in which vexamo-info writes what it read: each takes the files one at a time and
// writes as it goes, so that memory stays flat however many files there are; only the summary
// keeps counters per camera until the end.
class ResultWriter
{
public:
    explicit ResultWriter(std::FILE *out)
        : mOut(out)
    {
    }
    virtual ~ResultWriter() = default;

    // Whether add() needs the record's values in its results.
    virtual bool needsRecord() const { return false; }
    virtual void add(const FileResult &result) = 0;
    // Writes what follows the last file.
    virtual void finish() { }

protected:
    void write(const QByteArray &bytes) { std::fwrite(bytes.constData(), 1, size_t(bytes.size()), mOut); }
    void write(const QString &text) { write(text.toUtf8()); }

private:
    std::FILE *mOut;
};

// A block per file: the path, then each panel line as "caption value", captions aligned;
// for a file that is not accepted, the reason instead.
class TextWriter : public ResultWriter
{
public:
    using ResultWriter::ResultWriter;
    void add(const FileResult &result) override;

private:
    bool mFirst = true;
};

// One JSON array with an object per file: file, accepted, panel or error, record.
class JsonWriter : public ResultWriter
{
public:
    explicit JsonWriter(std::FILE *out);
    bool needsRecord() const override { return true; }
    void add(const FileResult &result) override;
    void finish() override;

private:
    void writePanel(const QList<PanelLine> &panel, int level);

    JsonText::Output mOut;
    bool mFirst = true;
    // The panel's object names as last met, and their keys' texts in the order of the names:
    // every accepted file has the same ones, so the keys are made once.
    struct PanelKey
    {
        int line;
        std::string text;
    };
    QStringList mPanelNames;
    std::vector<PanelKey> mPanelKeys;
};

// An RFC 4180 table: a header row, then a row per file with its path, "accepted" or the
// reason, and every panel text under the panel's captions.
class CsvWriter : public ResultWriter
{
public:
    // With withRaw, the raw data's columns follow the panel's; with withSensor, the sensor
    // check's follow those.
    explicit CsvWriter(std::FILE *out, bool withRaw = false, bool withSensor = false);
    void add(const FileResult &result) override;

private:
    int mPanelColumns = 0;
    bool mWithRaw;
    bool mWithSensor;
};

// Per camera (model and serial number): files, first and last date/time, lowest and highest
// shutter number, lenses by use, files by rating; as a small table per camera, or as a JSON
// array.
// The summary's rating counters: rejected, 0 to 5 stars, and none.
constexpr std::size_t kRatingCounters = 8;

class SummaryWriter : public ResultWriter
{
public:
    // With withRaw, also per camera: the files with more than 0.1 % of a channel clipped, the
    // least headroom of any channel, the files whose raw data could not be read, each with its
    // reason.
    SummaryWriter(std::FILE *out, bool json, bool withRaw = false);
    void add(const FileResult &result) override;
    void finish() override;

private:
    struct Camera
    {
        int files = 0;
        QString firstDateTime;
        QString lastDateTime;
        std::optional<qint64> shutterMin;
        std::optional<qint64> shutterMax;
        int withoutShutterNumber = 0;
        int otherDateTimes = 0; // files whose date/time is missing or not in the camera's form
        QMap<QString, int> lenses; // files by lens name
        int rawClippedFiles = 0;
        std::optional<double> leastHeadroomEv;
        QList<QPair<QString, QString>> rawNotRead; // file, reason
        std::array<int, kRatingCounters> ratings{}; // files by rating, as ratingIndex() counts them
    };
    using CameraKey = QPair<QString, QString>; // model, serial number

    void writeJson();
    void writeText();

    bool mJson;
    bool mWithRaw;
    QMap<CameraKey, Camera> mCameras;
};
