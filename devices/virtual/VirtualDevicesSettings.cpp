/*
 * Hands the path to the settings base, choosing XML as format.
 */
#include "devices/virtual/VirtualDevicesSettings.h"

VirtualDevicesSettings::VirtualDevicesSettings(const QString &path, QObject *parent)
    : WVSettings(path, true, parent, XML)
{
}
