#pragma once

#include "app/rating/WindowsSystemInfo.h"

#include <QList>
#include <QString>

// What the machine tells about its processor and graphics adapters.
namespace MachineDescription {

// The processor's brand string as the kernel lists it (the first "model name" of /proc/cpuinfo);
// empty when the file names none (processors without a brand, or other architectures).
QString processorBrand(const QString &cpuInfoPath = QStringLiteral("/proc/cpuinfo"));

// The graphics adapters listed in a DRM class folder ("/sys/class/drm": card0, card1 ...), named
// from the PCI id database when one is found (pci.ids), else by their PCI ids; memory from the
// amdgpu counters where the driver offers them. Empty when the folder lists none.
QList<GraphicsAdapter> graphicsAdapters(const QString &drmFolder = QStringLiteral("/sys/class/drm"));

// "<vendor> <model>" from a pci.ids text: the model is the bracketed marketing name of the device
// line when it has one ("GP106 [GeForce GTX 1060 6GB]" gives "GeForce GTX 1060 6GB"), the vendor
// its bracketed short name's first part or first word. Empty when the ids are not listed.
QString adapterNameFromIds(const QString &pciIds, const QString &vendorId, const QString &deviceId);

} // namespace MachineDescription
