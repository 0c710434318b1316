// Starts a program and watches the X screen it draws on, grabbing the whole screen every few
// milliseconds, until the screen has settled: bench/card/field times three programs opening
// the same card with it, the same way for each. Thumbnails are told from the rest of a screen
// by their pictures: every file of the card holds the tests' DNG builder's preview, whose
// pixels have blue = red + green (modulo 256), which no grey, black or white of a window's
// frame has.
//
//   vexamo_screen_watch [--settle MS] [--timeout MS] [--linger MS] [--frames DIR] -- PROGRAM [ARGUMENTS...]
//
// Prints, in milliseconds from the program's start: "first F settled S grabs N interval I
// pictured P", F the first grab showing at least kFirstShare of the settled screen's picture
// pixels (the first screen of thumbnails), S the last change before the screen stayed as it
// was for the settle time (default 1000 ms), I the median time between grabs, P the settled
// screen's picture pixels in percent of the screen. With --frames, every grab that changed the
// screen is saved in DIR as MS.png, to look at what was timed (saving slows the grabs: time
// without it). The program runs in a session of its own, which is ended (SIGTERM, then
// SIGKILL) once the screen has settled, the timeout (default 120000 ms) has passed or this
// program is asked to end; with --linger, the program is first given that long after the line
// is printed to end by itself (asked by the caller to quit, so that it keeps its caches).
// Exit status 0 when settled, 1 when not, 2 for a wrong call.

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <sys/types.h>
#include <unistd.h>

namespace {

// A grab is begun this long after the last one began, or at once when grabbing took longer.
constexpr qint64 kGrabPeriodMs = 5;
// Fewer changed pixels than this are not a change of the screen: a text cursor's blink.
constexpr qint64 kNoisePixels = 64;
// How far a scaled, smoothed or JPEG-coded preview pixel may stray from blue = red + green;
// Qt's selection blue (48, 140, 198) strays by 10.
constexpr int kPictureTolerance = 8;
// The preview's pixels a grey of a window's frame comes near: dark ones (black is 0 + 0 = 0)
// and those without colour.
constexpr int kPictureMinSum = 96;
constexpr int kPictureMinChroma = 32;
// The first screen of thumbnails: this share of the settled screen's picture pixels shown.
constexpr double kFirstShare = 0.9;
// A screen with fewer picture pixels than this (in thousandths of the screen, about four
// thumbnails of 160 x 120 on 1600 x 900) shows no grid of thumbnails, however long it stays:
// a window's image pane shows one picture.
constexpr qint64 kMinPicturedPerMille = 50;
// QImage's PNG quality: little compression, so that saving a frame keeps up.
constexpr int kFastPng = 90;
// How long the program is given to end after SIGTERM.
constexpr int kEndGraceMs = 3000;

volatile std::sig_atomic_t stopRequested = 0;

void requestStop(int)
{
    stopRequested = 1;
}

bool isPicturePixel(QRgb pixel)
{
    const int red = qRed(pixel), green = qGreen(pixel), blue = qBlue(pixel);
    if (red + green + blue < kPictureMinSum)
        return false;
    if (std::max({red, green, blue}) - std::min({red, green, blue}) < kPictureMinChroma)
        return false;
    const int off = (blue - red - green + 3 * 256) % 256;
    return std::min(off, 256 - off) <= kPictureTolerance;
}

qint64 picturePixels(const QImage &image)
{
    qint64 count = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        count += std::count_if(line, line + image.width(), isPicturePixel);
    }
    return count;
}

// The pixels of two grabs of one screen that differ, counted up to limit.
qint64 changedPixels(const QImage &a, const QImage &b, qint64 limit)
{
    qint64 count = 0;
    for (int y = 0; y < a.height() && count < limit; ++y) {
        const auto *lineA = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *lineB = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            count += (lineA[x] & RGB_MASK) != (lineB[x] & RGB_MASK);
    }
    return count;
}

QImage grabScreen(QScreen *screen)
{
    return screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

struct Change
{
    qint64 ms;
    qint64 pictured;
    QImage image;
};

// Ends the program's session: asked first, then forced.
void endSession(QProcess &program)
{
    const pid_t session = pid_t(program.processId());
    if (session <= 0)
        return;
    ::kill(-session, SIGTERM);
    if (!program.waitForFinished(kEndGraceMs))
        ::kill(-session, SIGKILL);
    program.waitForFinished(kEndGraceMs);
    ::kill(-session, SIGKILL); // what the program left running in its session
}

int usage()
{
    std::fprintf(stderr, "usage: vexamo_screen_watch [--settle MS] [--timeout MS] [--linger MS] [--frames DIR] -- PROGRAM "
                         "[ARGUMENTS...]\n");
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);
    QStringList arguments = QGuiApplication::arguments().mid(1);
    qint64 settleMs = 1000;
    qint64 timeoutMs = 120000;
    qint64 lingerMs = 0;
    QString framesDir;
    while (!arguments.isEmpty() && arguments.first() != QLatin1String("--")) {
        if (arguments.size() < 2)
            return usage();
        const QString option = arguments.takeFirst();
        const QString value = arguments.takeFirst();
        bool ok = true;
        if (option == QLatin1String("--settle"))
            settleMs = value.toLongLong(&ok);
        else if (option == QLatin1String("--timeout"))
            timeoutMs = value.toLongLong(&ok);
        else if (option == QLatin1String("--linger"))
            lingerMs = value.toLongLong(&ok);
        else if (option == QLatin1String("--frames"))
            framesDir = value;
        else
            return usage();
        if (!ok)
            return usage();
    }
    if (arguments.size() < 2)
        return usage();
    arguments.removeFirst();
    if (!framesDir.isEmpty())
        QDir().mkpath(framesDir);

    QScreen *screen = QGuiApplication::primaryScreen();
    const qint64 screenPixels = qint64(screen->size().width()) * screen->size().height();
    std::signal(SIGTERM, requestStop);
    std::signal(SIGINT, requestStop);

    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.setInputChannelMode(QProcess::ForwardedInputChannel);
    program.setChildProcessModifier([] { ::setsid(); });
    program.setProgram(arguments.takeFirst());
    program.setArguments(arguments);

    // The screen before the program: its own first window is a change from it.
    std::vector<Change> changes{{0, 0, grabScreen(screen)}};
    std::vector<qint64> intervals;
    QElapsedTimer clock;
    clock.start();
    program.start();
    if (!program.waitForStarted()) {
        std::fprintf(stderr, "vexamo_screen_watch: cannot start %s\n", qPrintable(program.program()));
        return 1;
    }

    bool settled = false;
    qint64 lastGrab = -1;
    QString failure;
    while (!stopRequested) {
        const qint64 now = clock.elapsed();
        if (now > timeoutMs) {
            failure = QStringLiteral("the screen did not settle in %1 ms").arg(timeoutMs);
            break;
        }
        if (program.state() == QProcess::NotRunning || program.waitForFinished(0)) {
            failure = QStringLiteral("the program ended after %1 ms (exit status %2)").arg(now).arg(program.exitCode());
            break;
        }
        if (lastGrab >= 0) {
            intervals.push_back(now - lastGrab);
            QThread::msleep(ulong(std::max<qint64>(0, kGrabPeriodMs - (now - lastGrab))));
        }
        lastGrab = clock.elapsed();
        QImage grab = grabScreen(screen);
        const qint64 at = clock.elapsed();
        const Change &last = changes.back();
        if (changedPixels(grab, last.image, kNoisePixels) >= kNoisePixels) {
            const qint64 pictured = picturePixels(grab);
            if (!framesDir.isEmpty())
                grab.save(QDir(framesDir).filePath(QStringLiteral("%1.png").arg(at, 6, 10, QLatin1Char('0'))), "png",
                          kFastPng);
            // Only the latest grab is kept: an earlier change's time and count are enough.
            changes.back().image = QImage();
            changes.push_back({at, pictured, std::move(grab)});
        } else if (last.pictured * 1000 >= kMinPicturedPerMille * screenPixels && at - last.ms >= settleMs) {
            settled = true;
            break;
        }
    }
    if (!settled) {
        endSession(program);
        std::fprintf(stderr, "vexamo_screen_watch: %s\n",
                     qPrintable(stopRequested ? QStringLiteral("stopped") : failure));
        return 1;
    }

    const Change &final = changes.back();
    const auto first = std::find_if(changes.begin(), changes.end(), [&](const Change &change) {
        return double(change.pictured) >= kFirstShare * double(final.pictured);
    });
    std::nth_element(intervals.begin(), intervals.begin() + qsizetype(intervals.size() / 2), intervals.end());
    std::printf("first %lld settled %lld grabs %zu interval %lld pictured %.1f\n", first->ms, final.ms,
                intervals.size() + 1, intervals.empty() ? 0LL : intervals[intervals.size() / 2],
                100.0 * double(final.pictured) / double(screenPixels));
    std::fflush(stdout);
    if (lingerMs > 0)
        program.waitForFinished(int(lingerMs));
    endSession(program);
    return 0;
}
