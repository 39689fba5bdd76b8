<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>Generic</name>
    <message>
        <source>TestOnlyText</source>
        <translation>Только тест</translation>
    </message>
</context>
</TS>
