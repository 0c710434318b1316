#pragma once

#include <QIcon>
#include <QString>

// An external program of the user's list as the window shows it. The list keeps each one's
// path; the dialog and the menu show its name, with its icon where it has one.
struct ExternalProgram
{
    QString name;
    QIcon icon;
};

// A desktop entry's Name (in the user's language where the entry has one) and Icon; for any
// other file, or an entry without a name, the file's name and no icon.
ExternalProgram externalProgram(const QString &path);

// Whether path is a program the list can hold: a desktop entry (a name ending in ".desktop")
// or an executable file.
bool isExternalProgram(const QString &path);
