#pragma once

#include <QByteArray>

// Sidecars as other programs write them.
extern const QByteArray kDarktableSidecar;
extern const QByteArray kBareSidecar;
