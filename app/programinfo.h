#pragma once

#include <QString>

// The program's name, version and its maker's contact lines, shown by the window title,
// the about box, the printed report and vexamo-info, and the one message they share.
namespace ProgramInfo {

inline const QString version = QStringLiteral(VEXAMO_VERSION);
inline const QString makerNotice = QStringLiteral("(c) 2024-2026 Helvorn");
inline const QString webAddress = QStringLiteral("https://www.helvorn.example");
inline const QString webDomain = QStringLiteral("helvorn.example");
inline const QString eMail = QStringLiteral("vexamo@helvorn.example");

// What the window and vexamo-info say of a file that is not from one of the two cameras.
inline const QString rejectedFileMessage = QStringLiteral("Fehler bei der Verarbeitung. Keine native DNG-Datei!");

} // namespace ProgramInfo
