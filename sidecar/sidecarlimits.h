#pragma once

#include <QtGlobal>

// The sidecar layer's guards against hostile sidecars.
namespace SidecarLimits {

// Largest sidecar read: the XMP toolkit builds a tree many times the packet's size in memory,
// and a sidecar is read whole on every verdict written. darktable's sidecar of a file edited
// with dozens of drawn masks is a few hundred kilobytes; a larger one is refused as it is, not
// read or written. Files it can change: only sidecars larger than this.
constexpr qint64 kMaxSidecarBytes = 16 * 1024 * 1024;

} // namespace SidecarLimits
