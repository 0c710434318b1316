#pragma once

#include "raw/rawfocus.h"
#include "rawrender/rawpicture.h"

#include <QCache>
#include <QColor>
#include <QFutureWatcher>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QSet>
#include <QThreadPool>
#include <QWidget>

#include <memory>
#include <optional>

// The raw image of the raw window: fitted whole into the view, or at 50 %, 100 %, 200 % or
// 400 % of the screen's own pixels (100 %: one photosite a device pixel), dragged to pan, and
// zoomed with + and − or the wheel at the pointer. From 100 % up the photosites are drawn in
// colour (demosaiced) or each in its filter's colour; the parts in view are drawn as they
// come into view, in tiles kept for the next paint. Ctrl+drag chooses a rectangle of
// photosites, shown until the next one; focus peaking marks are drawn over the picture. The
// picture of a file cut off inside its raw strips lies in its whole frame, the rows it misses
// hatched and named.
// A ring drawn over the picture around a raw position (a spot the sensor check found).
struct RawRing
{
    QPoint raw;
    int radius; // photosites
    QColor colour;
};

class RawView : public QWidget
{
    Q_OBJECT

public:
    explicit RawView(QWidget *parent = nullptr);

    // The picture and its fitted rendering; none empties the view.
    void setPicture(std::shared_ptr<const RawPicture> picture, RawPicture::Fitted fitted);
    // A newer fitted rendering of the picture shown, for the view's present size.
    void setFitted(RawPicture::Fitted fitted);
    void clear();
    // A file without a picture: why, said in the picture area itself.
    void setMessage(const QString &message);
    // Whether tiles in view are still being drawn (the fitted picture stands in for the picture's).
    bool tilesPending() const { return !mPendingTiles.isEmpty(); }
    QString message() const { return mMessage; }
    // What a cut-off file misses, said over the rows missing; empty for a whole file.
    QString missingText() const { return mMissingText; }
    // Keeps showing what is drawn of the picture (the fitted rendering, the tiles kept) without
    // holding its photosites, while the next file is read.
    void releasePicture();

    void setDrawing(RawDrawing drawing);
    RawDrawing drawing() const { return mDrawing; }
    void setClipping(bool clipping);
    // The focus peaking marks of the picture shown; none draws none.
    void setFocusMarks(std::shared_ptr<const RawFocusMarks> marks);
    bool hasFocusMarks() const { return mFocusMarks != nullptr; }

    // The rings drawn over the picture, fitted and zoomed; none draws none.
    void setRings(QList<RawRing> rings);
    // Shows the photosite at a raw position in the view's centre, at zoom (1: 100 %).
    void centreOn(QPoint raw, double zoom);

    // The rectangle chosen with Ctrl+drag, in raw positions; none before one is chosen.
    std::optional<QRect> area() const;

    // The zoom: device pixels a photosite; none while the picture is fitted.
    std::optional<double> zoom() const { return mZoom; }
    // The zoom that fits the whole picture in the view.
    double fittedZoom() const;
    void fit();
    // Zooms to one of the steps, keeping the photosite under at (a point of the view) there.
    void zoomTo(double zoom, QPointF at);
    void zoomIn(QPointF at);
    void zoomOut(QPointF at);
    QPointF centre() const { return rect().center(); }
    // The zoom and the place in the picture, to show another picture the same way.
    struct Place
    {
        std::optional<double> zoom;
        QPointF centre;
    };
    Place place() const { return {mZoom, mCentre}; }
    void setPlace(const Place &place);
    const RawPicture::Fitted &fitted() const { return mFitted; }
    // Moves the picture in view by a share of the view's size each way (0.1: a tenth of it).
    void pan(QPointF viewShare);

    // The raw position of the photosite under a point of the view; none outside the picture.
    std::optional<QPoint> photositeAt(QPointF point) const;
    // The view's size in device pixels: the room for a fitted rendering.
    QSize deviceSize() const;

    static constexpr double kZoomSteps[] = {0.5, 1, 2, 4};

signals:
    // The photosite under the pointer, by its raw position; none when it leaves the picture.
    void hovered(std::optional<QPoint> raw);
    // The view has another size: a fitted rendering for it is due.
    void fittedRoomChanged(QSize deviceSize);
    // The zoom changed, or the view was fitted.
    void zoomChanged();
    // The user moved the picture or zoomed (not setPlace).
    void moved();
    // Tiles drawn off the GUI thread have come in (for the tests and benchmarks).
    void tilesDrawn();
    // A rectangle was chosen with Ctrl+drag (raw positions, inside the picture).
    void areaChosen(QRect raw);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    double currentZoom() const { return mZoom.value_or(fittedZoom()); }
    // The upright position (in photosites) under a point of the view, at the current zoom.
    QPointF uprightAt(QPointF point) const;
    void keepInView();
    void paintTiles(QPainter &painter, const QRect &exposed);
    // A tile's key in the cache: its place, its units, and the picture's drawing and clipping
    // marks, or that it holds the focus marks.
    quint64 tileKey(QPoint index, int unitSites, bool marks) const;
    // A tile to draw: the picture's, or the focus marks over it.
    struct TileToDraw
    {
        QPoint index;
        bool marks;
    };
    // Draws the missing tiles on the worker threads; they are shown once drawn.
    void requestTiles(const QList<TileToDraw> &missing, int unitSites);
    void emitHovered(QPointF point);
    // The upright photosite under a point of the view, brought into the picture.
    QPoint uprightSiteAt(QPointF point) const;
    // The view's point of an upright position.
    QPointF viewAt(QPointF upright) const;
    void paintRings(QPainter &painter);
    void paintArea(QPainter &painter);
    // The rows a cut-off file misses, hatched, and a text that says so.
    void paintMissing(QPainter &painter);

    std::shared_ptr<const RawPicture> mPicture;
    // The picture's upright size, its frame's (with the rows a cut-off file misses), its place
    // in the frame, the rows missing and what they are: kept when its photosites are let go of.
    // The view's upright positions are the frame's.
    QSize mUpright;
    QSize mFrame;
    QPoint mPictureAt;
    QRect mMissing;
    QString mMissingText;
    RawPicture::Fitted mFitted;
    std::optional<double> mZoom;
    QPointF mCentre; // the upright position at the view's centre, in photosites
    RawDrawing mDrawing = RawDrawing::Colour;
    bool mClipping = false;
    std::optional<QPointF> mDragFrom;
    QString mMessage;
    std::shared_ptr<const RawFocusMarks> mFocusMarks;
    QImage mFittedFocusMarks; // for the fitted picture's size
    std::optional<QPoint> mAreaFrom; // the upright photosite a Ctrl+drag began at
    std::optional<QRect> mArea; // the upright photosites chosen
    QList<RawRing> mRings;
    // Rendered tiles by their place, drawing and clipping; cost in KiB.
    QCache<quint64, QImage> mTiles;
    // The tiles being drawn off the GUI thread, one request at a time, by their keys; a request
    // made before the tiles kept were let go of is not kept.
    struct DrawnTile
    {
        quint64 key;
        QImage image;
    };
    // Off the global pool, whose threads the drawing spreads over and waits for.
    QThreadPool mTileWorker;
    QFutureWatcher<QList<DrawnTile>> mTileDrawing;
    QSet<quint64> mPendingTiles;
    int mTileGeneration = 0;
};
