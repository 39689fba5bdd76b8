<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>Generic</name>
    <message>
        <source>StartWithWindows</source>
        <translation>Запускать вместе с Windows</translation>
    </message>
    <message>
        <source>StartDeviceSearchOnStartup</source>
        <translation>Поиск устройств при запуске</translation>
    </message>
    <message>
        <source>HPF</source>
        <translation>ФВЧ</translation>
    </message>
    <message>
        <source>LPF</source>
        <translation>ФНЧ</translation>
    </message>
    <message>
        <source>BSF</source>
        <translation>ПФ</translation>
    </message>
    <message>
        <source>BSF2</source>
        <translation>ПФ2</translation>
    </message>
    <message>
        <source>HPFOrder</source>
        <translation>Порядок ФВЧ</translation>
    </message>
    <message>
        <source>LPFOrder</source>
        <translation>Порядок ФНЧ</translation>
    </message>
    <message>
        <source>FullScreen</source>
        <translation>Режим полного экрана</translation>
    </message>
    <message>
        <source>VisualYScale</source>
        <translation>Верт. масштаб сигнала</translation>
    </message>
    <message>
        <source>VisualXSeconds</source>
        <translation>Гор. масштаб сигнала</translation>
    </message>
    <message>
        <source>VisualYOfflineScaleMKVPerMM</source>
        <translation>Верт. масштаб сигнала (для EDF)</translation>
    </message>
    <message>
        <source>VisualXOfflineMMPerSecond</source>
        <translation>Гор. масштаб сигнала (для EDF)</translation>
    </message>
    <message>
        <source>VisualAntialiasing</source>
        <translation>Пиксельное сглаживание</translation>
    </message>
    <message>
        <source>VisualRawGraphicMode</source>
        <translation>Без графической апроксимации</translation>
    </message>
    <message>
        <source>CheckForNewVersion</source>
        <translation>Проверять наличие новой версии</translation>
    </message>
    <message>
        <source>ForcedVersionCheck</source>
        <translation>Принудительное предложение обновления</translation>
    </message>
    <message>
        <source>DeviceDebug</source>
        <translation>Включить отладочные устройства</translation>
    </message>
    <message>
        <source>RecordRawEDFAlongside</source>
        <translation>Доп. запись сырых данных</translation>
    </message>
    <message>
        <source>ServiceAppMode</source>
        <translation>Сервисный режим приложения</translation>
    </message>
    <message>
        <source>MeditationChannels</source>
        <translation>Каналы</translation>
    </message>
    <message>
        <source>ConcentrationChannels</source>
        <translation>Каналы</translation>
    </message>
    <message>
        <source>MeditationLowThreshold</source>
        <translation>Нижний порог</translation>
    </message>
    <message>
        <source>ConcentrationLowThreshold</source>
        <translation>Нижний порог</translation>
    </message>
    <message>
        <source>MeditationLowThresholdHistory</source>
        <translation>История нижнего порога</translation>
    </message>
    <message>
        <source>ConcentrationLowThresholdHistory</source>
        <translation>История нижнего порога</translation>
    </message>
    <message>
        <source>MeditationTopThreshold</source>
        <translation>Верхний порог</translation>
    </message>
    <message>
        <source>ConcentrationTopThreshold</source>
        <translation>Верхний порог</translation>
    </message>
    <message>
        <source>MeditationTopThresholdHistory</source>
        <translation>История верхнего порога</translation>
    </message>
    <message>
        <source>ConcentrationTopThresholdHistory</source>
        <translation>История верхнего порога</translation>
    </message>
    <message>
        <source>MeditationSmoothing</source>
        <translation>Сглаживание медитации</translation>
    </message>
    <message>
        <source>ConcentrationSmoothing</source>
        <translation>Сглаживание концентрации</translation>
    </message>
    <message>
        <source>MeditationLimitTo100</source>
        <translation>Ограничить до 100%</translation>
    </message>
    <message>
        <source>ConcentrationLimitTo100</source>
        <translation>Ограничить до 100%</translation>
    </message>
    <message>
        <source>SpectrumWindowSizeSeconds</source>
        <translation>Окно данных для подсчёта спектра</translation>
    </message>
    <message>
        <source>SpectrumWindowOverlapSeconds</source>
        <translation>Шаг данных для подсчёта спектра</translation>
    </message>
    <message>
        <source>SpectrumHammingWindowPercent</source>
        <translation>Окно Хэмминга при подсчёте спектра</translation>
    </message>
    <message>
        <source>CustomAlgorithms</source>
        <translation>Пользовательские алгоритмы</translation>
    </message>
    <message>
        <source>ApiListenOnAllInterfaces</source>
        <translation>Открыть API для сети (при следующем запуске)</translation>
    </message>
    <message>
        <source>RecordSpectrumsFile</source>
        <translation>Запись файла спектра</translation>
    </message>
    <message>
        <source>SignalType</source>
        <translation>Тип сигнала генератора</translation>
    </message>
    <message>
        <source>GeneratorSamplingRate</source>
        <translation>Частота дискретизации генератора</translation>
    </message>
    <message>
        <source>GeneratorBaseFrequency</source>
        <translation>Несущая частота генератора</translation>
    </message>
    <message>
        <source>GeneratorSecondFrequency</source>
        <translation>Вторичная частота генератора</translation>
    </message>
    <message>
        <source>GeneratorAmplitude</source>
        <translation>Амплитуда сигнала генератора</translation>
    </message>
    <message>
        <source>GeneratorFrequencyIncrement</source>
        <translation>Инкремент частоты генератора</translation>
    </message>
    <message>
        <source>GeneratorChannelNames</source>
        <translation>Названия каналов генератора</translation>
    </message>
    <message>
        <source>EDFPath</source>
        <translation>Файл виртуального EDF-устройства</translation>
    </message>
    <message>
        <source>s</source>
        <translation>с</translation>
    </message>
    <message>
        <source>uV</source>
        <translation>мкВ</translation>
    </message>
    <message>
        <source>mkV/mm</source>
        <translation>мкВ/мм</translation>
    </message>
    <message>
        <source>mm/s</source>
        <translation>мм/c</translation>
    </message>
    <message>
        <source>Low pass filter</source>
        <translation>Фильтр низких частот - пропускает составляющие сигнала ниже указанной частоты</translation>
    </message>
    <message>
        <source>Band stop filter</source>
        <translation>Полосный фильтр (режекторный) - подавляет выбранную частоту в сигнале</translation>
    </message>
    <message>
        <source>Secondary band stop filter</source>
        <translation>Второй полосный фильтр</translation>
    </message>
    <message>
        <source>Loading, please wait</source>
        <translation>Загрузка...</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>Да</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Нет</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Cannot start because </source>
        <translation>Невозможно запустить программу, так как </translation>
    </message>
    <message>
        <source>this app is</source>
        <translation>это приложение уже запущено</translation>
    </message>
    <message>
        <source>these apps are</source>
        <translation>эти приложения уже запущены</translation>
    </message>
    <message>
        <source>already running</source>
        <translation> </translation>
    </message>
</context>
<context>
    <name>KorvantisModel</name>
    <message>
        <source>Рекомендованные настройки</source>
        <translation>Рекомендованные настройки</translation>
    </message>
    <message>
        <source>Применить настройки, рекомендованные для версии</source>
        <translation>Применить настройки, рекомендованные для версии</translation>
    </message>
    <message>
        <source>Equipment insufficient</source>
        <translation>Возможность некорректной работы</translation>
    </message>
    <message>
        <source>Do not show this message again</source>
        <translation>Не показывать это сообщение снова</translation>
    </message>
    <message>
        <source>The processor</source>
        <translation>Процессор</translation>
    </message>
    <message>
        <source>The graphics card</source>
        <translation>Графическая карта</translation>
    </message>
    <message>
        <source>has benchmark index</source>
        <translation>имеет индекс производительности</translation>
    </message>
    <message>
        <source>The least recommended benchmark index for CPUs is</source>
        <translation>Наименьший рекомендуемый индекс производительности процессора -</translation>
    </message>
    <message>
        <source>The least recommended benchmark index for GPUs is</source>
        <translation>Наименьший рекомендуемый индекс производительности графической карты -</translation>
    </message>
    <message>
        <source>User experience on this equipment can be compromised.</source>
        <translation>Корректное поведение программы на текущем оборудовании может быть затруднено.</translation>
    </message>
    <message>
        <source>We suggest to upgrade your equipment or use another computer.</source>
        <translation>Рекомендуем обновить оборудование или использовать другой компьютер.</translation>
    </message>
    <message>
        <source>New version</source>
        <translation>Новая версия</translation>
    </message>
    <message>
        <source>We recommend to upgrade to version</source>
        <translation>Рекомендуем обновить программу до версии</translation>
    </message>
    <message>
        <source>Current version</source>
        <translation>Текущая версия</translation>
    </message>
    <message>
        <source>is outdated.</source>
        <translation>является устаревшей.</translation>
    </message>
    <message>
        <source>Would you like to upgrade now?</source>
        <translation>Обновить сейчас?</translation>
    </message>
</context>
<context>
    <name>GeneratorType</name>
    <message>
        <source>Sine</source>
        <translation>Синус</translation>
    </message>
    <message>
        <source>Saw</source>
        <translation>Пила</translation>
    </message>
    <message>
        <source>Random</source>
        <translation>Шум</translation>
    </message>
    <message>
        <source>Meander</source>
        <translation>Меандр</translation>
    </message>
    <message>
        <source>DoubleSine</source>
        <translation>Сумма двух синусов</translation>
    </message>
    <message>
        <source>ModulatedSine</source>
        <translation>Модулированный синус</translation>
    </message>
</context>
</TS>
