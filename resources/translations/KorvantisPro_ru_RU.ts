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
        <translation>Возвращает записи пользователя</translation>
    </message>
    <message>
        <source>Array of records files</source>
        <translation>Массив файлов записей</translation>
    </message>
</context>
<context>
    <name>Records</name>
    <message>
        <source>Returns records</source>
        <translation>Возвращает записи</translation>
    </message>
    <message>
        <source>Array of records files</source>
        <translation>Массив файлов записей</translation>
    </message>
</context>
<context>
    <name>StartRecord</name>
    <message>
        <source>Starts data recording</source>
        <translation>Начинает запись данных</translation>
    </message>
    <message>
        <source>Filepath of the main .edf file</source>
        <translation>Путь к основному файлу .edf</translation>
    </message>
</context>
<context>
    <name>StopRecord</name>
    <message>
        <source>An array of recorded files [{'type': 'edf', 'data': 'BINARY_IN_BASE64'}]</source>
        <translation>Массив записанных файлов [{'type': 'edf', 'data': 'BINARY_IN_BASE64'}]</translation>
    </message>
    <message>
        <source>File basename</source>
        <translation>Базовое имя файла</translation>
    </message>
</context>
</TS>
