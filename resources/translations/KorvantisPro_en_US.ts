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
    <message>
        <source>Other</source>
        <translation>Other</translation>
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
</TS>
