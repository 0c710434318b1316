#pragma once

#include <QByteArray>

// What stands against writing a program's output beside out and renaming it over out: out is
// the input file itself (by any name or link), or something other than a regular file (a
// device, a named pipe, a socket, a folder), which the rename would replace, such as
// /dev/full with a PDF file.
enum class OutputProblem { None, IsInput, NotRegularFile };
OutputProblem outputProblem(const QByteArray &out, const QByteArray &input);
