<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>Generic</name>
    <message>
        <source>Mental states</source>
        <translation>Mental states</translation>
    </message>
    <message>
        <source>MentalStateTriggerAmount</source>
        <translation>State repeats for action triggering</translation>
    </message>
    <message>
        <source>MentalStateAcceptRepeat</source>
        <translation>Repeat same action</translation>
    </message>
    <message>
        <source>e.g.</source>
        <translation>e.g.</translation>
    </message>
    <message>
        <source>AdvancedSettings</source>
        <translation>Advanced settings</translation>
    </message>
    <message>
        <source>1.Common</source>
        <translation>Common</translation>
    </message>
    <message>
        <source>2.DataProcessing</source>
        <translation>Data processing</translation>
    </message>
    <message>
        <source>3.UI</source>
        <translation>UI</translation>
    </message>
    <message>
        <source>4.Meditation</source>
        <translation>Meditation</translation>
    </message>
    <message>
        <source>5.Concentration</source>
        <translation>Concentration</translation>
    </message>
    <message>
        <source>6.VirtualDevices</source>
        <translation>Virtual devices</translation>
    </message>
    <message>
        <source>Hz</source>
        <translation>Hz</translation>
    </message>
    <message>
        <source>High pass filter</source>
        <translation>High pass filter</translation>
    </message>
    <message>
        <source>Other</source>
        <translation>Other</translation>
    </message>
    <message>
        <source>Collecting data, please wait</source>
        <translation>Collecting data, please wait</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>Pause visual data</source>
        <translation>Pause visual data</translation>
    </message>
    <message>
        <source>Continue visual data</source>
        <translation>Continue visual data</translation>
    </message>
    <message>
        <source>Export data</source>
        <translation>Export data</translation>
    </message>
    <message>
        <source>Select visible channels</source>
        <translation>Select visible channels</translation>
    </message>
    <message>
        <source>Make all channels visible</source>
        <translation>Make all channels visible</translation>
    </message>
    <message>
        <source>Toggle channel visibility</source>
        <translation>Toggle channel visibility</translation>
    </message>
    <message>
        <source>Select exclusive</source>
        <translation>Select exclusive</translation>
    </message>
    <message>
        <source>Filters</source>
        <translation>Filters</translation>
    </message>
    <message>
        <source>ms</source>
        <translation>ms</translation>
    </message>
    <message>
        <source>Horizontal scale</source>
        <translation>Horizontal scale</translation>
    </message>
    <message>
        <source>Vertical scale</source>
        <translation>Vertical scale</translation>
    </message>
    <message>
        <source>Annotations</source>
        <translation>Annotations</translation>
    </message>
    <message>
        <source>View</source>
        <translation>View</translation>
    </message>
    <message>
        <source>Scale</source>
        <translation>Scale</translation>
    </message>
    <message>
        <source>Available during record only</source>
        <translation>Available during record only</translation>
    </message>
    <message>
        <source>Horizontal range</source>
        <translation>Horizontal range</translation>
    </message>
    <message>
        <source>Auto scale</source>
        <translation>Auto scale</translation>
    </message>
    <message>
        <source>Squared spectrum</source>
        <translation>Squared spectrum</translation>
    </message>
    <message>
        <source>Window</source>
        <translation>Window</translation>
    </message>
    <message>
        <source>Overlap</source>
        <translation>Overlap</translation>
    </message>
    <message>
        <source>Hamming window</source>
        <translation>Hamming window</translation>
    </message>
    <message>
        <source>Pause visual spectrum</source>
        <translation>Pause visual spectrum</translation>
    </message>
    <message>
        <source>Continue visual spectrum</source>
        <translation>Continue visual spectrum</translation>
    </message>
    <message>
        <source>Calculation</source>
        <translation>Calculation</translation>
    </message>
    <message>
        <source>Spectrum</source>
        <translation>Spectrum</translation>
    </message>
    <message>
        <source>Frequency</source>
        <translation>Frequency</translation>
    </message>
    <message>
        <source>Window size</source>
        <translation>Window size</translation>
    </message>
    <message>
        <source>Hanning window</source>
        <translation>Hanning window</translation>
    </message>
    <message>
        <source>Save spectrum</source>
        <translation>Save spectrum</translation>
    </message>
    <message>
        <source>The spectrum could not be saved to the file</source>
        <translation>The spectrum could not be saved to the file</translation>
    </message>
    <message>
        <source>alpha</source>
        <translation>alpha</translation>
    </message>
    <message>
        <source>beta</source>
        <translation>beta</translation>
    </message>
    <message>
        <source>gamma</source>
        <translation>gamma</translation>
    </message>
    <message>
        <source>delta</source>
        <translation>delta</translation>
    </message>
    <message>
        <source>theta</source>
        <translation>theta</translation>
    </message>
    <message>
        <source>Impedance</source>
        <translation>Impedance</translation>
    </message>
    <message>
        <source>Start/stop impedance measurement</source>
        <translation>Start/stop impedance measurement</translation>
    </message>
    <message>
        <source>Rhythms</source>
        <translation>Rhythms</translation>
    </message>
    <message>
        <source>smr</source>
        <translation>SMR</translation>
    </message>
    <message>
        <source>attention</source>
        <translation>Attention</translation>
    </message>
    <message>
        <source>Custom math</source>
        <translation>Custom math</translation>
    </message>
    <message>
        <source>Battery</source>
        <translation>Battery</translation>
    </message>
    <message>
        <source>Filter...</source>
        <translation>Filter...</translation>
    </message>
    <message>
        <source>Filter found devices by name</source>
        <translation>Filter found devices by name</translation>
    </message>
    <message>
        <source>Generator settings</source>
        <translation>Generator settings</translation>
    </message>
</context>
<context>
    <name>BasePropertyView</name>
    <message>
        <source>Set default to</source>
        <translation>Set default to</translation>
    </message>
</context>
<context>
    <name>SpecialPropertyView</name>
    <message>
        <source>Open</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>Любой файл</source>
        <translation>Any file</translation>
    </message>
</context>
<context>
    <name>NewVersionButton</name>
    <message>
        <source>Click to download the version</source>
        <translation>Click to download the version</translation>
    </message>
</context>
<context>
    <name>KorvantisLanguage</name>
    <message>
        <source>en_US</source>
        <translation>English</translation>
    </message>
    <message>
        <source>ru_RU</source>
        <translation>Русский</translation>
    </message>
</context>
<context>
    <name>GetUserRecords</name>
    <message>
        <source>Returns user's records</source>
        <translation>Returns user's records</translation>
    </message>
    <message>
        <source>Array of records files</source>
        <translation>Array of records files</translation>
    </message>
</context>
<context>
    <name>Records</name>
    <message>
        <source>Returns records</source>
        <translation>Returns records</translation>
    </message>
    <message>
        <source>Array of records files</source>
        <translation>Array of records files</translation>
    </message>
</context>
<context>
    <name>StartRecord</name>
    <message>
        <source>Starts data recording</source>
        <translation>Starts data recording</translation>
    </message>
    <message>
        <source>Filepath of the main .edf file</source>
        <translation>Filepath of the main .edf file</translation>
    </message>
</context>
<context>
    <name>StopRecord</name>
    <message>
        <source>An array of recorded files [{'type': 'edf', 'data': 'BINARY_IN_BASE64'}]</source>
        <translation>An array of recorded files [{'type': 'edf', 'data': 'BINARY_IN_BASE64'}]</translation>
    </message>
    <message>
        <source>File basename</source>
        <translation>File basename</translation>
    </message>
</context>
<context>
    <name>Version</name>
    <message>
        <source>Returns version of KorvantisPro software</source>
        <translation>Returns version of KorvantisPro software</translation>
    </message>
    <message>
        <source>Application version</source>
        <translation>Application version</translation>
    </message>
</context>
<context>
    <name>ControlOptions</name>
    <message>
        <source>Provides information about all proportional and discrete controls available. These values can be fetched by the 'bci' command</source>
        <translation>Provides information about all proportional and discrete controls available. These values can be fetched by the 'bci' command</translation>
    </message>
</context>
<context>
    <name>Close</name>
    <message>
        <source>Closes the applcation</source>
        <translation>Closes the applcation</translation>
    </message>
</context>
<context>
    <name>AddLogItem</name>
    <message>
        <source>Log the text</source>
        <translation>Log the text</translation>
    </message>
    <message>
        <source>Message to log</source>
        <translation>Message to log</translation>
    </message>
    <message>
        <source>[Optional] Type of message</source>
        <translation>[Optional] Type of message</translation>
    </message>
</context>
<context>
    <name>ScreenInfo</name>
    <message>
        <source>Array of screens infos</source>
        <translation>Array of screens infos</translation>
    </message>
</context>
<context>
    <name>GetAllSettings</name>
    <message>
        <source>Get all the settings</source>
        <translation>Get all the settings</translation>
    </message>
    <message>
        <source>Application settings</source>
        <translation>Application settings</translation>
    </message>
    <message>
        <source>Virtual device settings</source>
        <translation>Virtual device settings</translation>
    </message>
</context>
<context>
    <name>GetSettings</name>
    <message>
        <source>Returns settings for a key</source>
        <translation>Returns settings for a key</translation>
    </message>
    <message>
        <source>Key for the value</source>
        <translation>Key for the value</translation>
    </message>
    <message>
        <source>Requested value</source>
        <translation>Requested value</translation>
    </message>
</context>
<context>
    <name>SetSettings</name>
    <message>
        <source>Sets the setting value by key</source>
        <translation>Sets the setting value by key</translation>
    </message>
    <message>
        <source>Key for the value</source>
        <translation>Key for the value</translation>
    </message>
    <message>
        <source>New value</source>
        <translation>New value</translation>
    </message>
    <message>
        <source>Provide 'key' and 'value'</source>
        <translation>Provide 'key' and 'value'</translation>
    </message>
    <message>
        <source>This setting cannot be changed through the API</source>
        <translation>This setting cannot be changed through the API</translation>
    </message>
    <message>
        <source>The EDF player's file must lie inside the data folder when it is set through the API</source>
        <translation>The EDF player's file must lie inside the data folder when it is set through the API</translation>
    </message>
</context>
<context>
    <name>APIReferenceBuilder</name>
    <message>
        <source>Arguments</source>
        <translation>Arguments</translation>
    </message>
    <message>
        <source>Returns</source>
        <translation>Returns</translation>
    </message>
    <message>
        <source>Usage</source>
        <translation>Usage</translation>
    </message>
    <message>
        <source>or</source>
        <translation>or</translation>
    </message>
</context>
<context>
    <name>IntroCategory</name>
    <message>
        <source>Intro</source>
        <translation>Intro</translation>
    </message>
    <message>
        <source>KorvantisPro software works as a server and is available for HTTP requests and WebSockets connection.&lt;br/&gt;&lt;br/&gt;This page provides live data requests - press &lt;run&gt;Run&lt;/run&gt; near each command.</source>
        <translation>KorvantisPro software works as a server and is available for HTTP requests and WebSockets connection.&lt;br/&gt;&lt;br/&gt;This page provides live data requests - press &lt;run&gt;Run&lt;/run&gt; near each command.</translation>
    </message>
    <message>
        <source>interaction parts are marked with</source>
        <translation>interaction parts are marked with</translation>
    </message>
    <message>
        <source>blue outlines</source>
        <translation>blue outlines</translation>
    </message>
    <message>
        <source>KorvantisPro is available across you local network.</source>
        <translation>KorvantisPro is available across you local network.</translation>
    </message>
    <message>
        <source>(The advanced setting ApiListenOnAllInterfaces is on: every computer that can reach this one can use it.)</source>
        <translation>(The advanced setting ApiListenOnAllInterfaces is on: every computer that can reach this one can use it.)</translation>
    </message>
    <message>
        <source>KorvantisPro answers programs on this computer only: it listens on 127.0.0.1. The advanced setting ApiListenOnAllInterfaces opens it to your local network at the next start.</source>
        <translation>KorvantisPro answers programs on this computer only: it listens on 127.0.0.1. The advanced setting ApiListenOnAllInterfaces opens it to your local network at the next start.</translation>
    </message>
    <message>
        <source>HTTP server is available at</source>
        <translation>HTTP server is available at</translation>
    </message>
    <message>
        <source>green outlines</source>
        <translation>green outlines</translation>
    </message>
    <message>
        <source>WebSocket server is available on port</source>
        <translation>WebSocket server is available on port</translation>
    </message>
    <message>
        <source>The server works in two modes:</source>
        <translation>The server works in two modes:</translation>
    </message>
    <message>
        <source>which</source>
        <translation>which</translation>
    </message>
    <message>
        <source>corresponds</source>
        <translation>corresponds</translation>
    </message>
    <message>
        <source>to HTTP commands</source>
        <translation>to HTTP commands</translation>
    </message>
    <message>
        <source>All commands are case insensitive (e.g. "RAWDATA", "rawData", "RawData").</source>
        <translation>All commands are case insensitive (e.g. "RAWDATA", "rawData", "RawData").</translation>
    </message>
    <message>
        <source>KorvantisPro server's output will be in JSON format, which will always have &lt;inlinecode&gt;"result"&lt;/inlinecode&gt; and &lt;inlinecode&gt;"time"&lt;/inlinecode&gt;, where &lt;inlinecode&gt;"result"&lt;/inlinecode&gt; will be &lt;inlinecode&gt;true&lt;/inlinecode&gt; if the command was performed successfully.&lt;br/&gt;</source>
        <translation>KorvantisPro server's output will be in JSON format, which will always have &lt;inlinecode&gt;"result"&lt;/inlinecode&gt; and &lt;inlinecode&gt;"time"&lt;/inlinecode&gt;, where &lt;inlinecode&gt;"result"&lt;/inlinecode&gt; will be &lt;inlinecode&gt;true&lt;/inlinecode&gt; if the command was performed successfully.&lt;br/&gt;</translation>
    </message>
</context>
<context>
    <name>DeviceCategory</name>
    <message>
        <source>Device</source>
        <translation>Device</translation>
    </message>
    <message>
        <source>Data frequency depends on the number of selected channels. For devices with higher amount of supported channels it is possible to select less channels for greater data frequency.</source>
        <translation>Data frequency depends on the number of selected channels. For devices with higher amount of supported channels it is possible to select less channels for greater data frequency.</translation>
    </message>
    <message>
        <source>Channels</source>
        <translation>Channels</translation>
    </message>
    <message>
        <source>Frequency</source>
        <translation>Frequency</translation>
    </message>
    <message>
        <source>Names</source>
        <translation>Names</translation>
    </message>
    <message>
        <source>channels</source>
        <translation>channels</translation>
    </message>
    <message>
        <source>channel</source>
        <translation>channel</translation>
    </message>
</context>
<context>
    <name>DataCategory</name>
    <message>
        <source>Storage time and 'Data grab mode'</source>
        <translation>Storage time and 'Data grab mode'</translation>
    </message>
    <message>
        <source>All data comes channel-wise. To get channel names use the %1 command.</source>
        <translation>All data comes channel-wise. To get channel names use the %1 command.</translation>
    </message>
    <message>
        <source>Data samples are stored for 'StorageTime' seconds, 10 seconds by default.'Grab...' commands get data and clear the queue, so the next time it is called - it returns only newly added samples.Some commands (e.g. %1 and %2) require enabled 'Data Grab Mode' in which the software stores data for several seconds. By default this feature is off for memory/processor optimisations.</source>
        <translation>Data samples are stored for 'StorageTime' seconds, 10 seconds by default.'Grab...' commands get data and clear the queue, so the next time it is called - it returns only newly added samples.Some commands (e.g. %1 and %2) require enabled 'Data Grab Mode' in which the software stores data for several seconds. By default this feature is off for memory/processor optimisations.</translation>
    </message>
    <message>
        <source>Filters</source>
        <translation>Filters</translation>
    </message>
    <message>
        <source>Data samples</source>
        <translation>Data samples</translation>
    </message>
    <message>
        <source>Spectrum</source>
        <translation>Spectrum</translation>
    </message>
    <message>
        <source>Rhythms</source>
        <translation>Rhythms</translation>
    </message>
    <message>
        <source>Recording</source>
        <translation>Recording</translation>
    </message>
    <message>
        <source>Spectrum is calculated via FFT of the filtered data. The dimension is in uV</source>
        <translation>Spectrum is calculated via FFT of the filtered data. The dimension is in uV</translation>
    </message>
    <message>
        <source>By default the software calculated standard rhythms (alpha, beta, delta, gamma, theta) and outputs their respective percentage (of overall spectrum) values.</source>
        <translation>By default the software calculated standard rhythms (alpha, beta, delta, gamma, theta) and outputs their respective percentage (of overall spectrum) values.</translation>
    </message>
    <message>
        <source>The software starts recording filtered data to EDF and other data (rhythms, meditation/concentration) to KVD file (stands for "KorvantisData", really just a "CSV")</source>
        <translation>The software starts recording filtered data to EDF and other data (rhythms, meditation/concentration) to KVD file (stands for "KorvantisData", really just a "CSV")</translation>
    </message>
    <message>
        <source>Original data from the device is processing by several filters:</source>
        <translation>Original data from the device is processing by several filters:</translation>
    </message>
    <message>
        <source>Low-pass filter (LPF) - minifies occurence of signals &lt;strong&gt;below&lt;/strong&gt; it's value in Hz. Default is 40 Hz.</source>
        <translation>Low-pass filter (LPF) - minifies occurence of signals &lt;strong&gt;below&lt;/strong&gt; it's value in Hz. Default is 40 Hz.</translation>
    </message>
    <message>
        <source>Hi-pass filter (HPF) - minifies occurence of signals &lt;strong&gt;over&lt;/strong&gt; it's value in Hz. Default is 2 Hz.</source>
        <translation>Hi-pass filter (HPF) - minifies occurence of signals &lt;strong&gt;over&lt;/strong&gt; it's value in Hz. Default is 2 Hz.</translation>
    </message>
    <message>
        <source>Band stop filter (BSF) - &lt;strong&gt;strictly&lt;/strong&gt; minifies signals &lt;strong&gt;equal&lt;/strong&gt; to it's value in Hz. Default is 50 Hz.</source>
        <translation>Band stop filter (BSF) - &lt;strong&gt;strictly&lt;/strong&gt; minifies signals &lt;strong&gt;equal&lt;/strong&gt; to it's value in Hz. Default is 50 Hz.</translation>
    </message>
    <message>
        <source>If a filter value is "0" - it is turned off.</source>
        <translation>If a filter value is "0" - it is turned off.</translation>
    </message>
</context>
<context>
    <name>BCICategory</name>
    <message>
        <source>BCI: meditation, concentration, mental&amp;nbsp;states</source>
        <translation>BCI: meditation, concentration, mental&amp;nbsp;states</translation>
    </message>
    <message>
        <source>Standard BCI modes in KorvantisPro are:</source>
        <translation>Standard BCI modes in KorvantisPro are:</translation>
    </message>
    <message>
        <source>Meditation</source>
        <translation>Meditation</translation>
    </message>
    <message>
        <source>Concentration</source>
        <translation>Concentration</translation>
    </message>
    <message>
        <source>Mental states</source>
        <translation>Mental states</translation>
    </message>
    <message>
        <source>Shorthand</source>
        <translation>Shorthand</translation>
    </message>
    <message>
        <source>Percentage of how much the user is relaxed, meditated (high alpha)</source>
        <translation>Percentage of how much the user is relaxed, meditated (high alpha)</translation>
    </message>
    <message>
        <source>Percentage of how much the user is focused</source>
        <translation>Percentage of how much the user is focused</translation>
    </message>
    <message>
        <source>Discrete brain state recognition (states are recorded for every user and every session separately)</source>
        <translation>Discrete brain state recognition (states are recorded for every user and every session separately)</translation>
    </message>
</context>
<context>
    <name>MiscellaneousCategory</name>
    <message>
        <source>Miscellaneous</source>
        <translation>Miscellaneous</translation>
    </message>
</context>
<context>
    <name>AddEDFAnnotation</name>
    <message>
        <source>Adding annotation to EDF</source>
        <translation>Adding annotation to EDF</translation>
    </message>
    <message>
        <source>Text for annotation</source>
        <translation>Text for annotation</translation>
    </message>
    <message>
        <source>Position in msecs</source>
        <translation>Position in msecs</translation>
    </message>
    <message>
        <source>Duration in msecs</source>
        <translation>Duration in msecs</translation>
    </message>
</context>
<context>
    <name>BCI</name>
    <message>
        <source>Get all available control values, by default the 'meditation' and 'concentration' values</source>
        <translation>Get all available control values, by default the 'meditation' and 'concentration' values</translation>
    </message>
    <message>
        <source>Percent of 'meditation'</source>
        <translation>Percent of 'meditation'</translation>
    </message>
</context>
<context>
    <name>BaseSetFilterCommand</name>
    <message>
        <source>Floating point value of filter (0..100 Hz)</source>
        <translation>Floating point value of filter (0..100 Hz)</translation>
    </message>
</context>
<context>
    <name>Concentration</name>
    <message>
        <source>Get current 'concentration' percentage  ('-1' if the device is unavailable)</source>
        <translation>Get current 'concentration' percentage  ('-1' if the device is unavailable)</translation>
    </message>
    <message>
        <source>Percent of 'concentration'</source>
        <translation>Percent of 'concentration'</translation>
    </message>
</context>
<context>
    <name>ConcentrationHistory</name>
    <message>
        <source>Get timestamped list of 'concentration' percentages  (if the device is on and metering started and 'DataGrabMode' is enabled)</source>
        <translation>Get timestamped list of 'concentration' percentages  (if the device is on and metering started and 'DataGrabMode' is enabled)</translation>
    </message>
</context>
<context>
    <name>CurrentDeviceInfo</name>
    <message>
        <source>Information about current device, e.g. current sampling rate (frequency), channel names and signal quality</source>
        <translation>Information about current device, e.g. current sampling rate (frequency), channel names and signal quality</translation>
    </message>
    <message>
        <source>is the application currently searching for devices</source>
        <translation>is the application currently searching for devices</translation>
    </message>
    <message>
        <source>number of channels</source>
        <translation>number of channels</translation>
    </message>
    <message>
        <source>current device frequency</source>
        <translation>current device frequency</translation>
    </message>
    <message>
        <source>list of channels names</source>
        <translation>list of channels names</translation>
    </message>
    <message>
        <source>per channel quality array in percents, where &lt;20 - bad signal, &lt;90 - average quality, &gt;90 - good (acceptable) signal</source>
        <translation>per channel quality array in percents, where &lt;20 - bad signal, &lt;90 - average quality, &gt;90 - good (acceptable) signal</translation>
    </message>
    <message>
        <source>low-pass filter (LPF) value (Hz)</source>
        <translation>low-pass filter (LPF) value (Hz)</translation>
    </message>
    <message>
        <source>high-pass filter (HPF) value (Hz)</source>
        <translation>high-pass filter (HPF) value (Hz)</translation>
    </message>
    <message>
        <source>band-stop filter (BSF) value</source>
        <translation>band-stop filter (BSF) value</translation>
    </message>
    <message>
        <source>secondary BSF value (Hz)</source>
        <translation>secondary BSF value (Hz)</translation>
    </message>
    <message>
        <source>shows if recording is in progress</source>
        <translation>shows if recording is in progress</translation>
    </message>
    <message>
        <source>duration of the current record</source>
        <translation>duration of the current record</translation>
    </message>
    <message>
        <source>device information</source>
        <translation>device information</translation>
    </message>
</context>
<context>
    <name>DeviceCount</name>
    <message>
        <source>Returns the amount of found devices during search</source>
        <translation>Returns the amount of found devices during search</translation>
    </message>
    <message>
        <source>number of devices</source>
        <translation>number of devices</translation>
    </message>
</context>
<context>
    <name>DisableDataGrabMode</name>
    <message>
        <source>Disables grab mode</source>
        <translation>Disables grab mode</translation>
    </message>
</context>
<context>
    <name>EnableDataGrabMode</name>
    <message>
        <source>Enables grab mode</source>
        <translation>Enables grab mode</translation>
    </message>
</context>
<context>
    <name>FilteredData</name>
    <message>
        <source>Get channel-wise filtered samples (not more than 'StorageTime' ago) (if the device is on)</source>
        <translation>Get channel-wise filtered samples (not more than 'StorageTime' ago) (if the device is on)</translation>
    </message>
</context>
<context>
    <name>GetDataStorageTime</name>
    <message>
        <source>Current storage time (seconds) for data (including the data for 'DataGrabMode')</source>
        <translation>Current storage time (seconds) for data (including the data for 'DataGrabMode')</translation>
    </message>
</context>
<context>
    <name>GetDeviceInfo</name>
    <message>
        <source>Get device information about a single device</source>
        <translation>Get device information about a single device</translation>
    </message>
    <message>
        <source>Serial number of Korvantis device (or any part of its name)</source>
        <translation>Serial number of Korvantis device (or any part of its name)</translation>
    </message>
    <message>
        <source>Index of Korvantis device (from 'listDevices' command)</source>
        <translation>Index of Korvantis device (from 'listDevices' command)</translation>
    </message>
    <message>
        <source>device information</source>
        <translation>device information</translation>
    </message>
</context>
<context>
    <name>GetFavoriteDeviceName</name>
    <message>
        <source>Returns favorite device name</source>
        <translation>Returns favorite device name</translation>
    </message>
    <message>
        <source>favorite device name</source>
        <translation>favorite device name</translation>
    </message>
</context>
<context>
    <name>GetFilters</name>
    <message>
        <source>Returns filters values</source>
        <translation>Returns filters values</translation>
    </message>
    <message>
        <source>filter's LPF</source>
        <translation>filter's LPF</translation>
    </message>
    <message>
        <source>filter's HPF</source>
        <translation>filter's HPF</translation>
    </message>
    <message>
        <source>filter's BSF</source>
        <translation>filter's BSF</translation>
    </message>
    <message>
        <source>filter's BSF2</source>
        <translation>filter's BSF2</translation>
    </message>
</context>
<context>
    <name>GetSpectrum</name>
    <message>
        <source>Returns spectrum history not older than 'StorageTime' seconds.</source>
        <translation>Returns spectrum history not older than 'StorageTime' seconds.</translation>
    </message>
    <message>
        <source>Array of { t: timestamp, d: data } of channel-wise spectrum in uV</source>
        <translation>Array of { t: timestamp, d: data } of channel-wise spectrum in uV</translation>
    </message>
</context>
<context>
    <name>GrabFilteredData</name>
    <message>
        <source>Grab (clear queue) channel-wise filtered samples (not more than 'StorageTime' ago) (if the device is on and 'DataGrabMode' is enabled)</source>
        <translation>Grab (clear queue) channel-wise filtered samples (not more than 'StorageTime' ago) (if the device is on and 'DataGrabMode' is enabled)</translation>
    </message>
</context>
<context>
    <name>GrabRawData</name>
    <message>
        <source>Grab (clear queue) channel-wise unfiltered device samples (not more than 'StorageTime' ago) (if the device is on and 'DataGrabMode' is enabled)</source>
        <translation>Grab (clear queue) channel-wise unfiltered device samples (not more than 'StorageTime' ago) (if the device is on and 'DataGrabMode' is enabled)</translation>
    </message>
</context>
<context>
    <name>GrabSpectrum</name>
    <message>
        <source>Returns spectrum history and clears the buffer. The buffer contains data not older than 'StorageTime' seconds.</source>
        <translation>Returns spectrum history and clears the buffer. The buffer contains data not older than 'StorageTime' seconds.</translation>
    </message>
    <message>
        <source>Array of { t: timestamp, d: data } of channel-wise spectrum in uV</source>
        <translation>Array of { t: timestamp, d: data } of channel-wise spectrum in uV</translation>
    </message>
</context>
<context>
    <name>LastSpectrum</name>
    <message>
        <source>Returns last calculated spectrum in uV</source>
        <translation>Returns last calculated spectrum in uV</translation>
    </message>
    <message>
        <source>Channel-wise data of spectrum in uV</source>
        <translation>Channel-wise data of spectrum in uV</translation>
    </message>
</context>
<context>
    <name>ListDevices</name>
    <message>
        <source>Get a list of available devices.</source>
        <translation>Get a list of available devices.</translation>
    </message>
    <message>
        <source>list of available devices</source>
        <translation>list of available devices</translation>
    </message>
</context>
<context>
    <name>MakeFavorite</name>
    <message>
        <source>Makes selected device favorite</source>
        <translation>Makes selected device favorite</translation>
    </message>
    <message>
        <source>name of the device you want to make favorite</source>
        <translation>name of the device you want to make favorite</translation>
    </message>
</context>
<context>
    <name>Meditation</name>
    <message>
        <source>Get current 'meditation' percentage ('-1' if the device is unavailable)</source>
        <translation>Get current 'meditation' percentage ('-1' if the device is unavailable)</translation>
    </message>
    <message>
        <source>Percent of 'meditation'</source>
        <translation>Percent of 'meditation'</translation>
    </message>
</context>
<context>
    <name>MeditationHistory</name>
    <message>
        <source>Get timestamped list of 'meditation' percentages  (if the device is on and metering started and 'DataGrabMode' is enabled)</source>
        <translation>Get timestamped list of 'meditation' percentages  (if the device is on and metering started and 'DataGrabMode' is enabled)</translation>
    </message>
</context>
<context>
    <name>RawData</name>
    <message>
        <source>Get channel-wise unfiltered device samples (not more than 'StorageTime' ago) (if the device is on)</source>
        <translation>Get channel-wise unfiltered device samples (not more than 'StorageTime' ago) (if the device is on)</translation>
    </message>
</context>
<context>
    <name>Rhythms</name>
    <message>
        <source>Get last 'alpha', 'beta', 'delta', 'gamma', 'theta' and 't' for timestamp for every device channel (if the device is on and metering started)</source>
        <translation>Get last 'alpha', 'beta', 'delta', 'gamma', 'theta' and 't' for timestamp for every device channel (if the device is on and metering started)</translation>
    </message>
    <message>
        <source>alpha rhythm</source>
        <translation>alpha rhythm</translation>
    </message>
    <message>
        <source>beta rhythm</source>
        <translation>beta rhythm</translation>
    </message>
    <message>
        <source>theta rhythm</source>
        <translation>theta rhythm</translation>
    </message>
    <message>
        <source>delta rhythm</source>
        <translation>delta rhythm</translation>
    </message>
    <message>
        <source>gamma rhythm</source>
        <translation>gamma rhythm</translation>
    </message>
    <message>
        <source>timestamp</source>
        <translation>timestamp</translation>
    </message>
</context>
<context>
    <name>RhythmsHistory</name>
    <message>
        <source>Get timestamped list of 'alpha', 'beta', 'delta', 'gamma', 'theta' and 't' for timestamp for every device channel (if the device is on and metering started and 'DataGrabMode' is enabled)</source>
        <translation>Get timestamped list of 'alpha', 'beta', 'delta', 'gamma', 'theta' and 't' for timestamp for every device channel (if the device is on and metering started and 'DataGrabMode' is enabled)</translation>
    </message>
</context>
<context>
    <name>SetBSF</name>
    <message>
        <source>Band-stop filter</source>
        <translation>Band-stop filter</translation>
    </message>
</context>
<context>
    <name>SetDataStorageTime</name>
    <message>
        <source>Sets storage time (seconds) for data (including the data for 'DataGrabMode')</source>
        <translation>Sets storage time (seconds) for data (including the data for 'DataGrabMode')</translation>
    </message>
    <message>
        <source>1-3600 seconds</source>
        <translation>1-3600 seconds</translation>
    </message>
</context>
<context>
    <name>SetFilters</name>
    <message>
        <source>Sets filter settings</source>
        <translation>Sets filter settings</translation>
    </message>
</context>
<context>
    <name>SetHPF</name>
    <message>
        <source>High-pass filter</source>
        <translation>High-pass filter</translation>
    </message>
</context>
<context>
    <name>SetLPF</name>
    <message>
        <source>Low-pass filter</source>
        <translation>Low-pass filter</translation>
    </message>
</context>
<context>
    <name>SetMontage</name>
    <message>
        <source>Array of channels names</source>
        <translation>Array of channels names</translation>
    </message>
</context>
<context>
    <name>SpectrumGrabCommand</name>
    <message>
        <source>Spectrum discrete step</source>
        <translation>Spectrum discrete step</translation>
    </message>
    <message>
        <source>Data window size</source>
        <translation>Data window size</translation>
    </message>
    <message>
        <source>Spectrum calculation step (time diff until next calculation)</source>
        <translation>Spectrum calculation step (time diff until next calculation)</translation>
    </message>
    <message>
        <source>Share of the data window, in percent, tapered by the window function</source>
        <translation>Share of the data window, in percent, tapered by the window function</translation>
    </message>
    <message>
        <source>Current device frequency</source>
        <translation>Current device frequency</translation>
    </message>
    <message>
        <source>Data grab mode should be enabled via 'EnableDataGrabMode'</source>
        <translation>Data grab mode should be enabled via 'EnableDataGrabMode'</translation>
    </message>
</context>
<context>
    <name>StartDevice</name>
    <message>
        <source>Starts device by serial number (use 'startDevice?sn=XXXX') or by index from 'listdevices' command (use 'startDevice?id=X')</source>
        <translation>Starts device by serial number (use 'startDevice?sn=XXXX') or by index from 'listdevices' command (use 'startDevice?id=X')</translation>
    </message>
    <message>
        <source>Serial number of Korvantis device (or any part of its name)</source>
        <translation>Serial number of Korvantis device (or any part of its name)</translation>
    </message>
    <message>
        <source>Index of Korvantis device (from 'listDevices' command)</source>
        <translation>Index of Korvantis device (from 'listDevices' command)</translation>
    </message>
    <message>
        <source>[Optional] Number of channels (less channels - higher data frequency)</source>
        <translation>[Optional] Number of channels (less channels - higher data frequency)</translation>
    </message>
</context>
<context>
    <name>StartSearch</name>
    <message>
        <source>starts device searching procedure</source>
        <translation>starts device searching procedure</translation>
    </message>
</context>
<context>
    <name>StopSearch</name>
    <message>
        <source>Stops device searching procedure</source>
        <translation>Stops device searching procedure</translation>
    </message>
</context>
<context>
    <name>Portal</name>
    <message>
        <source>Cannot open file for reading:</source>
        <translation>Cannot open file for reading:</translation>
    </message>
    <message>
        <source>Channel amount doesn't match other files:</source>
        <translation>Channel amount doesn't match other files:</translation>
    </message>
    <message>
        <source>Duration should be at least 10 seconds:</source>
        <translation>Duration should be at least 10 seconds:</translation>
    </message>
    <message>
        <source>Sampling rate should be the same as in current device:</source>
        <translation>Sampling rate should be the same as in current device:</translation>
    </message>
    <message>
        <source>At least 2 states are required for recognition</source>
        <translation>At least 2 states are required for recognition</translation>
    </message>
    <message>
        <source>Press on a state circle to start recording</source>
        <translation>Press on a state circle to start recording</translation>
    </message>
    <message>
        <source>Cannot create training file sequence</source>
        <translation>Cannot create training file sequence</translation>
    </message>
    <message>
        <source>Cannot write the state recording:</source>
        <translation>Cannot write the state recording:</translation>
    </message>
    <message>
        <source>Cannot erase the state recording:</source>
        <translation>Cannot erase the state recording:</translation>
    </message>
    <message>
        <source>The state recording was stopped before it was complete:</source>
        <translation>The state recording was stopped before it was complete:</translation>
    </message>
    <message>
        <source>state %1 holds a stretch without any signal on channel %2; check that the device sends data and record that state again with the headset on</source>
        <translation>state %1 holds a stretch without any signal on channel %2; check that the device sends data and record that state again with the headset on</translation>
    </message>
    <message>
        <source>the recorded channels are identical or too alike to tell the states apart; record again with the headset on</source>
        <translation>the recorded channels are identical or too alike to tell the states apart; record again with the headset on</translation>
    </message>
    <message>
        <source>the recordings are too short to learn from; record the states again</source>
        <translation>the recordings are too short to learn from; record the states again</translation>
    </message>
    <message>
        <source>channel %1 shows no difference between the states; check its electrode and record the states again</source>
        <translation>channel %1 shows no difference between the states; check its electrode and record the states again</translation>
    </message>
    <message>
        <source>the recordings show no difference between the states; record them again</source>
        <translation>the recordings show no difference between the states; record them again</translation>
    </message>
    <message>
        <source>state %1: %2 %</source>
        <translation>state %1: %2 %</translation>
    </message>
    <message>
        <source>the states are too alike to tell apart (recognised in their own recordings: %1); record them again, each one held steady and unlike the others</source>
        <translation>the states are too alike to tell apart (recognised in their own recordings: %1); record them again, each one held steady and unlike the others</translation>
    </message>
    <message>
        <source>the classifier cannot be computed from these recordings; record the states again</source>
        <translation>the classifier cannot be computed from these recordings; record the states again</translation>
    </message>
    <message>
        <source>Training failed (code %1): %2</source>
        <translation>Training failed (code %1): %2</translation>
    </message>
    <message>
        <source>s</source>
        <translation>s</translation>
    </message>
    <message>
        <source>Hz</source>
        <translation>Hz</translation>
    </message>
</context>
<context>
    <name>DataFiltersWidget</name>
    <message>
        <source>Apply</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>Apply filters</source>
        <translation>Apply filters</translation>
    </message>
</context>
<context>
    <name>GaugeViewer</name>
    <message>
        <source>Медитация</source>
        <translation>Meditation</translation>
    </message>
    <message>
        <source>Концентрация</source>
        <translation>Concentration</translation>
    </message>
</context>
<context>
    <name>CustomRhythmsWidget</name>
    <message>
        <source>Пример заполнения</source>
        <translation>Example</translation>
    </message>
    <message>
        <source>Произвольные алгоритмы</source>
        <translation>Custom algorithms</translation>
    </message>
    <message>
        <source>Switched off: %1</source>
        <translation>Switched off: %1</translation>
    </message>
</context>
<context>
    <name>FormulaStop</name>
    <message>
        <source>stopped after %1 ms (all formulas together may take %2 ms per step)</source>
        <translation>stopped after %1 ms (all formulas together may take %2 ms per step)</translation>
    </message>
    <message>
        <source>out of memory (the program's memory grew by more than %1 MiB)</source>
        <translation>out of memory (the program's memory grew by more than %1 MiB)</translation>
    </message>
    <message>
        <source>the script engine could not be prepared (%1)</source>
        <translation>the script engine could not be prepared (%1)</translation>
    </message>
    <message>
        <source>script error: %1</source>
        <translation>script error: %1</translation>
    </message>
</context>
<context>
    <name>KorvantisDeviceButton</name>
    <message>
        <source>Подключение через</source>
        <translation>Connection in</translation>
    </message>
    <message>
        <source>c</source>
        <translation>s</translation>
    </message>
    <message>
        <source>Нажмите, чтобы прервать.</source>
        <translation>Press to abort</translation>
    </message>
    <message>
        <source>Отметить устройство как "любимое"</source>
        <translation>Mark device as "favorite"</translation>
    </message>
    <message>
        <source>Любимые устройства автоматически запускаются при старте программы</source>
        <translation>Favorite devices get automatically started when found</translation>
    </message>
</context>
<context>
    <name>MentalStateStatus</name>
    <message>
        <source>Mental state recognition status</source>
        <translation>Mental state recognition status</translation>
    </message>
    <message>
        <source>Current recongition mode state</source>
        <translation>Current recongition mode state</translation>
    </message>
    <message>
        <source>Is recognition on</source>
        <translation>Is recognition on</translation>
    </message>
    <message>
        <source>Is recorded data sufficient to begin training</source>
        <translation>Is recorded data sufficient to begin training</translation>
    </message>
    <message>
        <source>Amount of available states to be used</source>
        <translation>Amount of available states to be used</translation>
    </message>
    <message>
        <source>Current available mental state records</source>
        <translation>Current available mental state records</translation>
    </message>
    <message>
        <source>Last recognized state</source>
        <translation>Last recognized state</translation>
    </message>
    <message>
        <source>[Optional] A list of pretraining and training errors</source>
        <translation>[Optional] A list of pretraining and training errors</translation>
    </message>
</context>
<context>
    <name>RecordMentalState</name>
    <message>
        <source>Starts recording a mental state file (10 seconds by default). Stops recognition if need be.</source>
        <translation>Starts recording a mental state file (10 seconds by default). Stops recognition if need be.</translation>
    </message>
    <message>
        <source>Erases the recorded file of a mental state</source>
        <translation>Erases the recorded file of a mental state</translation>
    </message>
    <message>
        <source>Index of state</source>
        <translation>Index of state</translation>
    </message>
</context>
<context>
    <name>GetMentalStateFile</name>
    <message>
        <source>Returns a mental state file as is (HTTP only) or encoded in base64 (for WebSockets or if argument 'base64=true' is provided)</source>
        <translation>Returns a mental state file as is (HTTP only) or encoded in base64 (for WebSockets or if argument 'base64=true' is provided)</translation>
    </message>
    <message>
        <source>Index of state</source>
        <translation>Index of state</translation>
    </message>
    <message>
        <source>[Optional] Returns encoded in base64 format (HTTP and WebSockets), otherwise as a file (HTTP only)</source>
        <translation>[Optional] Returns encoded in base64 format (HTTP and WebSockets), otherwise as a file (HTTP only)</translation>
    </message>
</context>
<context>
    <name>StartMentalStateRecognition</name>
    <message>
        <source>Starts mental state recognition training process</source>
        <translation>Starts mental state recognition training process</translation>
    </message>
    <message>
        <source>Stops recognition</source>
        <translation>Stops recognition</translation>
    </message>
</context>
<context>
    <name>PageDevice</name>
    <message>
        <source>Signal quality</source>
        <translation>Signal quality</translation>
    </message>
    <message>
        <source>Signals</source>
        <translation>Signals</translation>
    </message>
    <message>
        <source>Spectrum</source>
        <translation>Spectrum</translation>
    </message>
    <message>
        <source>Rhythms</source>
        <translation>Rhythms</translation>
    </message>
    <message>
        <source>Meditation</source>
        <translation>Meditation</translation>
    </message>
    <message>
        <source>Concentration</source>
        <translation>Concentration</translation>
    </message>
    <message>
        <source>Mental states</source>
        <translation>Mental states</translation>
    </message>
    <message>
        <source>Open second data window</source>
        <translation>Open second data window</translation>
    </message>
    <message>
        <source>DeviceSearch</source>
        <translation>Device search</translation>
    </message>
    <message>
        <source>Custom</source>
        <translation>Custom algorithms</translation>
    </message>
</context>
<context>
    <name>DeviceSearchWidget</name>
    <message>
        <source>Stop device</source>
        <translation>Stop device</translation>
    </message>
    <message>
        <source>Searching for devices...</source>
        <translation>Searching for devices...</translation>
    </message>
    <message>
        <source>Start searching</source>
        <translation>Start searching</translation>
    </message>
    <message>
        <source>Устройства не найдены</source>
        <translation>Devices not found</translation>
    </message>
    <message>
        <source>Подключение к устройству</source>
        <translation>Device connection</translation>
    </message>
</context>
<context>
    <name>EEGRecordingWidget</name>
    <message>
        <source>Запись</source>
        <translation>Record</translation>
    </message>
    <message>
        <source>Нажмите для начала записи EDF и KVD файла</source>
        <translation>Press to start recording EDF file</translation>
    </message>
    <message>
        <source>Файлы сохраняются в папку</source>
        <translation>Files are save to</translation>
    </message>
    <message>
        <source>Приостановить запись</source>
        <translation>Pause recording</translation>
    </message>
    <message>
        <source>Продолжить запись</source>
        <translation>Continue recording</translation>
    </message>
    <message>
        <source>Нажмите, что остановить запись файла:</source>
        <translation>Press to stop file recording:</translation>
    </message>
</context>
<context>
    <name>MentalStateWidget</name>
    <message>
        <source>Распознавание</source>
        <translation>Recognition</translation>
    </message>
    <message>
        <source>Training classifier</source>
        <translation>Training classifier</translation>
    </message>
    <message>
        <source>Actions</source>
        <translation>Actions</translation>
    </message>
    <message>
        <source>Recording state</source>
        <translation>Recording state</translation>
    </message>
</context>
<context>
    <name>MentalStateActionType</name>
    <message>
        <source>Sound</source>
        <translation>Sound</translation>
    </message>
    <message>
        <source>CustomSound</source>
        <translation>Audio file</translation>
    </message>
    <message>
        <source>HTTPRequest</source>
        <translation>HTTP request</translation>
    </message>
    <message>
        <source>UDPPacket</source>
        <translation>UDP packet</translation>
    </message>
</context>
<context>
    <name>MentalStateSound</name>
    <message>
        <source>Notify1</source>
        <translation>Notification 1</translation>
    </message>
    <message>
        <source>Notify2</source>
        <translation>Notification 2</translation>
    </message>
    <message>
        <source>Notify3</source>
        <translation>Notification 3</translation>
    </message>
    <message>
        <source>Notify4</source>
        <translation>Notification 4</translation>
    </message>
    <message>
        <source>Notify5</source>
        <translation>Notification 5</translation>
    </message>
    <message>
        <source>Success</source>
        <translation>Success</translation>
    </message>
    <message>
        <source>Melodic</source>
        <translation>Melodic</translation>
    </message>
    <message>
        <source>Beep</source>
        <translation>Beep</translation>
    </message>
</context>
</TS>
