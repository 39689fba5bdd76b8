#pragma once

// Makes the simulated headset ("headset") and belt ("belt") known to scenario files, with their
// own optional keys: "batteryLevel" (percent), "rateFactor" (1 is the true rate) and
// "dropEvery" (every n-th data packet is lost). Safe to call more than once.
void registerSimulatedDeviceKinds();
