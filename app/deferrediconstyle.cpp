#include "app/deferrediconstyle.h"

#include <QIcon>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>

namespace {

// An icon that asks the style for itself only when it is drawn or measured.
class DeferredIconEngine : public QIconEngine
{
public:
    DeferredIconEngine(const QStyle *style, QStyle::StandardPixmap standardIcon)
        : mStyle(style)
        , mStandardIcon(standardIcon)
    {
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    // An engine is asked for sizes in the screen's pixels: the icon is asked at a ratio of 1,
    // or on a scaled screen it would scale them a second time.
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, 1.0, mode, state);
    }
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal) override
    {
        return pixmap(size, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    // Asked when the button is laid out: the style's icons are never null, so there is no
    // need to read it for the answer.
    bool isNull() override { return mLoaded && icon().isNull(); }
    QIconEngine *clone() const override { return new DeferredIconEngine(*this); }
    QString key() const override { return QStringLiteral("DeferredIconStyle"); }

private:
    const QIcon &icon()
    {
        if (!mLoaded) {
            mLoaded = true;
            if (mStyle)
                mIcon = mStyle->standardIcon(mStandardIcon);
        }
        return mIcon;
    }

    QPointer<const QStyle> mStyle;
    QStyle::StandardPixmap mStandardIcon;
    bool mLoaded = false;
    QIcon mIcon;
};

} // namespace

DeferredIconStyle::DeferredIconStyle(const QString &key)
    : QProxyStyle(key)
{
}

QIcon DeferredIconStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption *option,
                                      const QWidget *widget) const
{
    if (standardIcon == SP_ToolBarHorizontalExtensionButton && !option)
        return QIcon(new DeferredIconEngine(baseStyle(), standardIcon));
    return QProxyStyle::standardIcon(standardIcon, option, widget);
}
