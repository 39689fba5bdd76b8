<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>Generic</name>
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
        <source>Serial number of Korvantis device</source>
        <translation>Serial number of Korvantis device</translation>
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
        <source>Starts device by serial number (use 'startDevice?SN=XXXX') or by index from 'listdevices' command (use 'startDevice?index=X')</source>
        <translation>Starts device by serial number (use 'startDevice?SN=XXXX') or by index from 'listdevices' command (use 'startDevice?index=X')</translation>
    </message>
    <message>
        <source>Serial number of Korvantis device</source>
        <translation>Serial number of Korvantis device</translation>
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
</TS>
