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
</TS>
