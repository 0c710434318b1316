#pragma once

#include <thread>

// Loads the font configuration on a thread of its own, while the application connects to the
// display and the window is built: on its own, parsing the configuration takes a quarter of
// the way to the first paint. main holds one for its whole run; the window waits for it before
// it measures its first text, so that the configuration is loaded once, not twice.
class TFontConfigPreload
{
public:
    TFontConfigPreload();
    ~TFontConfigPreload();
    TFontConfigPreload(const TFontConfigPreload &) = delete;
    TFontConfigPreload &operator=(const TFontConfigPreload &) = delete;

    // Waits until the preload that main started has ended; without one it returns at once.
    static void finish();

private:
    std::thread mThread;
};
