<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>Generic</name>
    <message>
        <source>Mental states</source>
        <translation>Ментальные состояния</translation>
    </message>
    <message>
        <source>MentalStateTriggerAmount</source>
        <translation>Кол-во повторов состояния для действия</translation>
    </message>
    <message>
        <source>MentalStateAcceptRepeat</source>
        <translation>Повтор того же действия</translation>
    </message>
    <message>
        <source>e.g.</source>
        <translation>напр.</translation>
    </message>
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
    <message>
        <source>Collecting data, please wait</source>
        <translation>Ведётся сбор данных, подождите, пожалуйста</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Настройки</translation>
    </message>
    <message>
        <source>Pause visual data</source>
        <translation>Приостановить отображение данных онлайн</translation>
    </message>
    <message>
        <source>Continue visual data</source>
        <translation>Продолжить отображение данных онлайн</translation>
    </message>
    <message>
        <source>Export data</source>
        <translation>Экспорт данных</translation>
    </message>
    <message>
        <source>Select visible channels</source>
        <translation>Выбор отображаемых каналов</translation>
    </message>
    <message>
        <source>Make all channels visible</source>
        <translation>Отображать все каналы</translation>
    </message>
    <message>
        <source>Toggle channel visibility</source>
        <translation>Изменить видимость канала</translation>
    </message>
    <message>
        <source>Select exclusive</source>
        <translation>Выбрать эксклюзивно</translation>
    </message>
    <message>
        <source>Filters</source>
        <translation>Фильтры</translation>
    </message>
    <message>
        <source>ms</source>
        <translation>мс</translation>
    </message>
    <message>
        <source>Horizontal scale</source>
        <translation>Горизонтальный масштаб</translation>
    </message>
    <message>
        <source>Vertical scale</source>
        <translation>Вертикальный масштаб</translation>
    </message>
    <message>
        <source>Annotations</source>
        <translation>Метки</translation>
    </message>
    <message>
        <source>View</source>
        <translation>Вид</translation>
    </message>
    <message>
        <source>Scale</source>
        <translation>Масштаб</translation>
    </message>
    <message>
        <source>Available during record only</source>
        <translation>Возможно добавить только во время записи</translation>
    </message>
    <message>
        <source>Horizontal range</source>
        <translation>Диапазон частот</translation>
    </message>
    <message>
        <source>Auto scale</source>
        <translation>Автоматический масштаб</translation>
    </message>
    <message>
        <source>Squared spectrum</source>
        <translation>Спектр мощности (квадрат амплитуды)</translation>
    </message>
    <message>
        <source>Window</source>
        <translation>Окно</translation>
    </message>
    <message>
        <source>Overlap</source>
        <translation>Перекрытие</translation>
    </message>
    <message>
        <source>Hamming window</source>
        <translation>Окно Хэмминга</translation>
    </message>
    <message>
        <source>Pause visual spectrum</source>
        <translation>Приостановить отображение спектра</translation>
    </message>
    <message>
        <source>Continue visual spectrum</source>
        <translation>Продолжить отображение спектра</translation>
    </message>
    <message>
        <source>Calculation</source>
        <translation>Расчёт</translation>
    </message>
    <message>
        <source>Spectrum</source>
        <translation>Спектр</translation>
    </message>
    <message>
        <source>Frequency</source>
        <translation>Частота</translation>
    </message>
    <message>
        <source>Window size</source>
        <translation>Размер окна</translation>
    </message>
    <message>
        <source>Hanning window</source>
        <translation>Окно Ханна</translation>
    </message>
    <message>
        <source>Save spectrum</source>
        <translation>Сохранить спектр</translation>
    </message>
    <message>
        <source>The spectrum could not be saved to the file</source>
        <translation>Не удалось сохранить спектр в файл</translation>
    </message>
    <message>
        <source>alpha</source>
        <translation>альфа</translation>
    </message>
    <message>
        <source>beta</source>
        <translation>бета</translation>
    </message>
    <message>
        <source>gamma</source>
        <translation>гамма</translation>
    </message>
    <message>
        <source>delta</source>
        <translation>дельта</translation>
    </message>
    <message>
        <source>theta</source>
        <translation>тета</translation>
    </message>
    <message>
        <source>Impedance</source>
        <translation>Импеданс</translation>
    </message>
    <message>
        <source>Start/stop impedance measurement</source>
        <translation>Запустить/остановить измерение импеданса</translation>
    </message>
    <message>
        <source>Rhythms</source>
        <translation>Ритмы</translation>
    </message>
    <message>
        <source>smr</source>
        <translation>SMR</translation>
    </message>
    <message>
        <source>attention</source>
        <translation>Внимание (β/θ)</translation>
    </message>
    <message>
        <source>Custom math</source>
        <translation>Произвольные вычисления</translation>
    </message>
    <message>
        <source>Battery</source>
        <translation>Батарея</translation>
    </message>
    <message>
        <source>Filter...</source>
        <translation>Фильтр...</translation>
    </message>
    <message>
        <source>Filter found devices by name</source>
        <translation>Фильтрация найденных устройств по имени</translation>
    </message>
    <message>
        <source>Generator settings</source>
        <translation>Настройки генератора</translation>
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
        <source>[Optional] 'files' (the list of records, default), 'get', 'delete' or 'set'</source>
        <translation>[Необязательно] 'files' (список записей, по умолчанию), 'get', 'delete' или 'set'</translation>
    </message>
    <message>
        <source>The record, relative to the data folder (for 'get', 'delete' and 'set')</source>
        <translation>Запись, путь относительно папки данных (для 'get', 'delete' и 'set')</translation>
    </message>
    <message>
        <source>[Optional] The kinds of file to get or delete, separated by ';' (e.g. 'edf;kvd')</source>
        <translation>[Необязательно] Виды файлов для получения или удаления через ';' (например, 'edf;kvd')</translation>
    </message>
    <message>
        <source>The kind of file to get or delete, or the extension of the file to set</source>
        <translation>Вид файла для получения или удаления либо расширение записываемого файла</translation>
    </message>
    <message>
        <source>The text of the file to set</source>
        <translation>Текст записываемого файла</translation>
    </message>
    <message>
        <source>The file to set, in Base64</source>
        <translation>Записываемый файл в Base64</translation>
    </message>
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
    <name>AddFileToRecord</name>
    <message>
        <source>The extension of the file beside the last record</source>
        <translation>Расширение файла рядом с последней записью</translation>
    </message>
    <message>
        <source>The file's text, when the request has no body</source>
        <translation>Текст файла, когда у запроса нет тела</translation>
    </message>
    <message>
        <source>[Optional] 'base64': the 'body' argument is Base64</source>
        <translation>[Необязательно] 'base64': аргумент 'body' в Base64</translation>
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
<context>
    <name>Version</name>
    <message>
        <source>Returns version of KorvantisPro software</source>
        <translation>Возвращает версию программы KorvantisPro</translation>
    </message>
    <message>
        <source>Application version</source>
        <translation>Версия приложения</translation>
    </message>
</context>
<context>
    <name>ControlOptions</name>
    <message>
        <source>Provides information about all proportional and discrete controls available. These values can be fetched by the 'bci' command</source>
        <translation>Сообщает обо всех доступных пропорциональных и дискретных элементах управления. Их значения можно получить командой 'bci'</translation>
    </message>
</context>
<context>
    <name>Close</name>
    <message>
        <source>Closes the applcation</source>
        <translation>Закрывает приложение</translation>
    </message>
</context>
<context>
    <name>AddLogItem</name>
    <message>
        <source>Log the text</source>
        <translation>Записать текст в журнал</translation>
    </message>
    <message>
        <source>Message to log</source>
        <translation>Сообщение для журнала</translation>
    </message>
    <message>
        <source>[Optional] Type of message</source>
        <translation>[Необязательно] Тип сообщения</translation>
    </message>
</context>
<context>
    <name>ScreenInfo</name>
    <message>
        <source>Array of screens infos</source>
        <translation>Массив сведений об экранах</translation>
    </message>
</context>
<context>
    <name>GetAllSettings</name>
    <message>
        <source>Get all the settings</source>
        <translation>Получить все настройки</translation>
    </message>
    <message>
        <source>Application settings</source>
        <translation>Настройки приложения</translation>
    </message>
    <message>
        <source>Virtual device settings</source>
        <translation>Настройки виртуальных устройств</translation>
    </message>
</context>
<context>
    <name>GetSettings</name>
    <message>
        <source>Returns settings for a key</source>
        <translation>Возвращает настройку по ключу</translation>
    </message>
    <message>
        <source>Key for the value</source>
        <translation>Ключ значения</translation>
    </message>
    <message>
        <source>Requested value</source>
        <translation>Запрошенное значение</translation>
    </message>
</context>
<context>
    <name>SetSettings</name>
    <message>
        <source>[Optional] 'VirtualDevices' sets a setting of the virtual devices</source>
        <translation>[Необязательно] 'VirtualDevices' задаёт настройку виртуальных устройств</translation>
    </message>
    <message>
        <source>Sets the setting value by key</source>
        <translation>Устанавливает значение настройки по ключу</translation>
    </message>
    <message>
        <source>Key for the value</source>
        <translation>Ключ значения</translation>
    </message>
    <message>
        <source>New value</source>
        <translation>Новое значение</translation>
    </message>
    <message>
        <source>Provide 'key' and 'value'</source>
        <translation>Укажите 'key' и 'value'</translation>
    </message>
    <message>
        <source>This setting cannot be changed through the API</source>
        <translation>Этот параметр нельзя изменить через API</translation>
    </message>
    <message>
        <source>The EDF player's file must lie inside the data folder when it is set through the API</source>
        <translation>Файл EDF-плеера, заданный через API, должен лежать в папке данных</translation>
    </message>
</context>
<context>
    <name>APIReferenceBuilder</name>
    <message>
        <source>Arguments</source>
        <translation>Аргументы</translation>
    </message>
    <message>
        <source>Returns</source>
        <translation>Возвращает</translation>
    </message>
    <message>
        <source>Usage</source>
        <translation>Использование</translation>
    </message>
    <message>
        <source>or</source>
        <translation>или</translation>
    </message>
</context>
<context>
    <name>IntroCategory</name>
    <message>
        <source>Intro</source>
        <translation>Введение</translation>
    </message>
    <message>
        <source>KorvantisPro software works as a server and is available for HTTP requests and WebSockets connection.&lt;br/&gt;&lt;br/&gt;This page provides live data requests - press &lt;run&gt;Run&lt;/run&gt; near each command.</source>
        <translation>Программа KorvantisPro работает как сервер и доступна для HTTP-запросов и подключений по WebSocket.&lt;br/&gt;&lt;br/&gt;На этой странице можно запрашивать живые данные - нажмите &lt;run&gt;Run&lt;/run&gt; рядом с командой.</translation>
    </message>
    <message>
        <source>interaction parts are marked with</source>
        <translation>части взаимодействия отмечены</translation>
    </message>
    <message>
        <source>blue outlines</source>
        <translation>синей рамкой</translation>
    </message>
    <message>
        <source>KorvantisPro is available across you local network.</source>
        <translation>KorvantisPro доступна в вашей локальной сети.</translation>
    </message>
    <message>
        <source>(The advanced setting ApiListenOnAllInterfaces is on: every computer that can reach this one can use it.)</source>
        <translation>(Расширенная настройка ApiListenOnAllInterfaces включена: её может использовать любой компьютер, которому доступен этот.)</translation>
    </message>
    <message>
        <source>KorvantisPro answers programs on this computer only: it listens on 127.0.0.1. The advanced setting ApiListenOnAllInterfaces opens it to your local network at the next start.</source>
        <translation>KorvantisPro отвечает только программам на этом компьютере: она слушает адрес 127.0.0.1. Расширенная настройка ApiListenOnAllInterfaces открывает её для вашей локальной сети при следующем запуске.</translation>
    </message>
    <message>
        <source>HTTP server is available at</source>
        <translation>HTTP-сервер доступен по адресу</translation>
    </message>
    <message>
        <source>green outlines</source>
        <translation>зелёной рамкой</translation>
    </message>
    <message>
        <source>WebSocket server is available on port</source>
        <translation>WebSocket-сервер доступен на порту</translation>
    </message>
    <message>
        <source>The server works in two modes:</source>
        <translation>Сервер работает в двух режимах:</translation>
    </message>
    <message>
        <source>which</source>
        <translation>который</translation>
    </message>
    <message>
        <source>corresponds</source>
        <translation>соответствует</translation>
    </message>
    <message>
        <source>to HTTP commands</source>
        <translation>командам HTTP</translation>
    </message>
    <message>
        <source>All commands are case insensitive (e.g. "RAWDATA", "rawData", "RawData").</source>
        <translation>Регистр букв в командах не важен (например, "RAWDATA", "rawData", "RawData").</translation>
    </message>
    <message>
        <source>KorvantisPro server's output will be in JSON format, which will always have &lt;inlinecode&gt;"result"&lt;/inlinecode&gt; and &lt;inlinecode&gt;"time"&lt;/inlinecode&gt;, where &lt;inlinecode&gt;"result"&lt;/inlinecode&gt; will be &lt;inlinecode&gt;true&lt;/inlinecode&gt; if the command was performed successfully.&lt;br/&gt;</source>
        <translation>Сервер KorvantisPro отвечает в формате JSON, в ответе всегда есть &lt;inlinecode&gt;"result"&lt;/inlinecode&gt; и &lt;inlinecode&gt;"time"&lt;/inlinecode&gt;, где &lt;inlinecode&gt;"result"&lt;/inlinecode&gt; равен &lt;inlinecode&gt;true&lt;/inlinecode&gt;, если команда выполнена успешно.&lt;br/&gt;</translation>
    </message>
</context>
<context>
    <name>DeviceCategory</name>
    <message>
        <source>Device</source>
        <translation>Устройство</translation>
    </message>
    <message>
        <source>Data frequency depends on the number of selected channels. For devices with higher amount of supported channels it is possible to select less channels for greater data frequency.</source>
        <translation>Частота данных зависит от числа выбранных каналов. Для устройств с большим числом каналов можно выбрать меньше каналов ради большей частоты.</translation>
    </message>
    <message>
        <source>Channels</source>
        <translation>Каналы</translation>
    </message>
    <message>
        <source>Frequency</source>
        <translation>Частота</translation>
    </message>
    <message>
        <source>Names</source>
        <translation>Названия</translation>
    </message>
    <message>
        <source>channels</source>
        <translation>каналов</translation>
    </message>
    <message>
        <source>channel</source>
        <translation>канал</translation>
    </message>
</context>
<context>
    <name>DataCategory</name>
    <message>
        <source>Storage time and 'Data grab mode'</source>
        <translation>Время хранения и 'Режим захвата данных'</translation>
    </message>
    <message>
        <source>All data comes channel-wise. To get channel names use the %1 command.</source>
        <translation>Все данные приходят по каналам. Названия каналов возвращает команда %1.</translation>
    </message>
    <message>
        <source>Data samples are stored for 'StorageTime' seconds, 10 seconds by default.'Grab...' commands get data and clear the queue, so the next time it is called - it returns only newly added samples.Some commands (e.g. %1 and %2) require enabled 'Data Grab Mode' in which the software stores data for several seconds. By default this feature is off for memory/processor optimisations.</source>
        <translation>Отсчёты хранятся 'StorageTime' секунд, по умолчанию 10 секунд. Команды 'Grab...' забирают данные и очищают очередь, так что следующий вызов возвращает только новые отсчёты. Некоторые команды (например, %1 и %2) требуют включённого 'Режима захвата данных', в котором программа хранит данные несколько секунд. По умолчанию он выключен ради экономии памяти и процессора.</translation>
    </message>
    <message>
        <source>Filters</source>
        <translation>Фильтры</translation>
    </message>
    <message>
        <source>Data samples</source>
        <translation>Отсчёты данных</translation>
    </message>
    <message>
        <source>Spectrum</source>
        <translation>Спектр</translation>
    </message>
    <message>
        <source>Rhythms</source>
        <translation>Ритмы</translation>
    </message>
    <message>
        <source>Recording</source>
        <translation>Запись</translation>
    </message>
    <message>
        <source>Spectrum is calculated via FFT of the filtered data. The dimension is in uV</source>
        <translation>Спектр вычисляется БПФ отфильтрованных данных. Размерность - мкВ</translation>
    </message>
    <message>
        <source>By default the software calculated standard rhythms (alpha, beta, delta, gamma, theta) and outputs their respective percentage (of overall spectrum) values.</source>
        <translation>По умолчанию программа вычисляет стандартные ритмы (альфа, бета, дельта, гамма, тета) и выдаёт их доли в процентах от всего спектра.</translation>
    </message>
    <message>
        <source>The software starts recording filtered data to EDF and other data (rhythms, meditation/concentration) to KVD file (stands for "KorvantisData", really just a "CSV")</source>
        <translation>Программа записывает отфильтрованные данные в EDF, а остальные данные (ритмы, медитацию и концентрацию) в файл KVD ("KorvantisData", по сути "CSV")</translation>
    </message>
    <message>
        <source>Original data from the device is processing by several filters:</source>
        <translation>Исходные данные устройства проходят несколько фильтров:</translation>
    </message>
    <message>
        <source>Low-pass filter (LPF) - minifies occurence of signals &lt;strong&gt;below&lt;/strong&gt; it's value in Hz. Default is 40 Hz.</source>
        <translation>Фильтр нижних частот (LPF) - ослабляет сигналы &lt;strong&gt;выше&lt;/strong&gt; своего значения в Гц. По умолчанию 40 Гц.</translation>
    </message>
    <message>
        <source>Hi-pass filter (HPF) - minifies occurence of signals &lt;strong&gt;over&lt;/strong&gt; it's value in Hz. Default is 2 Hz.</source>
        <translation>Фильтр верхних частот (HPF) - ослабляет сигналы &lt;strong&gt;ниже&lt;/strong&gt; своего значения в Гц. По умолчанию 2 Гц.</translation>
    </message>
    <message>
        <source>Band stop filter (BSF) - &lt;strong&gt;strictly&lt;/strong&gt; minifies signals &lt;strong&gt;equal&lt;/strong&gt; to it's value in Hz. Default is 50 Hz.</source>
        <translation>Режекторный фильтр (BSF) - &lt;strong&gt;строго&lt;/strong&gt; подавляет сигналы частотой, &lt;strong&gt;равной&lt;/strong&gt; его значению в Гц. По умолчанию 50 Гц.</translation>
    </message>
    <message>
        <source>If a filter value is "0" - it is turned off.</source>
        <translation>Если значение фильтра "0" - он выключен.</translation>
    </message>
</context>
<context>
    <name>BCICategory</name>
    <message>
        <source>BCI: meditation, concentration, mental&amp;nbsp;states</source>
        <translation>ИМК: медитация, концентрация, ментальные&amp;nbsp;состояния</translation>
    </message>
    <message>
        <source>Standard BCI modes in KorvantisPro are:</source>
        <translation>Стандартные режимы ИМК в KorvantisPro:</translation>
    </message>
    <message>
        <source>Meditation</source>
        <translation>Медитация</translation>
    </message>
    <message>
        <source>Concentration</source>
        <translation>Концентрация</translation>
    </message>
    <message>
        <source>Mental states</source>
        <translation>Ментальные состояния</translation>
    </message>
    <message>
        <source>Shorthand</source>
        <translation>Сводка</translation>
    </message>
    <message>
        <source>Percentage of how much the user is relaxed, meditated (high alpha)</source>
        <translation>Насколько пользователь расслаблен, в процентах (высокий альфа-ритм)</translation>
    </message>
    <message>
        <source>Percentage of how much the user is focused</source>
        <translation>Насколько пользователь сосредоточен, в процентах</translation>
    </message>
    <message>
        <source>Discrete brain state recognition (states are recorded for every user and every session separately)</source>
        <translation>Распознавание дискретных состояний мозга (состояния записываются для каждого пользователя и каждого сеанса отдельно)</translation>
    </message>
</context>
<context>
    <name>MiscellaneousCategory</name>
    <message>
        <source>Miscellaneous</source>
        <translation>Разное</translation>
    </message>
</context>
<context>
    <name>AddEDFAnnotation</name>
    <message>
        <source>Adding annotation to EDF</source>
        <translation>Добавление аннотации в EDF</translation>
    </message>
    <message>
        <source>Text for annotation</source>
        <translation>Текст аннотации</translation>
    </message>
    <message>
        <source>Position in msecs</source>
        <translation>Позиция в мс</translation>
    </message>
    <message>
        <source>Duration in msecs</source>
        <translation>Длительность в мс</translation>
    </message>
</context>
<context>
    <name>BCI</name>
    <message>
        <source>Get all available control values, by default the 'meditation' and 'concentration' values</source>
        <translation>Получить все доступные управляющие значения, по умолчанию значения 'meditation' и 'concentration'</translation>
    </message>
    <message>
        <source>Percent of 'meditation'</source>
        <translation>Процент 'медитации'</translation>
    </message>
</context>
<context>
    <name>BaseSetFilterCommand</name>
    <message>
        <source>Floating point value of filter (0..100 Hz)</source>
        <translation>Значение фильтра, число с плавающей точкой (0..100 Гц)</translation>
    </message>
</context>
<context>
    <name>Concentration</name>
    <message>
        <source>Get current 'concentration' percentage  ('-1' if the device is unavailable)</source>
        <translation>Получить текущий процент 'концентрации'  ('-1', если устройство недоступно)</translation>
    </message>
    <message>
        <source>Percent of 'concentration'</source>
        <translation>Процент 'концентрации'</translation>
    </message>
</context>
<context>
    <name>ConcentrationHistory</name>
    <message>
        <source>Get timestamped list of 'concentration' percentages  (if the device is on and metering started and 'DataGrabMode' is enabled)</source>
        <translation>Получить список процентов 'концентрации' с отметками времени  (если устройство включено, измерение запущено и включён 'DataGrabMode')</translation>
    </message>
</context>
<context>
    <name>CurrentDeviceInfo</name>
    <message>
        <source>Information about current device, e.g. current sampling rate (frequency), channel names and signal quality</source>
        <translation>Информация о текущем устройстве, например текущая частота дискретизации, названия каналов и качество сигнала</translation>
    </message>
    <message>
        <source>is the application currently searching for devices</source>
        <translation>идёт ли сейчас поиск устройств</translation>
    </message>
    <message>
        <source>number of channels</source>
        <translation>количество каналов</translation>
    </message>
    <message>
        <source>current device frequency</source>
        <translation>текущая частота устройства</translation>
    </message>
    <message>
        <source>list of channels names</source>
        <translation>список названий каналов</translation>
    </message>
    <message>
        <source>per channel quality array in percents, where &lt;20 - bad signal, &lt;90 - average quality, &gt;90 - good (acceptable) signal</source>
        <translation>массив качества сигнала по каналам в процентах, где &lt;20 - плохой сигнал, &lt;90 - среднее качество, &gt;90 - хороший (приемлемый) сигнал</translation>
    </message>
    <message>
        <source>low-pass filter (LPF) value (Hz)</source>
        <translation>значение фильтра нижних частот (LPF) (Гц)</translation>
    </message>
    <message>
        <source>high-pass filter (HPF) value (Hz)</source>
        <translation>значение фильтра верхних частот (HPF) (Гц)</translation>
    </message>
    <message>
        <source>band-stop filter (BSF) value</source>
        <translation>значение режекторного фильтра (BSF)</translation>
    </message>
    <message>
        <source>secondary BSF value (Hz)</source>
        <translation>значение второго режекторного фильтра (Гц)</translation>
    </message>
    <message>
        <source>shows if recording is in progress</source>
        <translation>показывает, идёт ли запись</translation>
    </message>
    <message>
        <source>duration of the current record</source>
        <translation>длительность текущей записи</translation>
    </message>
    <message>
        <source>device information</source>
        <translation>информация об устройстве</translation>
    </message>
</context>
<context>
    <name>DeviceCount</name>
    <message>
        <source>Returns the amount of found devices during search</source>
        <translation>Возвращает количество устройств, найденных при поиске</translation>
    </message>
    <message>
        <source>number of devices</source>
        <translation>количество устройств</translation>
    </message>
</context>
<context>
    <name>DisableDataGrabMode</name>
    <message>
        <source>Disables grab mode</source>
        <translation>Выключает режим накопления данных</translation>
    </message>
</context>
<context>
    <name>EnableDataGrabMode</name>
    <message>
        <source>Enables grab mode</source>
        <translation>Включает режим накопления данных</translation>
    </message>
</context>
<context>
    <name>FilteredData</name>
    <message>
        <source>Get channel-wise filtered samples (not more than 'StorageTime' ago) (if the device is on)</source>
        <translation>Получить отфильтрованные отсчёты по каналам (не старше 'StorageTime') (если устройство включено)</translation>
    </message>
</context>
<context>
    <name>GetDataStorageTime</name>
    <message>
        <source>Current storage time (seconds) for data (including the data for 'DataGrabMode')</source>
        <translation>Текущее время хранения данных в секундах (включая данные для 'DataGrabMode')</translation>
    </message>
</context>
<context>
    <name>GetDeviceInfo</name>
    <message>
        <source>Get device information about a single device</source>
        <translation>Получить информацию об одном устройстве</translation>
    </message>
    <message>
        <source>Serial number of Korvantis device (or any part of its name)</source>
        <translation>Серийный номер устройства Korvantis (или любая часть его имени)</translation>
    </message>
    <message>
        <source>Index of Korvantis device (from 'listDevices' command)</source>
        <translation>Индекс устройства Korvantis (из команды 'listDevices')</translation>
    </message>
    <message>
        <source>device information</source>
        <translation>информация об устройстве</translation>
    </message>
</context>
<context>
    <name>GetFavoriteDeviceName</name>
    <message>
        <source>Returns favorite device name</source>
        <translation>Возвращает имя избранного устройства</translation>
    </message>
    <message>
        <source>favorite device name</source>
        <translation>имя избранного устройства</translation>
    </message>
</context>
<context>
    <name>GetFilters</name>
    <message>
        <source>Returns filters values</source>
        <translation>Возвращает значения фильтров</translation>
    </message>
    <message>
        <source>filter's LPF</source>
        <translation>LPF фильтра</translation>
    </message>
    <message>
        <source>filter's HPF</source>
        <translation>HPF фильтра</translation>
    </message>
    <message>
        <source>filter's BSF</source>
        <translation>BSF фильтра</translation>
    </message>
    <message>
        <source>filter's BSF2</source>
        <translation>BSF2 фильтра</translation>
    </message>
</context>
<context>
    <name>GetSpectrum</name>
    <message>
        <source>Returns spectrum history not older than 'StorageTime' seconds.</source>
        <translation>Возвращает историю спектров не старше 'StorageTime' секунд.</translation>
    </message>
    <message>
        <source>Array of { t: timestamp, d: data } of channel-wise spectrum in uV</source>
        <translation>Массив { t: отметка времени, d: данные } спектров по каналам в мкВ</translation>
    </message>
</context>
<context>
    <name>GrabFilteredData</name>
    <message>
        <source>Grab (clear queue) channel-wise filtered samples (not more than 'StorageTime' ago) (if the device is on and 'DataGrabMode' is enabled)</source>
        <translation>Забрать (очистив очередь) отфильтрованные отсчёты по каналам (не старше 'StorageTime') (если устройство включено и включён 'DataGrabMode')</translation>
    </message>
</context>
<context>
    <name>GrabRawData</name>
    <message>
        <source>Grab (clear queue) channel-wise unfiltered device samples (not more than 'StorageTime' ago) (if the device is on and 'DataGrabMode' is enabled)</source>
        <translation>Забрать (очистив очередь) нефильтрованные отсчёты устройства по каналам (не старше 'StorageTime') (если устройство включено и включён 'DataGrabMode')</translation>
    </message>
</context>
<context>
    <name>GrabSpectrum</name>
    <message>
        <source>Returns spectrum history and clears the buffer. The buffer contains data not older than 'StorageTime' seconds.</source>
        <translation>Возвращает историю спектров и очищает буфер. Буфер содержит данные не старше 'StorageTime' секунд.</translation>
    </message>
    <message>
        <source>Array of { t: timestamp, d: data } of channel-wise spectrum in uV</source>
        <translation>Массив { t: отметка времени, d: данные } спектров по каналам в мкВ</translation>
    </message>
</context>
<context>
    <name>LastSpectrum</name>
    <message>
        <source>Returns last calculated spectrum in uV</source>
        <translation>Возвращает последний рассчитанный спектр в мкВ</translation>
    </message>
    <message>
        <source>Channel-wise data of spectrum in uV</source>
        <translation>Данные спектра по каналам в мкВ</translation>
    </message>
</context>
<context>
    <name>ListDevices</name>
    <message>
        <source>Get a list of available devices.</source>
        <translation>Получить список доступных устройств.</translation>
    </message>
    <message>
        <source>list of available devices</source>
        <translation>список доступных устройств</translation>
    </message>
</context>
<context>
    <name>MakeFavorite</name>
    <message>
        <source>Makes selected device favorite</source>
        <translation>Делает выбранное устройство избранным</translation>
    </message>
    <message>
        <source>name of the device you want to make favorite</source>
        <translation>имя устройства, которое нужно сделать избранным</translation>
    </message>
</context>
<context>
    <name>Meditation</name>
    <message>
        <source>Get current 'meditation' percentage ('-1' if the device is unavailable)</source>
        <translation>Получить текущий процент 'медитации' ('-1', если устройство недоступно)</translation>
    </message>
    <message>
        <source>Percent of 'meditation'</source>
        <translation>Процент 'медитации'</translation>
    </message>
</context>
<context>
    <name>MeditationHistory</name>
    <message>
        <source>Get timestamped list of 'meditation' percentages  (if the device is on and metering started and 'DataGrabMode' is enabled)</source>
        <translation>Получить список процентов 'медитации' с отметками времени  (если устройство включено, измерение запущено и включён 'DataGrabMode')</translation>
    </message>
</context>
<context>
    <name>RawData</name>
    <message>
        <source>Get channel-wise unfiltered device samples (not more than 'StorageTime' ago) (if the device is on)</source>
        <translation>Получить нефильтрованные отсчёты устройства по каналам (не старше 'StorageTime') (если устройство включено)</translation>
    </message>
</context>
<context>
    <name>Rhythms</name>
    <message>
        <source>Get last 'alpha', 'beta', 'delta', 'gamma', 'theta' and 't' for timestamp for every device channel (if the device is on and metering started)</source>
        <translation>Получить последние 'alpha', 'beta', 'delta', 'gamma', 'theta' и 't' (отметка времени) для каждого канала устройства (если устройство включено и измерение запущено)</translation>
    </message>
    <message>
        <source>alpha rhythm</source>
        <translation>альфа-ритм</translation>
    </message>
    <message>
        <source>beta rhythm</source>
        <translation>бета-ритм</translation>
    </message>
    <message>
        <source>theta rhythm</source>
        <translation>тета-ритм</translation>
    </message>
    <message>
        <source>delta rhythm</source>
        <translation>дельта-ритм</translation>
    </message>
    <message>
        <source>gamma rhythm</source>
        <translation>гамма-ритм</translation>
    </message>
    <message>
        <source>timestamp</source>
        <translation>отметка времени</translation>
    </message>
</context>
<context>
    <name>RhythmsHistory</name>
    <message>
        <source>Get timestamped list of 'alpha', 'beta', 'delta', 'gamma', 'theta' and 't' for timestamp for every device channel (if the device is on and metering started and 'DataGrabMode' is enabled)</source>
        <translation>Получить список 'alpha', 'beta', 'delta', 'gamma', 'theta' и 't' (отметка времени) для каждого канала устройства (если устройство включено, измерение запущено и включён 'DataGrabMode')</translation>
    </message>
</context>
<context>
    <name>SetBSF</name>
    <message>
        <source>Band-stop filter</source>
        <translation>Режекторный фильтр</translation>
    </message>
</context>
<context>
    <name>SetDataStorageTime</name>
    <message>
        <source>Sets storage time (seconds) for data (including the data for 'DataGrabMode')</source>
        <translation>Задаёт время хранения данных в секундах (включая данные для 'DataGrabMode')</translation>
    </message>
    <message>
        <source>1-3600 seconds</source>
        <translation>1-3600 секунд</translation>
    </message>
</context>
<context>
    <name>SetFilters</name>
    <message>
        <source>Sets filter settings</source>
        <translation>Задаёт настройки фильтров</translation>
    </message>
</context>
<context>
    <name>SetHPF</name>
    <message>
        <source>High-pass filter</source>
        <translation>Фильтр верхних частот</translation>
    </message>
</context>
<context>
    <name>SetLPF</name>
    <message>
        <source>Low-pass filter</source>
        <translation>Фильтр нижних частот</translation>
    </message>
</context>
<context>
    <name>SetMontage</name>
    <message>
        <source>Array of channels names</source>
        <translation>Массив названий каналов</translation>
    </message>
</context>
<context>
    <name>SpectrumGrabCommand</name>
    <message>
        <source>Spectrum discrete step</source>
        <translation>Шаг дискретизации спектра</translation>
    </message>
    <message>
        <source>Data window size</source>
        <translation>Размер окна данных</translation>
    </message>
    <message>
        <source>Spectrum calculation step (time diff until next calculation)</source>
        <translation>Шаг расчёта спектра (время до следующего расчёта)</translation>
    </message>
    <message>
        <source>Share of the data window, in percent, tapered by the window function</source>
        <translation>Доля окна данных в процентах, сглаживаемая оконной функцией</translation>
    </message>
    <message>
        <source>Current device frequency</source>
        <translation>Текущая частота устройства</translation>
    </message>
    <message>
        <source>Data grab mode should be enabled via 'EnableDataGrabMode'</source>
        <translation>Режим накопления данных должен быть включён командой 'EnableDataGrabMode'</translation>
    </message>
</context>
<context>
    <name>StartDevice</name>
    <message>
        <source>Starts device by serial number (use 'startDevice?sn=XXXX') or by index from 'listdevices' command (use 'startDevice?id=X')</source>
        <translation>Запускает устройство по серийному номеру (используйте 'startDevice?sn=XXXX') или по индексу из команды 'listdevices' (используйте 'startDevice?id=X')</translation>
    </message>
    <message>
        <source>Serial number of Korvantis device (or any part of its name)</source>
        <translation>Серийный номер устройства Korvantis (или любая часть его имени)</translation>
    </message>
    <message>
        <source>Index of Korvantis device (from 'listDevices' command)</source>
        <translation>Индекс устройства Korvantis (из команды 'listDevices')</translation>
    </message>
    <message>
        <source>[Optional] Number of channels (less channels - higher data frequency)</source>
        <translation>[Необязательно] Количество каналов (меньше каналов - выше частота данных)</translation>
    </message>
</context>
<context>
    <name>StartSearch</name>
    <message>
        <source>starts device searching procedure</source>
        <translation>запускает поиск устройств</translation>
    </message>
</context>
<context>
    <name>StopSearch</name>
    <message>
        <source>Stops device searching procedure</source>
        <translation>Останавливает поиск устройств</translation>
    </message>
</context>
<context>
    <name>Portal</name>
    <message>
        <source>Cannot open file for reading:</source>
        <translation>Невозможно открыть файл для чтения:</translation>
    </message>
    <message>
        <source>Channel amount doesn't match other files:</source>
        <translation>Количество каналов не соответствует другим файлам:</translation>
    </message>
    <message>
        <source>Duration should be at least 10 seconds:</source>
        <translation>Длительность записи должна быть не менее 10 секунд:</translation>
    </message>
    <message>
        <source>Sampling rate should be the same as in current device:</source>
        <translation>Частота дискретизации должна быть такой же, как и у текущего устройства:</translation>
    </message>
    <message>
        <source>At least 2 states are required for recognition</source>
        <translation>Необходимо не менее 2 состояний для распознавания</translation>
    </message>
    <message>
        <source>Press on a state circle to start recording</source>
        <translation>Нажмите на кружок состояния для начала записи</translation>
    </message>
    <message>
        <source>Cannot create training file sequence</source>
        <translation>Невозможно создать последовательность файлов для распознавания</translation>
    </message>
    <message>
        <source>Cannot write the state recording:</source>
        <translation>Невозможно записать состояние:</translation>
    </message>
    <message>
        <source>Cannot erase the state recording:</source>
        <translation>Невозможно удалить запись состояния:</translation>
    </message>
    <message>
        <source>The state recording was stopped before it was complete:</source>
        <translation>Запись состояния остановлена до завершения:</translation>
    </message>
    <message>
        <source>state %1 holds a stretch without any signal on channel %2; check that the device sends data and record that state again with the headset on</source>
        <translation>в состоянии %1 есть участок без сигнала на канале %2; проверьте, что устройство передаёт данные, и запишите это состояние снова с надетой гарнитурой</translation>
    </message>
    <message>
        <source>the recorded channels are identical or too alike to tell the states apart; record again with the headset on</source>
        <translation>записанные каналы одинаковы или слишком похожи, чтобы различить состояния; запишите снова с надетой гарнитурой</translation>
    </message>
    <message>
        <source>the recordings are too short to learn from; record the states again</source>
        <translation>записи слишком коротки для обучения; запишите состояния снова</translation>
    </message>
    <message>
        <source>channel %1 shows no difference between the states; check its electrode and record the states again</source>
        <translation>канал %1 не различает состояния; проверьте его электрод и запишите состояния снова</translation>
    </message>
    <message>
        <source>the recordings show no difference between the states; record them again</source>
        <translation>записи не различают состояния; запишите их снова</translation>
    </message>
    <message>
        <source>state %1: %2 %</source>
        <translation>состояние %1: %2 %</translation>
    </message>
    <message>
        <source>the states are too alike to tell apart (recognised in their own recordings: %1); record them again, each one held steady and unlike the others</source>
        <translation>состояния слишком похожи, чтобы их различить (распознано в их собственных записях: %1); запишите их снова, удерживая каждое ровно и непохожим на другие</translation>
    </message>
    <message>
        <source>the classifier cannot be computed from these recordings; record the states again</source>
        <translation>по этим записям невозможно построить классификатор; запишите состояния снова</translation>
    </message>
    <message>
        <source>Training failed (code %1): %2</source>
        <translation>Обучение не удалось (код %1): %2</translation>
    </message>
    <message>
        <source>s</source>
        <translation>с</translation>
    </message>
    <message>
        <source>Hz</source>
        <translation>Гц</translation>
    </message>
</context>
<context>
    <name>DataFiltersWidget</name>
    <message>
        <source>Apply</source>
        <translation>Применить</translation>
    </message>
    <message>
        <source>Apply filters</source>
        <translation>Применить фильтры</translation>
    </message>
</context>
<context>
    <name>GaugeViewer</name>
    <message>
        <source>Медитация</source>
        <translation>Медитация</translation>
    </message>
    <message>
        <source>Концентрация</source>
        <translation>Концентрация</translation>
    </message>
</context>
<context>
    <name>CustomRhythmsWidget</name>
    <message>
        <source>Пример заполнения</source>
        <translation>Пример заполнения</translation>
    </message>
    <message>
        <source>Произвольные алгоритмы</source>
        <translation>Произвольные алгоритмы</translation>
    </message>
    <message>
        <source>Switched off: %1</source>
        <translation>Отключена: %1</translation>
    </message>
</context>
<context>
    <name>FormulaStop</name>
    <message>
        <source>stopped after %1 ms (all formulas together may take %2 ms per step)</source>
        <translation>остановлена через %1 мс (все формулы вместе могут занимать %2 мс за шаг)</translation>
    </message>
    <message>
        <source>out of memory (the program's memory grew by more than %1 MiB)</source>
        <translation>не хватило памяти (память программы выросла больше чем на %1 МиБ)</translation>
    </message>
    <message>
        <source>the script engine could not be prepared (%1)</source>
        <translation>не удалось подготовить движок сценариев (%1)</translation>
    </message>
    <message>
        <source>script error: %1</source>
        <translation>ошибка сценария: %1</translation>
    </message>
</context>
<context>
    <name>KorvantisDeviceButton</name>
    <message>
        <source>Подключение через</source>
        <translation>Подключение через</translation>
    </message>
    <message>
        <source>c</source>
        <translation>c</translation>
    </message>
    <message>
        <source>Нажмите, чтобы прервать.</source>
        <translation>Нажмите, чтобы прервать.</translation>
    </message>
    <message>
        <source>Отметить устройство как "любимое"</source>
        <translation>Отметить устройство как "любимое"</translation>
    </message>
    <message>
        <source>Любимые устройства автоматически запускаются при старте программы</source>
        <translation>Любимые устройства автоматически запускаются при старте программы</translation>
    </message>
</context>
<context>
    <name>MentalStateStatus</name>
    <message>
        <source>Mental state recognition status</source>
        <translation>Статус распознавания ментальных состояний</translation>
    </message>
    <message>
        <source>Current recongition mode state</source>
        <translation>Текущий режим распознавания</translation>
    </message>
    <message>
        <source>Is recognition on</source>
        <translation>Включено ли распознавание</translation>
    </message>
    <message>
        <source>Is recorded data sufficient to begin training</source>
        <translation>Достаточно ли записанных данных для начала обучения</translation>
    </message>
    <message>
        <source>Amount of available states to be used</source>
        <translation>Количество доступных состояний</translation>
    </message>
    <message>
        <source>Current available mental state records</source>
        <translation>Имеющиеся записи ментальных состояний</translation>
    </message>
    <message>
        <source>Last recognized state</source>
        <translation>Последнее распознанное состояние</translation>
    </message>
    <message>
        <source>[Optional] A list of pretraining and training errors</source>
        <translation>[Необязательно] Список ошибок подготовки и обучения</translation>
    </message>
</context>
<context>
    <name>RecordMentalState</name>
    <message>
        <source>Starts recording a mental state file (10 seconds by default). Stops recognition if need be.</source>
        <translation>Начинает запись файла ментального состояния (по умолчанию 10 секунд). При необходимости останавливает распознавание.</translation>
    </message>
    <message>
        <source>Erases the recorded file of a mental state</source>
        <translation>Удаляет записанный файл ментального состояния</translation>
    </message>
    <message>
        <source>Index of state</source>
        <translation>Номер состояния</translation>
    </message>
</context>
<context>
    <name>GetMentalStateFile</name>
    <message>
        <source>Returns a mental state file as is (HTTP only) or encoded in base64 (for WebSockets or if argument 'base64=true' is provided)</source>
        <translation>Возвращает файл ментального состояния как есть (только HTTP) или в кодировке base64 (для WebSockets или если указан аргумент 'base64=true')</translation>
    </message>
    <message>
        <source>Index of state</source>
        <translation>Номер состояния</translation>
    </message>
    <message>
        <source>[Optional] Returns encoded in base64 format (HTTP and WebSockets), otherwise as a file (HTTP only)</source>
        <translation>[Необязательно] Возвращает в кодировке base64 (HTTP и WebSockets), иначе как файл (только HTTP)</translation>
    </message>
</context>
<context>
    <name>StartMentalStateRecognition</name>
    <message>
        <source>Starts mental state recognition training process</source>
        <translation>Запускает процесс обучения распознаванию ментальных состояний</translation>
    </message>
    <message>
        <source>Stops recognition</source>
        <translation>Останавливает распознавание</translation>
    </message>
</context>
<context>
    <name>PageDevice</name>
    <message>
        <source>DeviceSearch</source>
        <translation>Поиск устройств</translation>
    </message>
    <message>
        <source>Signal quality</source>
        <translation>Качество сигнала</translation>
    </message>
    <message>
        <source>Signals</source>
        <translation>Сигналы</translation>
    </message>
    <message>
        <source>Spectrum</source>
        <translation>Спектр</translation>
    </message>
    <message>
        <source>Rhythms</source>
        <translation>Ритмы</translation>
    </message>
    <message>
        <source>Meditation</source>
        <translation>Медитация</translation>
    </message>
    <message>
        <source>Concentration</source>
        <translation>Концентрация</translation>
    </message>
    <message>
        <source>Custom</source>
        <translation>Настраиваемые алгоритмы</translation>
    </message>
    <message>
        <source>Mental states</source>
        <translation>Ментальные состояния</translation>
    </message>
    <message>
        <source>Open second data window</source>
        <translation>Открыть второе окно данных</translation>
    </message>
</context>
<context>
    <name>DeviceSearchWidget</name>
    <message>
        <source>Устройства не найдены</source>
        <translation>Устройства не найдены</translation>
    </message>
    <message>
        <source>Подключение к устройству</source>
        <translation>Подключение к устройству</translation>
    </message>
    <message>
        <source>Stop device</source>
        <translation>Остановить опрос</translation>
    </message>
    <message>
        <source>Searching for devices...</source>
        <translation>Поиск устройств...</translation>
    </message>
    <message>
        <source>Start searching</source>
        <translation>Начать поиск</translation>
    </message>
</context>
<context>
    <name>EEGRecordingWidget</name>
    <message>
        <source>Запись</source>
        <translation>Запись</translation>
    </message>
    <message>
        <source>Файлы сохраняются в папку</source>
        <translation>Файлы сохраняются в папку</translation>
    </message>
    <message>
        <source>Приостановить запись</source>
        <translation>Приостановить запись</translation>
    </message>
    <message>
        <source>Продолжить запись</source>
        <translation>Продолжить запись</translation>
    </message>
    <message>
        <source>Нажмите для начала записи EDF и KVD файла</source>
        <translation>Нажмите для начала записи EDF</translation>
    </message>
    <message>
        <source>Нажмите, что остановить запись файла:</source>
        <translation>Нажмите, чтобы остановить запись файла:</translation>
    </message>
</context>
<context>
    <name>MentalStateWidget</name>
    <message>
        <source>Распознавание</source>
        <translation>Распознавание</translation>
    </message>
    <message>
        <source>Training classifier</source>
        <translation>Обучение классификатора</translation>
    </message>
    <message>
        <source>Actions</source>
        <translation>Действия</translation>
    </message>
    <message>
        <source>Recording state</source>
        <translation>Запись состояния</translation>
    </message>
</context>
<context>
    <name>MentalStateActionType</name>
    <message>
        <source>Sound</source>
        <translation>Звук</translation>
    </message>
    <message>
        <source>CustomSound</source>
        <translation>Аудиофайл</translation>
    </message>
    <message>
        <source>HTTPRequest</source>
        <translation>HTTP-запрос</translation>
    </message>
    <message>
        <source>UDPPacket</source>
        <translation>UDP пакет</translation>
    </message>
</context>
<context>
    <name>MentalStateSound</name>
    <message>
        <source>Notify1</source>
        <translation>Сигнал 1</translation>
    </message>
    <message>
        <source>Notify2</source>
        <translation>Сигнал 2</translation>
    </message>
    <message>
        <source>Notify3</source>
        <translation>Сигнал 3</translation>
    </message>
    <message>
        <source>Notify4</source>
        <translation>Сигнал 4</translation>
    </message>
    <message>
        <source>Notify5</source>
        <translation>Сигнал 5</translation>
    </message>
    <message>
        <source>Success</source>
        <translation>Успех</translation>
    </message>
    <message>
        <source>Melodic</source>
        <translation>Мелодия</translation>
    </message>
    <message>
        <source>Beep</source>
        <translation>Гудок</translation>
    </message>
</context>
<context>
    <name>EDFReader</name>
    <message>
        <source>Duration</source>
        <translation>Длительность</translation>
    </message>
    <message>
        <source>Channels</source>
        <translation>Каналы</translation>
    </message>
    <message>
        <source>Sampling rate</source>
        <translation>Частота дискретизации</translation>
    </message>
    <message>
        <source>Subject</source>
        <translation>Пациент</translation>
    </message>
    <message>
        <source>Start time</source>
        <translation>Время начала</translation>
    </message>
    <message>
        <source>Hz</source>
        <translation>Гц</translation>
    </message>
</context>
</TS>
