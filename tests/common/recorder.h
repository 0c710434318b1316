#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

// A program that records its working directory and its arguments, for checking exactly
// what a launch handed over.
class Recorder
{
public:
    // Writes the program as an executable shell script at path.
    explicit Recorder(const QString &path)
        : mPath(path)
    {
        QFile script(path);
        script.open(QIODevice::WriteOnly);
        // Each value ends in a zero byte; written aside and renamed so that a reader never
        // sees half a record.
        script.write("#!/bin/sh\n"
                     "{ printf '%s\\0' \"$PWD\"; for a in \"$@\"; do printf '%s\\0' \"$a\"; done; }"
                     " > \"$0.part\" && mv \"$0.part\" \"$0.args\"\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QString path() const { return mPath; }
    bool hasRun() const { return QFile::exists(recordPath()); }
    QString workingDirectory() const { return record().value(0); }
    QStringList arguments() const { return record().mid(1); }

private:
    QString recordPath() const { return mPath + QStringLiteral(".args"); }
    QStringList record() const
    {
        QFile file(recordPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList values = QString::fromLocal8Bit(file.readAll()).split(QChar(0));
        values.removeLast(); // after the last terminator
        return values;
    }

    QString mPath;
};
