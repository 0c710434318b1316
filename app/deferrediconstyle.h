#pragma once

#include <QProxyStyle>

// The application's style with one change: the icon of the menu bar's extension button, which
// shows only when the menus do not fit the window's width, is read when it is first drawn
// rather than when the menu bar is made. The common style reads it from PNG files with a
// reader that first loads every image-format plugin to ask each one about the data: a tenth of
// the window's way to its first paint, for a button that is never seen.
class DeferredIconStyle : public QProxyStyle
{
public:
    // A proxy of the style that key names, as QStyleFactory knows them.
    explicit DeferredIconStyle(const QString &key);

    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption *option = nullptr,
                       const QWidget *widget = nullptr) const override;
};
