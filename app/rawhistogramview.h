#pragma once

#include "rawrender/rawevhistogram.h"

#include <QWidget>

// The raw histogram of the raw window: each channel's photosites by EV under white, from
// −12 EV at the left to white at the right, one line a channel, with marks at black and
// white (and at 8 EV under white, where photosites count as dark). The bin that holds more
// than five times as many photosites as any other is cut off at the top, so that it does not
// flatten the rest.
class RawHistogramView : public QWidget
{
    Q_OBJECT

public:
    explicit RawHistogramView(QWidget *parent = nullptr);

    void setHistogram(RawEvHistogram histogram);
    const RawEvHistogram &histogram() const { return mHistogram; }

    QSize sizeHint() const override { return {320, 150}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    RawEvHistogram mHistogram;
};
