<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>Generic</name>
    <message>
        <source>StartWithWindows</source>
        <translation>Start with Windows</translation>
    </message>
    <message>
        <source>StartDeviceSearchOnStartup</source>
        <translation>Device search on startup</translation>
    </message>
    <message>
        <source>HPFOrder</source>
        <translation>HPF order</translation>
    </message>
    <message>
        <source>LPFOrder</source>
        <translation>LPF order</translation>
    </message>
    <message>
        <source>FullScreen</source>
        <translation>Full screen mode</translation>
    </message>
    <message>
        <source>VisualYScale</source>
        <translation>Vertical signal scale</translation>
    </message>
    <message>
        <source>VisualXSeconds</source>
        <translation>Horizontal signal scale</translation>
    </message>
    <message>
        <source>VisualYOfflineScaleMKVPerMM</source>
        <translation>Vertical signal scale (for EDF)</translation>
    </message>
    <message>
        <source>VisualXOfflineMMPerSecond</source>
        <translation>Horizontal signal scale (for EDF)</translation>
    </message>
    <message>
        <source>VisualAntialiasing</source>
        <translation>Pixel antialiasing</translation>
    </message>
    <message>
        <source>VisualRawGraphicMode</source>
        <translation>No visual approximation</translation>
    </message>
    <message>
        <source>CheckForNewVersion</source>
        <translation>Check for new versions</translation>
    </message>
    <message>
        <source>ForcedVersionCheck</source>
        <translation>Forced version update behavior</translation>
    </message>
    <message>
        <source>DeviceDebug</source>
        <translation>Enabled debugging devices</translation>
    </message>
    <message>
        <source>RecordRawEDFAlongside</source>
        <translation>Additional raw data record</translation>
    </message>
    <message>
        <source>ServiceAppMode</source>
        <translation>Service app mode</translation>
    </message>
    <message>
        <source>MeditationChannels</source>
        <translation>Channels</translation>
    </message>
    <message>
        <source>ConcentrationChannels</source>
        <translation>Channels</translation>
    </message>
    <message>
        <source>MeditationLowThreshold</source>
        <translation>Low threshold</translation>
    </message>
    <message>
        <source>ConcentrationLowThreshold</source>
        <translation>Low threshold</translation>
    </message>
    <message>
        <source>MeditationLowThresholdHistory</source>
        <translation>Low threshold history</translation>
    </message>
    <message>
        <source>ConcentrationLowThresholdHistory</source>
        <translation>Low threshold history</translation>
    </message>
    <message>
        <source>MeditationTopThreshold</source>
        <translation>Top threshold</translation>
    </message>
    <message>
        <source>ConcentrationTopThreshold</source>
        <translation>Top threshold</translation>
    </message>
    <message>
        <source>MeditationTopThresholdHistory</source>
        <translation>Top threshold history</translation>
    </message>
    <message>
        <source>ConcentrationTopThresholdHistory</source>
        <translation>Top threshold history</translation>
    </message>
    <message>
        <source>MeditationSmoothing</source>
        <translation>Meditation smoothing</translation>
    </message>
    <message>
        <source>ConcentrationSmoothing</source>
        <translation>Concentration smoothing</translation>
    </message>
    <message>
        <source>MeditationLimitTo100</source>
        <translation>Limit to 100%</translation>
    </message>
    <message>
        <source>ConcentrationLimitTo100</source>
        <translation>Limit to 100%</translation>
    </message>
    <message>
        <source>SpectrumWindowSizeSeconds</source>
        <translation>Spectrum window size</translation>
    </message>
    <message>
        <source>SpectrumWindowOverlapSeconds</source>
        <translation>Spectrum window overlap</translation>
    </message>
    <message>
        <source>SpectrumHammingWindowPercent</source>
        <translation>Spectrum Hamming window size</translation>
    </message>
    <message>
        <source>CustomAlgorithms</source>
        <translation>Custom algorithms</translation>
    </message>
    <message>
        <source>ApiListenOnAllInterfaces</source>
        <translation>Open the API to the network (at the next start)</translation>
    </message>
    <message>
        <source>RecordSpectrumsFile</source>
        <translation>Record spectrum file</translation>
    </message>
    <message>
        <source>SignalType</source>
        <translation>Generator signal</translation>
    </message>
    <message>
        <source>GeneratorSamplingRate</source>
        <translation>Generator sampling rate</translation>
    </message>
    <message>
        <source>GeneratorBaseFrequency</source>
        <translation>Generator base frequency</translation>
    </message>
    <message>
        <source>GeneratorSecondFrequency</source>
        <translation>Generator secondary frequency</translation>
    </message>
    <message>
        <source>GeneratorAmplitude</source>
        <translation>Generator amplitude</translation>
    </message>
    <message>
        <source>GeneratorFrequencyIncrement</source>
        <translation>Generator frequency increment</translation>
    </message>
    <message>
        <source>GeneratorChannelNames</source>
        <translation>Generator channels</translation>
    </message>
    <message>
        <source>EDFPath</source>
        <translation>Virtual EDF device file</translation>
    </message>
    <message>
        <source>s</source>
        <translation>s</translation>
    </message>
    <message>
        <source>uV</source>
        <translation>µV</translation>
    </message>
    <message>
        <source>mkV/mm</source>
        <translation>μV/mm</translation>
    </message>
    <message>
        <source>mm/s</source>
        <translation>mm/s</translation>
    </message>
    <message>
        <source>Low pass filter</source>
        <translation>Low pass filter</translation>
    </message>
    <message>
        <source>Band stop filter</source>
        <translation>Band stop filter</translation>
    </message>
    <message>
        <source>Secondary band stop filter</source>
        <translation>Secondary band stop filter</translation>
    </message>
    <message>
        <source>Loading, please wait</source>
        <translation>Loading, please wait</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>Ok</translation>
    </message>
    <message>
        <source>No</source>
        <translation>No</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Cannot start because </source>
        <translation>Cannot start because </translation>
    </message>
    <message>
        <source>this app is</source>
        <translation>this app is</translation>
    </message>
    <message>
        <source>these apps are</source>
        <translation>these apps are</translation>
    </message>
    <message>
        <source>already running</source>
        <translation>already running</translation>
    </message>
</context>
<context>
    <name>KorvantisModel</name>
    <message>
        <source>Рекомендованные настройки</source>
        <translation>Recommended settings</translation>
    </message>
    <message>
        <source>Применить настройки, рекомендованные для версии</source>
        <translation>Do you wish to apply settings recommended for version</translation>
    </message>
</context>
<context>
    <name>GeneratorType</name>
    <message>
        <source>Sine</source>
        <translation>Sine</translation>
    </message>
    <message>
        <source>Saw</source>
        <translation>Saw</translation>
    </message>
    <message>
        <source>Random</source>
        <translation>Random</translation>
    </message>
    <message>
        <source>Meander</source>
        <translation>Meander</translation>
    </message>
    <message>
        <source>DoubleSine</source>
        <translation>Two sine waves sum</translation>
    </message>
    <message>
        <source>ModulatedSine</source>
        <translation>Modulated  sine</translation>
    </message>
</context>
</TS>
