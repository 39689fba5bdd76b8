#!/usr/bin/env python3
"""Checks the application's settings files with an XML reader of its own: the root element, the
order of the property elements and the text of a few values.

Usage: app_settings_order.py <Settings.xml> <VirtualDevices.xml> [name=value ...]
Prints "OK", or what differs (exit status 1)."""

import sys
import xml.etree.ElementTree as ET

SETTINGS_ORDER = [
    # the base class
    "Language", "StartWithWindows", "StartDeviceSearchOnStartup", "AdvancedSettings", "HPF", "LPF", "BSF",
    "BSF2", "HPFOrder", "LPFOrder", "FullScreen", "VisualYScale", "VisualXSeconds",
    "VisualYOfflineScaleMKVPerMM", "VisualXOfflineMMPerSecond", "VisualAntialiasing", "VisualRawGraphicMode",
    "FavoriteDevice", "CheckForNewVersion", "ForcedVersionCheck", "DeviceDebug", "RecordRawEDFAlongside",
    # the application's own
    "ServiceAppMode", "MeditationChannels", "MeditationLowThreshold", "MeditationLowThresholdHistory",
    "MeditationTopThreshold", "MeditationTopThresholdHistory", "MeditationSmoothing", "MeditationLimitTo100",
    "ConcentrationChannels", "ConcentrationLowThreshold", "ConcentrationLowThresholdHistory",
    "ConcentrationTopThreshold", "ConcentrationTopThresholdHistory", "ConcentrationSmoothing",
    "ConcentrationLimitTo100", "LastVersion", "SpectrumWindowSizeSeconds", "SpectrumWindowOverlapSeconds",
    "SpectrumVisualAmplitude", "SpectrumVisualRange", "SpectrumVisualAutoAmplitude", "SpectrumVisualSquared",
    "SpectrumHammingWindowPercent", "SynaptiqonServer", "CustomAlgorithms", "RecordSpectrumsFile", "Hashed",
    "UserGuid", "ShowEquipmentWarning", "RecordLabels", "ApiListenOnAllInterfaces",
]

VIRTUAL_ORDER = [
    "IsEnabled", "SignalType", "GeneratorSamplingRate", "GeneratorBaseFrequency", "GeneratorSecondFrequency",
    "GeneratorAmplitude", "GeneratorFrequencyIncrement", "GeneratorChannelNames", "EDFPath",
]


def check(path, root_name, order, problems):
    root = ET.parse(path).getroot()
    if root.tag != root_name:
        problems.append(f"{path}: root {root.tag}, expected {root_name}")
    tags = [child.tag for child in root]
    if tags != order:
        problems.append(f"{path}: order {tags}")
    return {child.tag: (child.text or "") for child in root}


def main():
    settings_path, virtual_path = sys.argv[1], sys.argv[2]
    problems = []
    values = check(settings_path, "KorvantisSettings", SETTINGS_ORDER, problems)
    values.update(check(virtual_path, "VirtualDevicesSettings", VIRTUAL_ORDER, problems))
    for pair in sys.argv[3:]:
        name, expected = pair.split("=", 1)
        if values.get(name) != expected:
            problems.append(f"{name}: {values.get(name)!r}, expected {expected!r}")
    print("\n".join(problems) if problems else "OK")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
