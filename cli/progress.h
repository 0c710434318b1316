#pragma once

#include <QElapsedTimer>

// How far a long run has come, as one line on the terminal's standard error that is rewritten
// in place; shown only when standard error is a terminal and only once a run has passed a few
// hundred files, never in a pipe or a file.
class Progress
{
public:
    // When the output itself goes to the same terminal, it shows the progress already.
    explicit Progress(bool outputOnTerminal);

    void fileDone();
    // Takes the line away, before another message or at the end.
    void clear();

private:
    bool mEnabled;
    bool mShown = false;
    int mFiles = 0;
    QElapsedTimer mSinceShown;
};
