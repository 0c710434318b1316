#pragma once

#include <QByteArray>
#include <QList>

// Starts one of the package's private programs in place of the calling one: the part of a
// command that needs the drawing libraries (vexamo-report for vexamo-info --report-pdf, the
// rendering thumbnailer for vexamo-thumbnailer), so that the common case loads none of them.
// It is looked for beside the running program (as in the build tree), then in the package's
// private program folder. arguments follow the program's name; what names it in a message
// ("the report program"). Returns only when it could not be started, having said why on
// stderr as caller's message.
void execPrivateProgram(const char *name, const char *what, const QList<QByteArray> &arguments, const char *caller);
