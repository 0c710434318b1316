#pragma once

// A test that needs a program this system lacks. Where a developer runs the tests it is
// skipped with the package to install; in CI (CI=true), where every package ./dev names is
// installed, it fails instead, so that a package dropped from ./dev's lists cannot pass
// unseen.

#include <QTest>

#define VEXAMO_SKIP_MISSING(reason)                                                                                    \
    do {                                                                                                               \
        if (qgetenv("CI") == "true")                                                                                   \
            QFAIL(reason " (CI=true: every package ./dev names must be installed)");                                   \
        QSKIP(reason);                                                                                                 \
    } while (false)
