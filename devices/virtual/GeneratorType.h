#pragma once

#include <QObject>

// Waveforms of the signal generator. Kept apart from the device so that settings and editors
// can name the type without pulling the device in; the device calls it
// GeneratorVirtualDevice::GeneratorType.
namespace GeneratorSignal {
Q_NAMESPACE

// A fixed underlying type: a number from outside (API, files) is a valid value, if unknown.
enum GeneratorType : int { Sine = 0, Saw = 1, Random = 2, Meander = 3, DoubleSine = 4, ModulatedSine = 5 };
Q_ENUM_NS(GeneratorType)

} // namespace GeneratorSignal
