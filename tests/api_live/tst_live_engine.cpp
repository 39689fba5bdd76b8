/*
 * Feeds computed blocks of samples to an engine and compares the JSON replies of the commands with
 * fixed values or with what the engine's own getters return at that moment. A test builds a rig,
 * feeds blocks on its own thread, then calls commands by name through CommandRig, in places from a
 * second thread. Since no block arrives between a call and the matching getter, both must describe
 * the same state. Plain reads may be repeated, but grabs and history commands drain what they
 * return, so the order of calls within a test is part of what it checks. Block length and rate fix
 * the expected counts, so changing either means working those numbers out again.
 */
#include "CommandRig.h"
#include "LiveApiTest.h"

#include "engine/EngineTestSupport.h"

#include "api/commands/IndexCommands.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

#include <cmath>

namespace {

// Compared with the whole "error" text, so rewording the message in the commands fails every row
// of guardsBeforeDeviceRuns.
const QString NotConnected = QStringLiteral("Device is not connected");
// Expected when grab mode is off although a device runs, which keeps this refusal distinct from
// NotConnected.
const QString GrabModeError = QStringLiteral(
    "For general optimisation this data is available in data grab mode only. Use command 'enableDataGrabMode' to "
    "start grabbing data history");

using Args = QMap<QString, QString>;

// The value a reply carries for a sample: x * 100 in single precision, cut toward zero, / 100.
double truncated(float x)
{
    // The product is taken in float before the cut, because a double product could fall on the
    // other side of a whole number and differ by 0.01. For 12.3456f it gives 1234.56, then 1234,
    // then 12.34; for -12.3456f it gives -12.34, where rounding down would give -12.35.
    return double(std::trunc(x * 100.0f)) / 100.0;
}

// An element that is no JSON number becomes 0 here, so a wrongly typed sample shows up as a
// differing value and not as a shorter list.
QVector<double> numbers(const QJsonArray &array)
{
    QVector<double> values;
    for (const QJsonValue &value : array)
        values << value.toDouble();
    return values;
}

// Builds the expected side from the engine's floats, so that tests can compare a whole channel
// with numbers() of the reply.
QVector<double> truncatedChannel(const QVector<float> &channel)
{
    QVector<double> values;
    for (float x : channel)
        values << truncated(x);
    return values;
}

// Made-up devices have no device object whose first block would mark them started.
struct StartedMark : CortexCore {
    // The derived struct exists for access alone and no object of it is made. Naming the member
    // through StartedMark satisfies the protected access rule, and the resulting pointer to member
    // still belongs to CortexCore, so it applies to any engine passed in.
    static void set(CortexCore &engine) { (engine.*(&StartedMark::m_deviceStarted)).store(true); }
};

// An engine running a made-up device that counts as started, as a real one after its first block.
struct LiveRig : EngineRig {
    // The base constructor has finished by the time the body runs, so the engine exists and has
    // its channels when it is marked.
    LiveRig(int channels, float rate) : EngineRig(channels, rate) { StartedMark::set(engine); }
};

// The last argument of sines is the block's first sample number, so successive indexes continue
// one signal: with 25 samples, block 3 starts at sample 75. Repeating or skipping an index would
// break the tone at the block border and smear the spectrum.
ChannelDataVector toneBlock(int index, int length, float rate)
{
    return {sines(length, rate, {{10.0, 80.0}}, 0.0, index * length),
            sines(length, rate, {{20.0, 40.0}}, 5.0, index * length)};
}

// A rig of two channels at 100 Hz with 25-sample blocks, spectra of 1 s every 0.5 s.
struct ToneRig {
    // Declared before the commands, which hold its address: members are built in this order and
    // destroyed in reverse, so the engine outlives them.
    LiveRig engine{2, 100.0f};
    CommandRig commands{&engine.engine};
    // Index of the next block. It carries over between calls of feed, so a later feed continues
    // the tones where the last one stopped.
    int blocks = 0;

    // The three numbers come back from the spectrum commands as windowSeconds, windowStepSeconds
    // and hanningPercent. One window is 100 samples, so four blocks fill the first one.
    ToneRig() { engine.engine.startSpectrumCalculation(1.0f, 0.5f, 50.0f); }
    // A block lasts 25 / 100 = 0.25 s, so feed(6) is 1.5 s of signal and two blocks make one
    // spectrum step.
    void feed(int count)
    {
        for (int i = 0; i < count; ++i)
            engine.feed(toneBlock(blocks++, 25, 100.0f));
    }
};

// A custom algorithm returning a fixed value for every filtered block.
class FixedAlgorithm : public CustomBCIAlgorithm
{
public:
    // Visibility decides whether "bci" reports the algorithm; bciCustomAlgorithms adds one of each
    // kind.
    FixedAlgorithm(QString name, double value, bool visible) : m_name(std::move(name)), m_value(value)
    {
        setVisibleToControl(visible);
    }
    // Becomes the member name in the "bci" reply, so a name already used there collides with that
    // member.
    QString name() const override { return m_name; }
    QString color() const override { return QStringLiteral("#C30"); }
    CustomBCIAlgorithm_DataType dataType() const override { return DataType_Data; }
    // Ignores the samples, so the reply can be compared with an exact number whatever the filters
    // make of the block.
    double internalProcessData(QVector<QVector<float>> &) override { return m_value; }

private:
    QString m_name;
    double m_value;
};

} // namespace

// Pins the order of the catalogue as well as its content, so adding, moving or recategorising a
// command means editing the list here.
void LiveApiTest::catalogueOrderAndSections()
{
    LiveRig rig(1, 100.0f);
    CommandRig commands(&rig.engine);
    // Each entry is class name, command name and category, joined by colons. The command name is
    // the class name in lower case, and a trailing colon means a category with an empty name, as
    // for the grab mode and storage time commands.
    const QStringList expected{
        "Meditation:meditation:Meditation", "MeditationHistory:meditationhistory:Meditation",
        "Concentration:concentration:Concentration", "ConcentrationHistory:concentrationhistory:Concentration",
        "BCI:bci:Shorthand", "EnableDataGrabMode:enabledatagrabmode:", "DisableDataGrabMode:disabledatagrabmode:",
        "SetDataStorageTime:setdatastoragetime:", "GetDataStorageTime:getdatastoragetime:",
        "GetFilters:getfilters:Filters", "SetFilters:setfilters:Filters", "SetLPF:setlpf:Filters",
        "SetBSF:setbsf:Filters", "SetHPF:sethpf:Filters", "FilteredData:filtereddata:Data samples",
        "GrabFilteredData:grabfiltereddata:Data samples", "RawData:rawdata:Data samples",
        "GrabRawData:grabrawdata:Data samples", "AddEDFAnnotation:addedfannotation:Data samples",
        "Rhythms:rhythms:Rhythms", "RhythmsHistory:rhythmshistory:Rhythms", "LastSpectrum:lastspectrum:Spectrum",
        "GrabSpectrum:grabspectrum:Spectrum", "GetSpectrum:getspectrum:Spectrum", "StartSearch:startsearch:Device",
        "StopSearch:stopsearch:Device", "ListDevices:listdevices:Device", "DeviceCount:devicecount:Device",
        "GetDeviceInfo:getdeviceinfo:Device", "StartDevice:startdevice:Device",
        "CurrentDeviceInfo:currentdeviceinfo:Device", "MakeFavorite:makefavorite:Device",
        "GetFavoriteDeviceName:getfavoritedevicename:Device", "SetMontage:setmontage:Device"};
    QStringList actual;
    for (HTWSCommand *command : commands.catalogue.commands) {
        actual << command->className() + ':' + command->name() + ':' + command->category()->name();
        QVERIFY(!command->isSecret());
    }
    QCOMPARE(actual, expected);
}

// Qt Test runs this first and then the test function once per row, with a fresh engine each time
// because the engine is local to the test.
void LiveApiTest::guardsBeforeDeviceRuns_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<Args>("args");
    const Args none;
    for (const char *name : {"meditation", "meditationhistory", "concentration", "concentrationhistory", "bci",
                             "filtereddata", "grabfiltereddata", "rawdata", "grabrawdata", "rhythms",
                             "rhythmshistory", "lastspectrum", "grabspectrum", "getspectrum", "currentdeviceinfo"})
        QTest::newRow(name) << name << none;
    // These two need an argument. Giving it leaves the absent device as the only reason to refuse,
    // since without it they have errors of their own.
    QTest::newRow("addedfannotation") << "addedfannotation" << Args{{"text", "x"}};
    QTest::newRow("setmontage") << "setmontage" << Args{{"channelnames", "A"}};
}

void LiveApiTest::guardsBeforeDeviceRuns()
{
    QFETCH(QString, command);
    QFETCH(Args, args);
    // A bare engine rather than a LiveRig, so no device is there and nothing marks one as started.
    CortexCore engine;
    CommandRig commands(&engine);
    // Switched on first so that the grab commands cannot be refused for lack of grab mode.
    commands.call("enabledatagrabmode");
    const QJsonObject reply = commands.call(command, args);
    QCOMPARE(reply.value("error").toString(), NotConnected);
    // Compared as a JSON value and not through toBool(), because a missing "result" would also
    // read as false there.
    QCOMPARE(reply.value("result"), QJsonValue(false));
    // The complete set of keys is checked, so a refused call may not carry a partly filled data
    // member. Only "currentdeviceinfo" adds one, telling whether a search runs.
    QStringList keys{"error", "result"};
    if (command == "currentdeviceinfo") {
        keys.prepend("searching");
        QCOMPARE(reply.value("searching"), QJsonValue(false));
    }
    // QJsonObject::keys() returns sorted names, so the expected list has to be sorted too.
    keys.sort();
    QCOMPARE(reply.keys(), keys);

    // What needs no device answers.
    QCOMPARE(commands.call("getdatastoragetime").value("storageTime"), QJsonValue(10));
    // These calls go to the same engine without a device, which shows that the guard belongs to
    // the single commands and not to the call path as a whole.
    QCOMPARE(commands.call("getfilters").value("result"), QJsonValue(true));
    QCOMPARE(commands.call("listdevices").value("devices"), QJsonValue(QJsonArray()));
    QCOMPARE(commands.call("devicecount").value("deviceCount"), QJsonValue(0));
}

void LiveApiTest::grabModeGuardDrainsNothing_data()
{
    QTest::addColumn<QString>("command");
    // Name of the reply member that carries the gathered values; it has to be absent from a
    // refusal and filled after grab mode is back.
    QTest::addColumn<QString>("member");
    QTest::newRow("grabfiltereddata") << "grabfiltereddata" << "data";
    QTest::newRow("grabrawdata") << "grabrawdata" << "data";
    QTest::newRow("grabspectrum") << "grabspectrum" << "spectrum";
    QTest::newRow("getspectrum") << "getspectrum" << "spectrum";
    QTest::newRow("rhythmshistory") << "rhythmshistory" << "history";
    QTest::newRow("rhythms") << "rhythms" << "rhythms";
}

// Refused without grab mode even with a device; what was gathered before stays for the next grab.
void LiveApiTest::grabModeGuardDrainsNothing()
{
    QFETCH(QString, command);
    QFETCH(QString, member);
    ToneRig rig;
    rig.commands.call("enabledatagrabmode");
    // 1.5 s of signal exceeds the 1 s window, so spectra and rhythms have been gathered as well as
    // samples.
    rig.feed(6);
    // Switching grab mode off must leave the queues alone, since the blocks fed above are expected
    // back at the end.
    rig.commands.call("disabledatagrabmode");
    const QJsonObject refused = rig.commands.call(command);
    QCOMPARE(refused.value("error").toString(), GrabModeError);
    QCOMPARE(refused.value("result"), QJsonValue(false));
    QVERIFY(!refused.contains(member));

    QVERIFY(rig.commands.call("enabledatagrabmode").value("result").toBool());
    // The second call must not start the queues afresh: the 150 samples fed before are still asked
    // for below.
    QVERIFY(rig.commands.call("enabledatagrabmode").value("result").toBool()); // twice is harmless
    const QJsonObject reply = rig.commands.call(command);
    QCOMPARE(reply.value("result"), QJsonValue(true));
    const QJsonArray gathered = reply.value(member).toArray();
    // For samples the exact count is known: channel 0 holds 6 * 25 = 150 values, so neither the
    // refusal nor the switching lost one. The spectrum and rhythm rows are checked for being
    // non-empty only.
    if (member == "data")
        QCOMPARE(gathered.first().toArray().size(), 6 * 25);
    else
        QVERIFY(!gathered.isEmpty());
    // Without grab mode the plain copies still answer.
    rig.commands.call("disabledatagrabmode");
    // The command's name is passed as the message, because a failure inside the loop would not
    // tell which one refused.
    for (const char *plain : {"filtereddata", "rawdata", "lastspectrum", "meditation"})
        QVERIFY2(rig.commands.call(plain).value("result").toBool(), plain);
}

void LiveApiTest::singleArgumentLookup_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<Args>("args");
    // The transport as a number, cast to Referrer::Transport in the test: 0 for HTTP and 1 for
    // WebSocket, as the row names show.
    QTest::addColumn<int>("referrer");
    QTest::addColumn<QString>("error");
    // Over HTTP the hint shows the query form alone.
    const auto http = [](const char *name) {
        return QStringLiteral("Please specify 'value' as an argument (e.g. '%1?value=XXX')").arg(name);
    };
    // Over WebSocket the hint adds the JSON form. QString::arg replaces every %1 at once, so the
    // one argument fills both examples.
    const auto ws = [](const char *name) {
        return QStringLiteral("Please specify 'value' as an argument (e.g. '%1?value=XXX' or {\"command\": \"%1\", "
                              "\"value\": \"XXX\"})").arg(name);
    };
    for (const char *name : {"makefavorite", "setdatastoragetime", "setlpf", "sethpf", "setbsf"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1 http").arg(name))) << name << Args() << 0 << http(name);
        QTest::newRow(qPrintable(QStringLiteral("%1 websocket").arg(name))) << name << Args() << 1 << ws(name);
        // Argument names are case sensitive: "Value" counts as missing although 5 would be a
        // usable value.
        QTest::newRow(qPrintable(QStringLiteral("%1 Value").arg(name))) << name << Args{{"Value", "5"}} << 0 << http(name);
    }
    // The commands that accept either of two arguments have one text for both transports. "SN"
    // fails by its case, "index" and "channels" because they do not choose a device.
    const QString anyOf = QStringLiteral("Please specify any of 'sn' or 'id' as an argument");
    QTest::newRow("getdeviceinfo SN") << "getdeviceinfo" << Args{{"SN", "1234"}} << 0 << anyOf;
    QTest::newRow("getdeviceinfo index") << "getdeviceinfo" << Args{{"index", "0"}} << 1 << anyOf;
    QTest::newRow("startdevice none") << "startdevice" << Args{{"channels", "4"}} << 0 << anyOf;
    // Here the argument is accepted and the lookup goes on to the device list, which is empty, so
    // the error is a different one.
    const QString noDevices = QStringLiteral("There are no devices to choose from");
    QTest::newRow("getdeviceinfo empty list") << "getdeviceinfo" << Args{{"id", "0"}} << 0 << noDevices;
    QTest::newRow("startdevice empty list") << "startdevice" << Args{{"sn", "x"}} << 0 << noDevices;
}

void LiveApiTest::singleArgumentLookup()
{
    QFETCH(QString, command);
    QFETCH(Args, args);
    QFETCH(int, referrer);
    QFETCH(QString, error);
    LiveRig rig(2, 100.0f);
    CommandRig commands(&rig.engine);
    float before[4], after[4];
    // Filters and storage time are read around the call, because a refused setter must leave the
    // engine as it was.
    rig.engine.getFilters(before[0], before[1], before[2], before[3]);
    const QJsonObject reply = commands.call(command, args, Referrer::Transport(referrer));
    QCOMPARE(reply.value("error").toString(), error);
    QCOMPARE(reply.value("result"), QJsonValue(false));
    rig.engine.getFilters(after[0], after[1], after[2], after[3]);
    QCOMPARE(QVector<float>(after, after + 4), QVector<float>(before, before + 4));
    // 10 seconds is what a new engine starts with, so any other number would mean that the refused
    // call had set it.
    QCOMPARE(rig.engine.getStorageTimeSeconds(), 10);
}

void LiveApiTest::samplesAreTruncatedCopies()
{
    LiveRig rig(2, 100.0f);
    CommandRig commands(&rig.engine);
    // Constant channels of either sign show the direction of the cut: 12.3456 must come back as
    // 12.34 and -12.3456 as -12.34. The raw data is used because filtering would change the
    // values.
    rig.feed({QVector<float>(10, 12.3456f), QVector<float>(10, -12.3456f)});
    const QJsonArray raw = commands.call("rawdata").value("data").toArray();
    QCOMPARE(raw.size(), 2);
    QCOMPARE(numbers(raw[0].toArray()), QVector<double>(10, 12.34));
    QCOMPARE(numbers(raw[1].toArray()), QVector<double>(10, -12.34));

    for (int b = 0; b < 12; ++b)
        rig.feed(toneBlock(b, 25, 100.0f));
    const QJsonObject reply = commands.call("filtereddata");
    QCOMPARE(reply.value("result"), QJsonValue(true));
    // Read after the reply with no block in between, so the engine's copy and the reply hold the
    // same samples.
    const ChannelDataVector filtered = rig.engine.getFilteredData();
    const QJsonArray data = reply.value("data").toArray();
    QCOMPARE(data.size(), 2);
    for (int c = 0; c < 2; ++c)
        QCOMPARE(numbers(data[c].toArray()), truncatedChannel(filtered[c]));
    // Copies: the same again while no block came.
    QCOMPARE(commands.call("filtereddata").value("data").toArray(), data);
}

// Grabs at irregular moments (some right after another) join into the filtered stream with no
// gap and no repeat; the raw and filtered queues drain independently.
void LiveApiTest::grabbedPiecesJoinIntoTheStream()
{
    LiveRig rig(2, 100.0f);
    CommandRig commands(&rig.engine);
    // 60 s is far more than the 3.5 s fed below, so no sample ages out and the joined pieces can
    // be compared with the whole stream.
    commands.call("setdatastoragetime", {{"value", "60"}});
    commands.call("enabledatagrabmode");
    QVector<QVector<double>> joined(2);
    // Blocks fed before each grab, 14 in all or 350 samples per channel. A zero means a grab
    // directly after the previous one, which must succeed with empty channel arrays.
    const QVector<int> grabsAfterBlock{1, 1, 3, 0, 0, 2, 1, 5, 1};
    int block = 0;
    for (int blocksBefore : grabsAfterBlock) {
        for (int i = 0; i < blocksBefore; ++i)
            rig.feed(toneBlock(block++, 25, 100.0f));
        const QJsonObject reply = commands.call("grabfiltereddata");
        QCOMPARE(reply.value("result"), QJsonValue(true));
        const QJsonArray data = reply.value("data").toArray();
        QCOMPARE(data.size(), 2); // one array per channel, empty or not
        for (int c = 0; c < 2; ++c) {
            const QVector<double> piece = numbers(data[c].toArray());
            // Checking the size of each piece locates a gap or repeat at the grab that caused it;
            // the comparison after the loop would only say that the streams differ.
            QCOMPARE(piece.size(), blocksBefore * 25);
            joined[c] += piece;
        }
    }
    // The engine's stored stream still holds everything after nine grabs, since a grab drains its
    // own queue and not this copy.
    const ChannelDataVector stream = rig.engine.getFilteredData();
    for (int c = 0; c < 2; ++c)
        QCOMPARE(joined[c], truncatedChannel(stream[c]));
    const QJsonArray raw = commands.call("grabrawdata").value("data").toArray();
    // Raw samples have not been grabbed so far, so all 14 * 25 = 350 are still waiting although
    // the filtered queue was emptied.
    QCOMPARE(raw[0].toArray().size(), block * 25);
    // The grab before took everything, so channel 1 is present but empty.
    QCOMPARE(commands.call("grabrawdata").value("data").toArray()[1].toArray().size(), 0);
}

void LiveApiTest::storageTime_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("accepted");
    // Both ends of the range are accepted, and 0 and 3601 lie just outside it.
    QTest::newRow("1") << "1" << true;
    QTest::newRow("3600") << "3600" << true;
    QTest::newRow("0") << "0" << false;
    QTest::newRow("3601") << "3601" << false;
    // A fraction is refused and not rounded to a whole second.
    QTest::newRow("10.5") << "10.5" << false;
    QTest::newRow("abc") << "abc" << false;
    QTest::newRow("empty (a JSON number over WebSocket)") << "" << false;
    QTest::newRow("-5") << "-5" << false;
}

void LiveApiTest::storageTime()
{
    QFETCH(QString, value);
    QFETCH(bool, accepted);
    // Storage time belongs to the engine and needs no device, so no LiveRig is used.
    CortexCore engine;
    CommandRig commands(&engine);
    const QJsonObject reply = commands.call("setdatastoragetime", {{"value", value}});
    QCOMPARE(reply.value("result").toBool(), accepted);
    if (accepted) {
        // A successful set answers with "result" alone; the new value has to be asked for
        // separately.
        QCOMPARE(reply.keys(), QStringList{"result"});
        QCOMPARE(commands.call("getdatastoragetime").value("storageTime"), QJsonValue(value.toInt()));
    } else {
        QCOMPARE(reply.value("error").toString(), QStringLiteral("Provide a number between 1 and 3600 seconds"));
        // Read from the engine directly, which shows that the starting value of 10 survived the
        // refusal.
        QCOMPARE(engine.getStorageTimeSeconds(), 10);
    }
}

void LiveApiTest::storageTimeBoundsTheReplies()
{
    LiveRig rig(2, 250.0f);
    CommandRig commands(&rig.engine);
    for (int b = 0; b < 50; ++b) // 5 s
        rig.feed(toneBlock(b, 25, 250.0f));
    // 50 blocks of 25 samples at 250 Hz are 5 s, within the initial 10 s, so all 1250 samples are
    // returned.
    QCOMPARE(commands.call("filtereddata").value("data").toArray()[0].toArray().size(), 1250);
    QVERIFY(commands.call("setdatastoragetime", {{"value", "2"}}).value("result").toBool());
    // One more block comes in before the sizes are read, so what is pinned is the length after the
    // next block and not right after the setting: 2 s * 250 Hz = 500 samples.
    rig.feed(toneBlock(50, 25, 250.0f));
    for (const char *name : {"filtereddata", "rawdata"}) {
        const QJsonArray data = commands.call(name).value("data").toArray();
        QCOMPARE(data[0].toArray().size(), 500);
        QCOMPARE(data[1].toArray().size(), 500);
    }
}

void LiveApiTest::filterValues_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("error"); // empty: accepted
    // The value the named filter must hold afterwards. For refused rows it is the one set at the
    // start of the test: 40 for LPF, 2 for HPF, 50 for BSF.
    QTest::addColumn<float>("expected");
    const QString range = QStringLiteral("Filter value should be between 0 (off) and 100 Hz, '%1' given");
    const QString parse = QStringLiteral("Could not parse '%1' as float");
    QTest::newRow("setlpf 100") << "setlpf" << "100" << "" << 100.0f;
    QTest::newRow("setlpf 0 (off)") << "setlpf" << "0" << "" << 0.0f;
    QTest::newRow("setlpf 30.5") << "setlpf" << "30.5" << "" << 30.5f;
    QTest::newRow("setlpf 100.5") << "setlpf" << "100.5" << range.arg("100.5") << 40.0f;
    QTest::newRow("setlpf -1") << "setlpf" << "-1" << range.arg("-1") << 40.0f;
    QTest::newRow("setlpf abc") << "setlpf" << "abc" << parse.arg("abc") << 40.0f;
    QTest::newRow("setlpf empty") << "setlpf" << "" << parse.arg("") << 40.0f;
    // "nan" does parse as a float, so the range check has to refuse it. Every ordered comparison
    // with NaN is false, so a check for "below 0 or above 100" would let it through; it must ask
    // whether the value lies inside.
    QTest::newRow("setlpf nan") << "setlpf" << "nan" << range.arg("nan") << 40.0f;
    QTest::newRow("setlpf NaN") << "setlpf" << "NaN" << range.arg("NaN") << 40.0f;
    QTest::newRow("setlpf inf") << "setlpf" << "inf" << range.arg("inf") << 40.0f;
    QTest::newRow("setlpf -inf") << "setlpf" << "-inf" << range.arg("-inf") << 40.0f;
    QTest::newRow("sethpf 1.5") << "sethpf" << "1.5" << "" << 1.5f;
    QTest::newRow("sethpf nan") << "sethpf" << "nan" << range.arg("nan") << 2.0f;
    QTest::newRow("setbsf 60") << "setbsf" << "60" << "" << 60.0f;
    // Parses as 1000 and is out of range. The message quotes the text as given and not the parsed
    // number.
    QTest::newRow("setbsf 1e3") << "setbsf" << "1e3" << range.arg("1e3") << 50.0f;
}

void LiveApiTest::filterValues()
{
    QFETCH(QString, command);
    QFETCH(QString, value);
    QFETCH(QString, error);
    QFETCH(float, expected);
    LiveRig rig(2, 100.0f);
    CommandRig commands(&rig.engine);
    // Four different values, set before the spy exists so that this change is not counted as a
    // rebuild caused by the command.
    rig.engine.setFilters(40.0f, 2.0f, 50.0f, 25.0f);
    QSignalSpy rebuilt(&rig.engine, &CortexCore::dataRecreated);
    // Over HTTP a connection thread calls it.
    const QJsonObject reply = commands.callFromThread(command, {{"value", value}});
    QCOMPARE(reply.value("error").toString(), error);
    QCOMPARE(reply.value("result").toBool(), error.isEmpty());
    // An accepted value rebuilds the data exactly once, and a refused one must not rebuild it at
    // all.
    QCOMPARE(rebuilt.count(), error.isEmpty() ? 1 : 0);

    const QJsonObject filters = commands.call("getfilters");
    // The command's name gives the reply member: "setlpf" without its first three letters is
    // "LPF".
    const QString own = command.mid(3).toUpper();
    QMap<QString, double> values{{"LPF", 40.0}, {"HPF", 2.0}, {"BSF", 50.0}, {"BSF2", 25.0}};
    values[own] = double(expected);
    // All four are compared, so a setter that also touched another filter fails, BSF2 included,
    // which has no row of its own.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        QCOMPARE(filters.value(it.key()).toDouble(), it.value());
}

void LiveApiTest::setFiltersRestoresDefaults()
{
    LiveRig rig(2, 100.0f);
    CommandRig commands(&rig.engine);
    // Every filter is moved off its default, so the reply below cannot match by leaving one
    // untouched.
    rig.engine.setFilters(30.0f, 1.0f, 60.0f, 25.0f);
    const QJsonObject reply = commands.callFromThread("setfilters");
    // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so the
    // commas of the initializer would split the macro's arguments.
    QCOMPARE(reply, (QJsonObject{{"LPF", 40.0}, {"HPF", 2.0}, {"BSF", 50.0}, {"BSF2", 0.0}, {"result", true}}));
    const QJsonObject filters = commands.call("getfilters");
    QCOMPARE(filters, reply);
}

void LiveApiTest::spectrumCommands()
{
    ToneRig rig;
    // Right after grab mode is switched on, before any block: an empty history and the parameters.
    rig.commands.call("enabledatagrabmode");
    rig.feed(1);
    // Drains whatever the first block left in the history, so the next call sees an empty one.
    rig.commands.call("grabspectrum");
    // An empty history is a success and still carries the parameters, so a client can set up its
    // axis before the first spectrum.
    QJsonObject empty = rig.commands.call("getspectrum");
    QCOMPARE(empty.value("spectrum"), QJsonValue(QJsonArray()));
    QCOMPARE(empty.value("windowSeconds"), QJsonValue(1.0));
    QCOMPARE(empty.value("windowStepSeconds"), QJsonValue(0.5));
    QCOMPARE(empty.value("hanningPercent"), QJsonValue(50.0));
    QCOMPARE(empty.value("deviceFrequencyHz"), QJsonValue(100.0));
    QCOMPARE(empty.value("frequencyStepHz").toDouble(), double(rig.engine.engine.getSpectrumFrequencyStep()));
    QCOMPARE(empty.value("result"), QJsonValue(true));

    rig.feed(6);
    const QJsonObject last = rig.commands.call("lastspectrum");
    const ChannelDataVector spectra = rig.engine.engine.getLastSpectrum();
    const QJsonArray block = last.value("spectrum").toArray();
    QCOMPARE(block.size(), 2);
    for (int c = 0; c < 2; ++c)
        QCOMPARE(numbers(block[c].toArray()), truncatedChannel(spectra[c]));
    // The peak of channel 0 (10 Hz) sits at 10 Hz on the axis the reply describes.
    const QVector<double> first = numbers(block[0].toArray());
    // The index of the largest value times the step gives its frequency. The 10 Hz tone must fall
    // into the nearest bin, hence the tolerance of half a step.
    const int peak = int(std::max_element(first.begin(), first.end()) - first.begin());
    const double step = last.value("frequencyStepHz").toDouble();
    QVERIFY(std::abs(peak * step - 10.0) <= step / 2);

    // getspectrum twice overlaps; grabspectrum twice holds only what came in between.
    const QJsonArray copy1 = rig.commands.call("getspectrum").value("spectrum").toArray();
    rig.feed(2);
    const QJsonArray copy2 = rig.commands.call("getspectrum").value("spectrum").toArray();
    // The history was emptied above, so six blocks give six entries and two more give eight.
    // Entries count blocks here, not the 0.5 s steps.
    QCOMPARE(copy1.size(), 6);
    QCOMPARE(copy2.size(), 8);
    for (int i = 0; i < copy1.size(); ++i)
        QCOMPARE(copy2[i], copy1[i]);
    const QVector<TimestampedData> history = rig.engine.engine.getSpectrumData();
    QCOMPARE(copy2.last().toObject().value("t").toDouble(), double(history.last().timestamp));
    // Both sides go through the same conversion, so this checks which data is sent and not how
    // numbers are formatted.
    QCOMPARE(copy2.last().toObject().value("d").toArray(), DataServerCommand::matrixToJson(history.last().data));

    const QJsonArray grab1 = rig.commands.call("grabspectrum").value("spectrum").toArray();
    // Equal to the last copy, which shows that getspectrum took nothing out.
    QCOMPARE(grab1, copy2);
    rig.feed(3);
    const QJsonArray grab2 = rig.commands.call("grabspectrum").value("spectrum").toArray();
    QCOMPARE(grab2.size(), 3);
    // Later timestamps rule out that the second grab returned three old entries again.
    QVERIFY(grab2.first().toObject().value("t").toDouble() > grab1.last().toObject().value("t").toDouble());
    // Both commands read one history, so after a grab getspectrum has nothing to show either.
    QCOMPARE(rig.commands.call("getspectrum").value("spectrum"), QJsonValue(QJsonArray()));
}

void LiveApiTest::rhythmCommands()
{
    ToneRig rig;
    rig.commands.call("enabledatagrabmode");
    rig.feed(8);
    const QJsonObject reply = rig.commands.call("rhythms");
    const QVector<StandartRhythmSample> samples = rig.engine.engine.getLastStandartRhythms();
    const QJsonArray rhythms = reply.value("rhythms").toArray();
    QCOMPARE(rhythms.size(), 2);
    for (int c = 0; c < 2; ++c) {
        const QJsonObject r = rhythms[c].toObject();
        // The keys come back sorted by name, so the list is alphabetical and not in band order.
        QCOMPARE(r.keys(), (QStringList{"alpha", "beta", "delta", "gamma", "t", "theta"}));
        // Untruncated: the engine's floats exactly.
        QCOMPARE(r.value("alpha").toDouble(), double(samples[c].alpha));
        QCOMPARE(r.value("beta").toDouble(), double(samples[c].beta));
        QCOMPARE(r.value("gamma").toDouble(), double(samples[c].gamma));
        QCOMPARE(r.value("delta").toDouble(), double(samples[c].delta));
        QCOMPARE(r.value("theta").toDouble(), double(samples[c].theta));
        // The timestamp travels as a JSON number. A double holds whole numbers up to 2^53 exactly,
        // so the cast back loses nothing below that.
        QCOMPARE(qint64(r.value("t").toDouble()), samples[c].timestamp);
    }
    // The comparisons above would also hold if every band were zero; this one requires that the
    // tone was really measured.
    QVERIFY(rhythms[0].toObject().value("alpha").toDouble() > 50.0); // the 10 Hz channel

    const QJsonArray first = rig.commands.call("rhythmshistory").value("history").toArray();
    QVERIFY(!first.isEmpty());
    // The newest history entry is the same set that "rhythms" returned, so that command did not
    // drain the history.
    QCOMPARE(first.last().toArray(), rhythms);
    QCOMPARE(rig.commands.call("rhythmshistory").value("history"), QJsonValue(QJsonArray()));
    rig.feed(4); // two more spectra (one every 0.5 s)
    const QJsonArray later = rig.commands.call("rhythmshistory").value("history").toArray();
    // Four blocks are 1 s, which at a step of 0.5 s makes two entries. Unlike the spectrum
    // history, this one grows per spectrum and not per block.
    QCOMPARE(later.size(), 2);
    QCOMPARE(later[0].toArray().size(), 2);
}

void LiveApiTest::indexesWithoutMetering()
{
    LiveRig rig(2, 100.0f);
    CommandRig commands(&rig.engine);
    rig.feed(toneBlock(0, 25, 100.0f));
    commands.call("enabledatagrabmode");
    // With a device but no metering the call succeeds and -1 stands for "no value", unlike the
    // refusal without a device.
    QCOMPARE(commands.call("meditation"), (QJsonObject{{"meditation", -1}, {"result", true}}));
    QCOMPARE(commands.call("concentration"), (QJsonObject{{"concentration", -1}, {"result", true}}));
    QCOMPARE(commands.call("meditationhistory"), (QJsonObject{{"history", QJsonArray()}, {"result", true}}));
    QCOMPARE(commands.call("bci"),
             (QJsonObject{{"mental_state", -1}, {"meditation", -1}, {"concentration", -1}, {"result", true}}));
}

void LiveApiTest::indexesAndHistories()
{
    LiveRig rig(2, 250.0f);
    CommandRig commands(&rig.engine);
    rig.engine.startSpectrumCalculation(1.0f, 0.2f, 50.0f);
    // Index 0 answers "meditation" and index 1 "concentration", as the comparisons below rely on.
    // Both are computed from channels 0 and 1.
    for (int index : {0, 1})
        rig.engine.startMetaIndexMetering(index, QVector<int>{0, 1}, 0, 100, 0, 100, 0, 100, 1000, 1000, 10, 16, true);
    commands.call("enabledatagrabmode");
    // 25 samples at 250 Hz last 0.1 s, hence ten blocks per second. `from` must be the second
    // where the previous call ended: feedSeconds(3, 1) feeds blocks 30 to 39 and so continues the
    // tones of feedSeconds(0, 3).
    const auto feedSeconds = [&](int from, int seconds) {
        for (int b = from * 10; b < (from + seconds) * 10; ++b)
            rig.feed({sines(25, 250.0f, {{10.0, 100.0}, {20.0, 30.0}}, 0.0, b * 25),
                      sines(25, 250.0f, {{10.0, 60.0}, {6.0, 40.0}}, 0.0, b * 25)});
    };
    feedSeconds(0, 3);
    const RhythmNormSample meditation = rig.engine.getLastMetaIndexResult(0);
    const RhythmNormSample concentration = rig.engine.getLastMetaIndexResult(1);
    // Rules out the -1 of an index without a value, with which the comparisons below would pass
    // without any metering.
    QVERIFY(meditation.level >= 0.0f);
    QCOMPARE(commands.call("meditation").value("meditation").toDouble(), double(meditation.level));
    QCOMPARE(commands.call("concentration").value("concentration").toDouble(), double(concentration.level));
    const QJsonObject bci = commands.call("bci");
    // "bci" cuts the level to a whole number, so 57.9 would be sent as 57, while "meditation"
    // sends it uncut.
    QCOMPARE(bci.value("meditation").toDouble(), std::trunc(double(meditation.level)));
    QCOMPARE(bci.value("concentration").toDouble(), std::trunc(double(concentration.level)));
    // Stays at -1 although both indexes are being metered.
    QCOMPARE(bci.value("mental_state"), QJsonValue(-1));

    const QJsonArray first = commands.call("meditationhistory").value("history").toArray();
    // A lower bound only, because the number of results from the first 3 s also depends on how
    // long the window and the metering take to fill.
    QVERIFY(first.size() >= 5);
    const QJsonObject newest = first.last().toObject();
    QCOMPARE(newest.keys(), (QStringList{"t", "v"}));
    QCOMPARE(newest.value("v").toDouble(), double(meditation.level));
    QCOMPARE(qint64(newest.value("t").toDouble()), meditation.timestamp);
    QCOMPARE(commands.call("meditationhistory").value("history"), QJsonValue(QJsonArray()));
    feedSeconds(3, 1);
    const QJsonArray second = commands.call("meditationhistory").value("history").toArray();
    // The meter has warmed up by now, so the count is exact: 1 s / 0.2 s = 5.
    QCOMPARE(second.size(), 5); // a spectrum every 0.2 s
    QVERIFY(second.first().toObject().value("t").toDouble() > newest.value("t").toDouble());
    // The concentration history is drained on its own.
    QCOMPARE(commands.call("concentrationhistory").value("history").toArray().size(), first.size() + 5);
}

void LiveApiTest::bciCustomAlgorithms()
{
    LiveRig rig(2, 100.0f);
    CommandRig commands(&rig.engine);
    rig.engine.addCustomBCIAlgorithm(new FixedAlgorithm("Focus", 42.75, true));
    rig.engine.addCustomBCIAlgorithm(new FixedAlgorithm("Hidden", 7.0, false));
    // The algorithms get their first value from a block, so one has to be fed after adding them.
    rig.feed(toneBlock(0, 25, 100.0f));
    // "Hidden" is absent because it is not visible, and 42.75 keeps its fraction, unlike the two
    // built-in indexes.
    const QJsonObject expected{{"mental_state", -1}, {"meditation", -1}, {"concentration", -1}, {"Focus", 42.75},
                               {"result", true}};
    QCOMPARE(commands.call("bci"), expected);
    // Before its first value an algorithm is left out.
    rig.engine.addCustomBCIAlgorithm(new FixedAlgorithm("meditation", 3.5, true));
    // The algorithm just added has seen no block yet, so the reply is unchanged and its name does
    // not disturb the built-in member.
    QCOMPARE(commands.callFromThread("bci"), expected);
    // An algorithm named like a member replaces it: it is written later.
    rig.feed(toneBlock(1, 25, 100.0f));
    QCOMPARE(commands.call("bci").value("meditation"), QJsonValue(3.5));
}

void LiveApiTest::annotations()
{
    QTemporaryDir folder;
    LiveRig rig(2, 100.0f);
    CommandRig commands(&rig.engine);
    rig.feed(toneBlock(0, 25, 100.0f));
    // The text is required; a position alone is not enough.
    QCOMPARE(commands.call("addedfannotation", {{"pos", "5"}}),
             (QJsonObject{{"error", "Provide 'text' parameter"}, {"result", false}}));
    // No record: "pos" -1 and false, saying why.
    QCOMPARE(commands.call("addedfannotation", {{"text", "Start"}, {"pos", "5000"}, {"duration", "1000"}}),
             (QJsonObject{{"pos_ms", 5000}, {"dur", 1000}, {"pos", -1}, {"error", "No record is being written"},
                          {"result", false}}));

    rig.engine.startRecord(folder.filePath("rec"), false);
    QVERIFY(rig.engine.isRecording());
    // Eight blocks of 0.25 s put 2 s into the record before the first annotation.
    for (int b = 1; b < 9; ++b)
        rig.feed(toneBlock(b, 25, 100.0f));
    const QJsonObject now = commands.callFromThread("addedfannotation", {{"text", "Start"}});
    QCOMPARE(now.value("result"), QJsonValue(true));
    // Without a given position the call chooses one itself, and only a lower bound is checked.
    // "pos_ms" is missing because it echoes an argument that was not given.
    QVERIFY(now.value("pos").toInt() >= 0);
    QVERIFY(!now.contains("pos_ms"));
    // Position 5000 lies beyond the 2 s recorded so far and is still accepted as given.
    QCOMPARE(commands.call("addedfannotation", {{"text", "Mark"}, {"pos", "5000"}, {"duration", "1000"}}),
             (QJsonObject{{"pos_ms", 5000}, {"dur", 1000}, {"pos", 5000}, {"result", true}}));
    // A numeric JSON member arrives as its text; a text that is no whole number is refused and
    // adds nothing.
    QCOMPARE(commands.call("addedfannotation", {{"text", "Zero"}, {"pos", "0"}}, Referrer::WebSocket),
             (QJsonObject{{"pos_ms", 0}, {"pos", 0}, {"result", true}}));
    // A plain conversion would turn "abc" into 0 and put the annotation at the start of the
    // record, so the text has to be checked and not just converted.
    QCOMPARE(commands.call("addedfannotation", {{"text", "Never"}, {"pos", "abc"}}),
             (QJsonObject{{"error", "'pos' must be a whole number, not 'abc'"}, {"result", false}}));
    QCOMPARE(commands.call("addedfannotation", {{"text", "Never"}, {"duration", "1.5"}}),
             (QJsonObject{{"error", "'duration' must be a whole number, not '1.5'"}, {"result", false}}));
    rig.engine.stopRecord();
}

void LiveApiTest::montageAndRecordState()
{
    QTemporaryDir folder;
    LiveRig rig(4, 100.0f);
    CommandRig commands(&rig.engine);
    rig.feed(constantBlock(4, 25, 1.0f));

    const QJsonObject info = commands.call("currentdeviceinfo");
    // BSF2 and recordDuration are not among the keys yet; they are expected further down, once
    // BSF2 is 60 and a record runs.
    QCOMPARE(info.keys(), (QStringList{"BSF", "HPF", "LPF", "currentChannels", "currentChannelsNames",
                                       "currentFrequency", "device", "isRecording", "quality", "result",
                                       "searching"}));
    QCOMPARE(info.value("currentChannels"), QJsonValue(4));
    QCOMPARE(info.value("currentFrequency"), QJsonValue(100.0));
    // Until names are set, the channels are named by their index.
    QCOMPARE(info.value("currentChannelsNames").toArray(), QJsonArray({"0", "1", "2", "3"}));
    QCOMPARE(info.value("quality").toArray().size(), 4);
    QVERIFY(!info.value("device").toObject().contains("channelModes"));
    QCOMPARE(info.value("device").toObject().keys(),
             (QStringList{"battery", "maxChannels", "model", "name", "preferredChannelCount", "serialNumber"}));

    QSignalSpy rebuilt(&rig.engine, &CortexCore::dataRecreated);
    const QString noNames = QStringLiteral("Please specify 'channelnames' as an argument (e.g. 'setmontage?channelnames=XXX')");
    QCOMPARE(commands.call("setmontage", {{"channelnames", "O1,O2"}}),
             (QJsonObject{{"error", "The montage has 4 channels, 2 names were given"}, {"result", false}}));
    QCOMPARE(commands.call("setmontage"), (QJsonObject{{"error", noNames}, {"result", false}}));
    // "channelNames" with a capital N is a different argument, so the reply is the same as for
    // none, although four names fit the montage.
    QCOMPARE(commands.call("setmontage", {{"channelNames", "A,B,C,D"}}), (QJsonObject{{"error", noNames}, {"result", false}}));
    // The three refused calls must not have rebuilt the data.
    QCOMPARE(rebuilt.count(), 0);
    // The text is split at commas and nothing else: the empty second part and the space before T3
    // are kept. Dropping the empty part would leave three names, which the count check refuses.
    QCOMPARE(commands.callFromThread("setmontage", {{"channelnames", "O1,,O2, T3"}}), (QJsonObject{{"result", true}}));
    QCOMPARE(rig.engine.getCurrentMontageChannelNames(), (QStringList{"O1", "", "O2", " T3"}));
    QCOMPARE(commands.call("currentdeviceinfo").value("currentChannelsNames").toArray(),
             QJsonArray({"O1", "", "O2", " T3"}));

    rig.engine.setFilters(40.0f, 2.0f, 50.0f, 60.0f);
    rig.engine.startRecord(folder.filePath("rec"), false);
    // 100 samples are 1 s of record, so there is a duration to report.
    rig.feed(constantBlock(4, 100, 1.0f));
    const QJsonObject recording = commands.call("currentdeviceinfo");
    QCOMPARE(recording.value("BSF2"), QJsonValue(60.0));
    QCOMPARE(recording.value("isRecording"), QJsonValue(true));
    QCOMPARE(recording.value("recordDuration"), QJsonValue(double(rig.engine.currentRecordDuration())));
    // The second list has the wrong number of names as well, yet the same error is expected:
    // recording is checked before the count.
    for (const Args &args : {Args{{"channelnames", "A,B,C,D"}}, Args{{"channelnames", "A"}}})
        QCOMPARE(commands.call("setmontage", args),
                 (QJsonObject{{"error", "Cannot change montage while recording is on"}, {"result", false}}));
    // A refusal during the record leaves the names set earlier in place.
    QCOMPARE(rig.engine.getCurrentMontageChannelNames(), (QStringList{"O1", "", "O2", " T3"}));
    rig.engine.stopRecord();
}

void LiveApiTest::descriptionsInRussian()
{
    QTranslator russian;
    // Loaded from the application's resources, so the test program must have the translation file
    // built in.
    QVERIFY(russian.load(QStringLiteral(":/translations/KorvantisPro_ru_RU.qm")));
    QCoreApplication::installTranslator(&russian);
    CortexCore engine;
    CommandRig commands(&engine);
    for (HTWSCommand *command : commands.catalogue.commands) {
        // Descriptions are fetched while the translator is installed, together with the texts for
        // arguments and return values, so a new command with an untranslated text fails here.
        QStringList texts{command->getDescription()};
        texts += command->getArgumentDescriptions().values();
        texts += command->getReturnsDescriptions().values();
        for (const QString &text : texts) {
            // The two descriptions the catalogue keeps untranslated stay English.
            if (text == "Amount of storage time in seconds" || text == "Percent of 'concentration'"
                || text.isEmpty())
                continue;
            // One Cyrillic letter is enough to pass, so names of commands and arguments inside the
            // text may stay in Latin letters.
            QVERIFY2(text.contains(QRegularExpression("[А-Яа-я]")), qPrintable(command->name() + ": " + text));
        }
    }
    QCoreApplication::removeTranslator(&russian);
    // The same command object now answers in English, so the text is looked up on each call and
    // not stored when the command is built. This holds only after the translator has been removed.
    QCOMPARE(commands.command("meditation")->getDescription(),
             QStringLiteral("Get current 'meditation' percentage ('-1' if the device is unavailable)"));
}
