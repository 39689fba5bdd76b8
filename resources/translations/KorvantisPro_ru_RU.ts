<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>Generic</name>
    <message>
        <source>AdvancedSettings</source>
        <translation>Расширенные настройки</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Язык</translation>
    </message>
    <message>
        <source>1.Common</source>
        <translation>Общие</translation>
    </message>
    <message>
        <source>2.DataProcessing</source>
        <translation>Обработка данных</translation>
    </message>
    <message>
        <source>3.UI</source>
        <translation>Отображение</translation>
    </message>
    <message>
        <source>4.Meditation</source>
        <translation>Медитация</translation>
    </message>
    <message>
        <source>5.Concentration</source>
        <translation>Концентрация</translation>
    </message>
    <message>
        <source>6.VirtualDevices</source>
        <translation>Виртуальные устройства</translation>
    </message>
    <message>
        <source>Hz</source>
        <translation>Гц</translation>
    </message>
    <message>
        <source>High pass filter</source>
        <translation>Фильтр высоких частот - пропускает составляющие сигнала выше указанной частоты</translation>
    </message>
    <message>
        <source>Other</source>
        <translation>Другое</translation>
    </message>
</context>
<context>
    <name>BasePropertyView</name>
    <message>
        <source>Set default to</source>
        <translation>Установить по умолчанию</translation>
    </message>
</context>
<context>
    <name>SpecialPropertyView</name>
    <message>
        <source>Open</source>
        <translation>Открыть</translation>
    </message>
    <message>
        <source>Любой файл</source>
        <translation>Любой файл</translation>
    </message>
</context>
<context>
    <name>NewVersionButton</name>
    <message>
        <source>Click to download the version</source>
        <translation>Нажмите, чтобы скачать версию</translation>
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
