#pragma once

#include <QByteArray>

// XMP sidecars as other programs write them.

// One as darktable writes it after a few edits: its own namespace, a history of three entries
// and a mask (sequences of structures), xmpMM:DerivedFrom, keywords, xmp:Rating 2, and a
// packet wrapper with padding (darktable writes none; other programs do).
extern const QByteArray kDarktableSidecar;

// A bare packet, as darktable writes it: no wrapper, xmp:Label "Purple".
extern const QByteArray kBareSidecar;

// kDarktableSidecar with its history grown to entries entries, as after a long edit.
QByteArray darktableSidecarWithHistory(int entries);
