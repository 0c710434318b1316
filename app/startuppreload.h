#pragma once

#include <thread>

// Loads, on a thread of its own, what the window needs before its first paint and what takes
// long to load, while the application connects to the display and the main thread waits for
// its answers: the font configuration (a quarter of the way to the first paint) and the image
// plugin that reads the pane button's TIFF icons, with libtiff and five more libraries. main
// holds one for its whole run; the window waits for it before it measures its first text, so
// that the configuration is loaded once, not twice.
class StartupPreload
{
public:
    StartupPreload();
    ~StartupPreload();
    StartupPreload(const StartupPreload &) = delete;
    StartupPreload &operator=(const StartupPreload &) = delete;

    // Waits until the preload that main started has ended; without one it returns at once.
    static void finish();

private:
    std::thread mThread;
};
