#include "app/externalprogram.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace {

const QString desktopEntrySuffix = QStringLiteral(".desktop");
// A desktop entry is a few kilobytes; a larger file is read only this far, so that a file
// that merely bears the suffix cannot stall the menu.
constexpr qint64 kMaxDesktopEntryBytes = 64 * 1024;

// A value of a desktop entry with its escapes (\s \n \t \r \\) resolved.
QString unescaped(const QString &value)
{
    QString text;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value.at(i) != QLatin1Char('\\') || i + 1 == value.size()) {
            text += value.at(i);
            continue;
        }
        switch (value.at(++i).unicode()) {
        case 's': text += QLatin1Char(' '); break;
        case 'n': text += QLatin1Char('\n'); break;
        case 't': text += QLatin1Char('\t'); break;
        case 'r': text += QLatin1Char('\r'); break;
        default: text += value.at(i); break;
        }
    }
    return text;
}

} // namespace

ExternalProgram externalProgram(const QString &path)
{
    ExternalProgram program{QFileInfo(path).fileName(), QIcon()};
    if (!path.endsWith(desktopEntrySuffix))
        return program;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return program;
    const QStringList lines = QString::fromUtf8(file.read(kMaxDesktopEntryBytes)).split(QLatin1Char('\n'));

    // The keys of the group "Desktop Entry"; Name[de_DE], Name[de] and Name in that order.
    const QLocale locale;
    const QString language = locale.name().section(QLatin1Char('_'), 0, 0);
    const QStringList nameKeys{QStringLiteral("Name[%1]").arg(locale.name()), QStringLiteral("Name[%1]").arg(language),
                               QStringLiteral("Name")};
    QString names[3];
    QString icon;
    bool inGroup = false;
    for (const QString &line : lines) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1Char('['))) {
            inGroup = trimmed == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype equals = trimmed.indexOf(QLatin1Char('='));
        if (!inGroup || equals < 0)
            continue;
        const QString key = trimmed.left(equals).trimmed();
        const QString value = unescaped(trimmed.mid(equals + 1).trimmed());
        if (key == QLatin1String("Icon"))
            icon = value;
        for (int i = 0; i < 3; ++i) {
            if (key == nameKeys.at(i) && names[i].isEmpty())
                names[i] = value;
        }
    }
    for (const QString &name : names) {
        if (!name.isEmpty()) {
            program.name = name;
            break;
        }
    }
    // An icon is named for the theme, or given by its path.
    if (!icon.isEmpty())
        program.icon = QFileInfo(icon).isAbsolute() ? QIcon(icon) : QIcon::fromTheme(icon);
    return program;
}

bool isExternalProgram(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return false;
    return path.endsWith(desktopEntrySuffix) || info.isExecutable();
}
