#pragma once

#include "rawrender/rawevhistogram.h"

#include <QWidget>

// The raw histogram of the raw window: each channel's photosites by EV under white, from
// −12 EV at the left to white at the right, one line a channel named in the legend, with a mark
// at 8 EV under white, where photosites count as dark. The photosites at or below black and
// those at or above white stand in columns of their own at either end, a bar a channel. The bin
// that holds more than five times as many photosites as any other is cut off at the top, so
// that it does not flatten the rest; on the logarithmic scale nothing is cut off.
class RawHistogramView : public QWidget
{
    Q_OBJECT

public:
    explicit RawHistogramView(QWidget *parent = nullptr);

    void setHistogram(RawEvHistogram histogram);
    const RawEvHistogram &histogram() const { return mHistogram; }
    void setLogarithmic(bool logarithmic);
    bool isLogarithmic() const { return mLogarithmic; }

    QSize sizeHint() const override { return {320, 200}; }
    // Its least width, in logical pixels.
    static constexpr int kMinimumWidth = 200;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // A count's share of the plot's height.
    double heightOf(qint64 count, qint64 full) const;

    RawEvHistogram mHistogram;
    bool mLogarithmic = false;
};
