/*
 * Checks, with Qt Test, how the device, channel and montage records convert to and from JSON and
 * text, and how they copy, move and own their data. Table-driven tests pair a data slot, which
 * fills rows, with a test slot of the same base name, which fetches one row per run and compares
 * the result. The channel tests come before the montage ones, which rely on the same text and JSON
 * forms for whole lists. Channels handed to a montage are raw heap pointers, so several tests also
 * fix who has to delete them.
 */
#include "core/filters/ButterworthFilter.h"
#include "devices/AmplifierChannel.h"
#include "devices/DeviceInfo.h"
#include "devices/Montage.h"
#include "devices/MontageChannel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

// Lets ChannelType be held in a QVariant, which the test table in parseText_data needs for its
// "type" column and QTEST needs to read it back.
Q_DECLARE_METATYPE(ChannelType)

namespace {

// Malformed JSON gives an empty object here instead of an error, so a typo in a literal shows up
// later as a failed comparison.
QJsonObject parseObject(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// The channel is allocated on the heap and belongs to the caller until a montage accepts it. A
// negative index would wrap around in the unsigned cast, so pass 0 or more.
AmplifierChannel *makeChannel(int index, const QString &name, ChannelType type = ChannelType::EEG)
{
    auto *channel = new AmplifierChannel(unsigned(index), 1.0f, type);
    channel->setChannelName(name);
    return channel;
}

// Gathers the index stored in each channel, in list order. This number is separate from the
// position in the montage: a channel with index 5 may sit at position 0.
QList<int> indexes(const Montage &montage)
{
    QList<int> result;
    for (int i = 0; i < montage.size(); ++i)
        result << montage[unsigned(i)]->getIndex();
    return result;
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs them as tests. A slot whose
// name ends in _data is run first to supply the rows for the slot without that ending, so the two
// names must be changed together.
class DeviceRecordsTest : public QObject
{
    Q_OBJECT

private slots:
    // ---- DeviceInfo and MontageChannel ------------------------------------------------------

    void deviceInfoJson_data()
    {
        // The column names must match the names given to QFETCH in deviceInfoJson, and the
        // streamed values must follow the column order and types.
        QTest::addColumn<DeviceInfo>("info");
        QTest::addColumn<QByteArray>("expected");

        QTest::newRow("default") << DeviceInfo()
                                 << QByteArray(R"({"name":"","serialNumber":"","model":"",
            "preferredChannelCount":8,"maxChannels":0,"battery":-1,"channelModes":[]})");

        DeviceInfo headset;
        headset.name = "Korvantis-0042";
        // The note, channelCount and channelNames are filled in although the expected JSON lacks
        // them. Since whole objects are compared, the row fails if toJson starts to write one of
        // them.
        headset.note = "never written";
        headset.serialNumber = "0042";
        headset.model = "Korvantis";
        headset.maxChannels = 8;
        headset.preferredChannelCount = 4;
        headset.channelCount = 4;
        headset.battery = 77;
        // The modes are given in the order 8, 1, 2 and expected as 1, 2, 8, so the row fails if
        // the output follows insertion order.
        headset.channelModes = {{8, 125.0f}, {1, 1000.0f}, {2, 500.0f}};
        headset.channelNames = QStringList{"never", "written"};
        QTest::newRow("modes listed by ascending channel count")
            << headset << QByteArray(R"({"name":"Korvantis-0042","serialNumber":"0042",
            "model":"Korvantis","preferredChannelCount":4,"maxChannels":8,"battery":77,
            "channelModes":[{"channels":1,"frequency":1000},{"channels":2,"frequency":500},
                            {"channels":8,"frequency":125}]})");

        DeviceInfo fractional;
        // 250.5 has an exact binary form, so widening the float to the double used by JSON adds no
        // stray digits to the comparison.
        fractional.channelModes = {{4, 250.5f}};
        QTest::newRow("fractional rate") << fractional << QByteArray(R"({"name":"",
            "serialNumber":"","model":"","preferredChannelCount":8,"maxChannels":0,"battery":-1,
            "channelModes":[{"channels":4,"frequency":250.5}]})");
    }

    void deviceInfoJson()
    {
        QFETCH(DeviceInfo, info);
        QFETCH(QByteArray, expected);
        // Comparing parsed objects makes key order and whitespace in the expected text irrelevant,
        // while the order inside the channelModes array still counts.
        QCOMPARE(info.toJson(), QJsonDocument::fromJson(expected).object());
    }

    // Storing the record in a QVariant and taking it out again needs a registered meta type and
    // working copies of the nested containers. The last check pins the registered type name, which
    // string-based lookups depend on.
    void deviceInfoCopiesAndTravelsAsVariant()
    {
        DeviceInfo info;
        info.name = "Belt";
        info.channelModes = {{2, 500.0f}};
        info.channelNames = QStringList{"A", "B"};
        const QVariant variant = QVariant::fromValue(info);
        const DeviceInfo copy = variant.value<DeviceInfo>();
        QCOMPARE(copy.name, QString("Belt"));
        QCOMPARE(copy.channelModes, info.channelModes);
        QCOMPARE(copy.channelNames, info.channelNames);
        QCOMPARE(QMetaType::typeName(qMetaTypeId<DeviceInfo>()), "DeviceInfo");
    }

    void montageChannelConstructors()
    {
        const MontageChannel plain;
        QCOMPARE(plain.index, -1);
        QCOMPARE(plain.referenceIndex, -1);
        QCOMPARE(plain.lpfOrder, 4);
        QCOMPARE(plain.hpfOrder, 4);
        QCOMPARE(plain.scale, 1.0f);
        QCOMPARE(plain.lpf + plain.hpf + plain.bsf + plain.bsf2, 0.0f);

        // The arguments after the name are index, reference index, low-pass, high-pass, band-stop
        // and scale. The filter orders and bsf2 are not passed and must keep the same defaults as
        // in the plain object.
        const MontageChannel channel("O1", 3, -1, 40, 1, 50, 1);
        QCOMPARE(channel.name, QString("O1"));
        QCOMPARE(channel.index, 3);
        QCOMPARE(channel.referenceIndex, -1);
        QCOMPARE(channel.lpf, 40.0f);
        QCOMPARE(channel.hpf, 1.0f);
        QCOMPARE(channel.bsf, 50.0f);
        QCOMPARE(channel.scale, 1.0f);
        QCOMPARE(channel.lpfOrder, 4);
        QCOMPARE(channel.hpfOrder, 4);
        QCOMPARE(channel.bsf2, 0.0f);

        // The list goes through a QVariant as a whole, so the element type has to be copyable and
        // the list type known to the meta-type system.
        const QList<MontageChannel> list{channel, plain};
        const QList<MontageChannel> copy = QVariant::fromValue(list).value<QList<MontageChannel>>();
        QCOMPARE(copy.size(), 2);
        QCOMPARE(copy.first().name, QString("O1"));
    }

    // ---- AmplifierChannel: choice lists ----------------------------------------------------

    void cutoffChoices_data()
    {
        QTest::addColumn<float>("value");
        QTest::addColumn<QStringList>("choices");
        QTest::addColumn<unsigned>("currentIndex");

        // Positions count from 0: 45 goes between 40 and 50, after "0", "20", "30" and "40", so
        // the current index is 4.
        QTest::newRow("new value sorted in") << 45.0f
            << QStringList{"0", "20", "30", "40", "45", "50", "60", "70"} << 4u;
        // A value already on the list must not be added twice, so the list keeps its seven entries
        // and 40 is found at position 3.
        QTest::newRow("listed value") << 40.0f
            << QStringList{"0", "20", "30", "40", "50", "60", "70"} << 3u;
        // Even the smallest new cutoff goes after "0", which stays the first choice.
        QTest::newRow("below the list") << 7.5f
            << QStringList{"0", "7.5", "20", "30", "40", "50", "60", "70"} << 1u;
        QTest::newRow("above the list") << 100.0f
            << QStringList{"0", "20", "30", "40", "50", "60", "70", "100"} << 7u;
    }

    void cutoffChoices()
    {
        QFETCH(float, value);
        QFETCH(QStringList, choices);
        QFETCH(unsigned, currentIndex);
        AmplifierChannel channel;
        // The one setter call has three effects, checked in turn: the value is stored, the choice
        // list gains it if needed, and the current index points to it.
        channel.setLPF(value);
        QCOMPARE(channel.getLPF(), value);
        QCOMPARE(channel.getLPFValues(), choices);
        QCOMPARE(channel.getCurrentIndexLPF(), currentIndex);
    }

    // Each filter has its own choice list. Setting 0.25 inserts it between "0" and "0.5" at
    // position 1, while 60 is already a band-stop choice, so that list stays at three entries with
    // 60 at position 2.
    void choiceListsPerFilter()
    {
        AmplifierChannel channel;
        QCOMPARE(channel.getHPFValues(), (QStringList{"0", "0.5", "1", "2", "5", "10", "20", "50"}));
        QCOMPARE(channel.getBSFValues(), (QStringList{"0", "50", "60"}));

        channel.setHPF(0.25f);
        channel.setBSF(60);
        QCOMPARE(channel.getHPFValues().mid(0, 3), (QStringList{"0", "0.25", "0.5"}));
        QCOMPARE(channel.getCurrentIndexHPF(), 1u);
        QCOMPARE(channel.getBSFValues().size(), 3);
        QCOMPARE(channel.getCurrentIndexBSF(), 2u);

        // A value set without the choice list (parsed, or copied in) is not found: position 0.
        AmplifierChannel::Filters filters;
        filters.HPF = 3;
        channel.setFilterData(filters);
        QCOMPARE(channel.getHPF(), 3.0f);
        QCOMPARE(channel.getCurrentIndexHPF(), 0u);
        QVERIFY(!channel.getHPFValues().contains("3"));
        // Position 0 has two meanings: the cutoff really is 0, as here, or the value is missing
        // from the list, as with 3 above. Callers who need to tell them apart must read the cutoff
        // itself.
        channel.setFilterData(AmplifierChannel::Filters());
        QCOMPARE(channel.getCurrentIndexHPF(), 0u);
    }

    // Several channels are created and destroyed before the shared lists are checked, so a
    // constructor that appended to them would show up as wrong sizes. The group list runs from "0"
    // to "136", which makes 137 entries.
    void staticLists()
    {
        QVector<AmplifierChannel *> channels;
        for (int i = 0; i < 5; ++i)
            channels << new AmplifierChannel(unsigned(i), 1.0f, ChannelType::EEG);
        qDeleteAll(channels);
        QCOMPARE(AmplifierChannel::st_GroupRange.size(), 137);
        QCOMPARE(AmplifierChannel::st_GroupRange.first(), QString("0"));
        QCOMPARE(AmplifierChannel::st_GroupRange.last(), QString("136"));
        QCOMPARE(AmplifierChannel::st_TypeRange,
                 (QStringList{"EEG", "ECG", "EMG", "EOG", "Resp", "GSR", "PPG", "Temp"}));
        // The shared low-pass and band-stop lists begin with "0 " including a trailing space,
        // while the per-channel lists begin with plain "0". Text from one is therefore not equal
        // to text from the other.
        QCOMPARE(AmplifierChannel::st_LPFRange.first(), QString("0 "));
        QCOMPARE(AmplifierChannel::st_HPFRange.size(), 8);
        QCOMPARE(AmplifierChannel::st_BSFRange, (QStringList{"0 ", "50", "60"}));
    }

    // ---- AmplifierChannel: text form ------------------------------------------------------

    void textFormExample()
    {
        AmplifierChannel channel(3, 1.0f, ChannelType::EEG);
        channel.setChannelName("O1");
        channel.setLPF(40);
        channel.setHPF(0.5f);
        channel.setBSF(50);
        // The text form is one line of nine key=value parts in fixed order, ended by a line break.
        // The band-stop key is BSO here but BSF in the JSON form.
        QCOMPARE(channel.makeTextView(),
                 QByteArray("index=3;name=O1;type=EEG;g1=0;g2=0;scale=1;LPF=40;HPF=0.5;BSO=50\n"));
        // getTextValue takes the 0-based position of a part in that line, so 2 is the type and 8
        // the band-stop. Positions outside 0 to 8 give an empty string.
        QCOMPARE(channel.getTextValue(2), QString("EEG"));
        QCOMPARE(channel.getTextValue(8), QString("50"));
        QCOMPARE(channel.getTextValue(9), QString());
        QCOMPARE(channel.getTextValue(-1), QString());
    }

    void parseText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("name");
        QTest::addColumn<ChannelType>("type");
        QTest::addColumn<unsigned>("g1");
        QTest::addColumn<unsigned>("g2");
        QTest::addColumn<float>("scale");
        QTest::addColumn<float>("lpf");
        QTest::addColumn<float>("hpf");
        QTest::addColumn<float>("bsf");

        // The starting channel: index 9, "start", EMG, 7/8, scale 2, 11/12/13.
        QTest::newRow("full")
            << "index=2;name=Fp1;type=ECG;g1=1;g2=2;scale=0.5;LPF=30;HPF=1;BSO=60"
            << 2 << "Fp1" << ChannelType::ECG << 1u << 2u << 0.5f << 30.0f << 1.0f << 60.0f;
        // Values are assigned by position alone, so a line with its parts reordered would be read
        // into the wrong fields whatever its keys say.
        QTest::newRow("keys play no part")
            << "i=2;n=Fp1;t=ECG;a=1;b=2;s=0.5;l=30;h=1;x=60"
            << 2 << "Fp1" << ChannelType::ECG << 1u << 2u << 0.5f << 30.0f << 1.0f << 60.0f;
        QTest::newRow("three parts change nothing")
            << "index=2;name=Fp1;type=ECG"
            << 9 << "start" << ChannelType::EMG << 7u << 8u << 2.0f << 11.0f << 12.0f << 13.0f;
        // The high-pass and band-stop parts are missing, so these two keep the starting values 12
        // and 13 and are not reset to 0.
        QTest::newRow("seven parts are enough")
            << "index=2;name=Fp1;type=Temp;g1=1;g2=2;scale=0.5;LPF=30"
            << 2 << "Fp1" << ChannelType::Temp << 1u << 2u << 0.5f << 30.0f << 12.0f << 13.0f;
        // Type names are matched case-sensitively. An unknown name sets EEG; it does not leave the
        // previous type, which was EMG.
        QTest::newRow("lower-case type is EEG")
            << "index=2;name=Fp1;type=emg;g1=1;g2=2;scale=0.5;LPF=30;HPF=1;BSO=60"
            << 2 << "Fp1" << ChannelType::EEG << 1u << 2u << 0.5f << 30.0f << 1.0f << 60.0f;
        // A number with trailing letters is rejected whole, so "1Hz" gives 0 and not 1, while the
        // line break after 60 does no harm. An empty name overwrites the old one, unlike a part
        // that has no equals sign.
        QTest::newRow("unparsable numbers are 0")
            << "index=x;name=;type=Resp;g1=-;g2=;scale=big;LPF=;HPF=1Hz;BSO=60\n"
            << 0 << "" << ChannelType::Resp << 0u << 0u << 0.0f << 0.0f << 0.0f << 60.0f;
        // The skipped part still takes up its position: "Fp1" stands second, so the name stays
        // "start" and the type is still read from the third part. The value of g1=1=5 is 1, and a
        // tenth part is ignored.
        QTest::newRow("part without = is skipped, second = ends the value")
            << "index=2;Fp1;type=GSR;g1=1=5;g2=2;scale=0.5;LPF=30;HPF=1;BSO=60;extra=1"
            << 2 << "start" << ChannelType::GSR << 1u << 2u << 0.5f << 30.0f << 1.0f << 60.0f;
    }

    void parseText()
    {
        QFETCH(QString, text);
        // None of these starting values occur in the row texts, so a field that was left alone can
        // be told from one that was written.
        AmplifierChannel channel(9, 2.0f, ChannelType::EMG);
        channel.setChannelName("start");
        channel.setGroup1(7);
        channel.setGroup2(8);
        channel.setLPF(11);
        channel.setHPF(12);
        channel.setBSF(13);
        channel.parseStringData(text);

        // QTEST compares the value with the named column of the current row, so the columns need
        // no QFETCH first.
        QTEST(channel.getIndex(), "index");
        QTEST(channel.getName(), "name");
        QTEST(channel.getChannelType(), "type");
        QTEST(channel.getGroup1(), "g1");
        QTEST(channel.getGroup2(), "g2");
        QTEST(channel.getScale(), "scale");
        QTEST(channel.getLPF(), "lpf");
        QTEST(channel.getHPF(), "hpf");
        QTEST(channel.getBSF(), "bsf");
    }

    void textRoundTrip_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("type");
        QTest::addColumn<unsigned>("g1");
        QTest::addColumn<float>("scale");
        QTest::addColumn<float>("lpf");
        QTest::addColumn<float>("hpf");

        QTest::newRow("plain") << 0 << "Cz" << 0 << 0u << 1.0f << 0.0f << 0.0f;
        // These numbers have at most six significant digits, which a float can carry through
        // decimal text and back. 4294967295 is the largest 32-bit unsigned value, the index is
        // negative, and the non-ASCII name fails if the bytes are not treated as UTF-8.
        QTest::newRow("six digits") << -4 << "Канал 1" << 7 << 4294967295u << 123.456f
                                    << 0.123457f << 99999.9f;
        // Very small and very large values may be written with an exponent, as in 2e+06, and the
        // parser must accept that form too.
        QTest::newRow("small values") << 136 << "ECG lead" << 1 << 136u << 1.5e-5f << 1e-3f << 2e6f;
    }

    void textRoundTrip()
    {
        QFETCH(int, index);
        QFETCH(QString, name);
        QFETCH(int, type);
        QFETCH(unsigned, g1);
        QFETCH(float, scale);
        QFETCH(float, lpf);
        QFETCH(float, hpf);
        AmplifierChannel original;
        original.setIndex(index);
        original.setChannelName(name);
        original.setChannelType(ChannelType(type));
        original.setGroup1(g1);
        // Integer division gives the second group a different value: 4294967295 / 2 is 2147483647,
        // so mixing up the two groups is noticed in that row.
        original.setGroup2(g1 / 2);
        original.setScale(scale);
        original.setLPF(lpf);
        original.setHPF(hpf);
        original.setBSF(50);

        // The line is parsed with its closing line break still attached. Comparing the texts first
        // covers all nine parts at once; the getters below then show which field differs.
        const AmplifierChannel copy(QString::fromUtf8(original.makeTextView()));
        QCOMPARE(copy.makeTextView(), original.makeTextView());
        QCOMPARE(copy.getIndex(), index);
        QCOMPARE(copy.getName(), name);
        QCOMPARE(int(copy.getChannelType()), type);
        QCOMPARE(copy.getGroup1(), g1);
        QCOMPARE(copy.getGroup2(), g1 / 2);
        QCOMPARE(copy.getScale(), scale);
        QCOMPARE(copy.getLPF(), lpf);
        QCOMPARE(copy.getHPF(), hpf);
    }

    // The position of a name in st_TypeRange must equal the numeric value of its ChannelType.
    // Reordering either one would change the meaning of the type numbers in JSON.
    void typeTexts()
    {
        AmplifierChannel channel;
        for (int type = 0; type < AmplifierChannel::st_TypeRange.size(); ++type) {
            channel.setTextChannelType(AmplifierChannel::st_TypeRange.at(type));
            QCOMPARE(int(channel.getChannelType()), type);
            QCOMPARE(channel.getTextType(), AmplifierChannel::st_TypeRange.at(type));
        }
        channel.setTextChannelType("ecg");
        QCOMPARE(channel.getChannelType(), ChannelType::EEG);
        // The eight names take up positions 0 to 7, so 8 is the first value without a name. Both
        // text getters must return an empty string for it and not index past the list.
        channel.setChannelType(ChannelType(8));
        QCOMPARE(channel.getTextType(), QString());
        QCOMPARE(channel.getTextValue(2), QString());
    }

    // ---- AmplifierChannel: JSON and the filter summary -------------------------------------

    void channelJson()
    {
        // The type is written as its number, so PPG becomes 6. The second group, 4000000000, is
        // above the signed 32-bit maximum of 2147483647 and would be spoiled by a conversion
        // through int.
        AmplifierChannel channel(5, 0.25f, ChannelType::PPG);
        channel.setChannelName("Pulse");
        channel.setGroup1(3);
        channel.setGroup2(4000000000u);
        channel.setLPF(40);
        channel.setHPF(0.5f);
        channel.setBSF(50);
        const QJsonObject expected = parseObject(R"({"index":5,"name":"Pulse","type":6,
            "scale":0.25,"G1":3,"G2":4000000000,"filters":{"LPF":40,"HPF":0.5,"BSF":50}})");
        QCOMPARE(channel.toJson(), expected);

        const AmplifierChannel back(expected);
        QCOMPARE(back.toJson(), expected);
        QCOMPARE(back.getGroup2(), 4000000000u);
        // Read values bypass the choice lists.
        QCOMPARE(back.getLPFValues().size(), 7);
    }

    void channelJsonMissingValues_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QByteArray>("expected");

        // Missing keys are read as 0 or an empty text, and a missing "filters" object counts as
        // three cutoffs of 0. The output still contains the full set of keys.
        QTest::newRow("no filters") << QByteArray(R"({"index":1,"name":"A","type":2,"scale":2})")
            << QByteArray(R"({"index":1,"name":"A","type":2,"scale":2,"G1":0,"G2":0,
                              "filters":{"LPF":0,"HPF":0,"BSF":0}})");
        QTest::newRow("empty object: scale 0") << QByteArray("{}")
            << QByteArray(R"({"index":0,"name":"","type":0,"scale":0,"G1":0,"G2":0,
                              "filters":{"LPF":0,"HPF":0,"BSF":0}})");
        // Numbers written as strings are not converted: "3" and "40" give 0, while the numeric HPF
        // beside them is read as 2. A negative group becomes 0 and does not wrap to 4294967291.
        QTest::newRow("texts where numbers belong")
            << QByteArray(R"({"index":"3","scale":"1","G1":-5,"filters":{"LPF":"40","HPF":2}})")
            << QByteArray(R"({"index":0,"name":"","type":0,"scale":0,"G1":0,"G2":0,
                              "filters":{"LPF":0,"HPF":2,"BSF":0}})");
    }

    void channelJsonMissingValues()
    {
        QFETCH(QByteArray, json);
        QFETCH(QByteArray, expected);
        QCOMPARE(AmplifierChannel(QJsonDocument::fromJson(json).object()).toJson(),
                 QJsonDocument::fromJson(expected).object());
    }

    void filterSummaryIsCachedUntilASetterRuns()
    {
        AmplifierChannel channel;
        channel.setHPF(2);
        channel.setLPF(40);
        channel.setBSF(50);
        QCOMPARE(channel.getTextFilterView(), QString("HP:2.000000;LP:40.000000;BS:50.000000;"));
        // Parsing writes the fields directly and keeps the cached text.
        channel.parseStringData("index=0;name=;type=EEG;g1=0;g2=0;scale=1;LPF=30;HPF=1;BSO=60");
        QCOMPARE(channel.getTextFilterView(), QString("HP:2.000000;LP:40.000000;BS:50.000000;"));
        // Setting one cutoff refreshes the whole summary from the current fields. The 1 and 30
        // left by the parser therefore appear now, together with the new band-stop of 0.
        channel.setBSF(0);
        QCOMPARE(channel.getTextFilterView(), QString("HP:1.000000;LP:30.000000;BS:0.000000;"));
    }

    // ---- AmplifierChannel: copies and filter objects ----------------------------------------

    void filterListFromCutoffs()
    {
        // A cutoff of 0 means no filter, so with low-pass and band-stop set the list has two
        // entries. The order is low-pass, high-pass, notch.
        AmplifierChannel channel;
        channel.setLPF(40);
        channel.setBSF(50);
        // At a rate of 250 the cutoffs 40 and 50 both lie below 125, half the rate, which is the
        // upper limit for a digital filter.
        channel.getFilterRef().sampleRate = 250;
        channel.getFilterRef().createFilterList();
        const QVector<AbstractFilter *> &filters = channel.getFilterRef().filterList;
        QCOMPARE(filters.size(), 2);
        auto *lowPass = qobject_cast<ButterworthFilter *>(filters.at(0));
        QVERIFY(lowPass);
        QCOMPARE(lowPass->filterType(), AbstractFilter::LowPass);
        QCOMPARE(filters.at(1)->name(), QString("NotchFilter"));

        // Building again while a list exists does nothing.
        AbstractFilter *first = filters.at(0);
        // The new high-pass cutoff has no effect on the existing list. The unchanged size and the
        // same first pointer show that nothing was added or rebuilt.
        channel.setHPF(1);
        channel.getFilterRef().createFilterList();
        QCOMPARE(channel.getFilterRef().filterList.size(), 2);
        QCOMPARE(channel.getFilterRef().filterList.at(0), first);

        // A changed cutoff reaches the filters after the old list is removed and a new one
        // created. The high-pass then sits at position 1, between the low-pass and the notch.
        channel.getFilterRef().removeFilterList();
        channel.getFilterRef().createFilterList();
        QCOMPARE(channel.getFilterRef().filterList.size(), 3);
        QCOMPARE(qobject_cast<ButterworthFilter *>(channel.getFilterRef().filterList.at(1))->filterType(),
                 AbstractFilter::HighPass);
    }

    // The filter list holds raw pointers, so a shared list would leave two channels managing the
    // same objects. Copies take the settings, the sample rate and the choice lists but start
    // without filters.
    void copiesNeverShareFilters()
    {
        AmplifierChannel original(2, 0.5f, ChannelType::EOG);
        original.setChannelName("EOG");
        original.setGroup1(3);
        // 45 is not among the default choices, so the equal choice lists checked below show that
        // the inserted entry is copied as well.
        original.setLPF(45);
        original.getFilterRef().sampleRate = 500;
        original.getFilterRef().createFilterList();
        QCOMPARE(original.getFilterRef().filterList.size(), 1);

        const AmplifierChannel copied(original);
        const AmplifierChannel fromPointer(&original);
        AmplifierChannel assigned;
        assigned.setLPF(20);
        assigned.getFilterRef().createFilterList(); // dropped by the assignment
        assigned = original;
        // Assigning a channel to itself must not lose its settings; the loop below checks this
        // object along with the other copies.
        assigned = assigned;

        for (const AmplifierChannel *copy :
             std::initializer_list<const AmplifierChannel *>{&copied, &fromPointer, &assigned}) {
            QVERIFY(copy->getFilterRef().filterList.isEmpty());
            QCOMPARE(copy->makeTextView(), original.makeTextView());
            QCOMPARE(copy->getFilterRef().sampleRate, 500.0f);
            QCOMPARE(copy->getLPFValues(), original.getLPFValues());
        }
        // Copying must also leave the source alone, so its own filter is still there.
        QCOMPARE(original.getFilterRef().filterList.size(), 1);
    }

    // ---- Montage --------------------------------------------------------------------------

    void montageFileNameFromName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("plain") << "Standard" << "Standard.xml";
        QTest::newRow("ending in .xml") << "Standard.xml" << "Standard.xml";
        // The ending is searched for anywhere in the name and with exact case. That is why
        // "my.xml.montage" gets nothing added while "Standard.XML" becomes "Standard.XML.xml".
        QTest::newRow(".xml inside") << "my.xml.montage" << "my.xml.montage";
        QTest::newRow("case-sensitive") << "Standard.XML" << "Standard.XML.xml";
        QTest::newRow("empty") << "" << ".xml";
    }

    void montageFileNameFromName()
    {
        QFETCH(QString, name);
        QFETCH(QString, fileName);
        // The file name is derived from the name, and a "file_name" in the JSON is disregarded. A
        // later setMontageName changes the name alone, so the two can drift apart.
        Montage montage(QJsonObject{{"name", name}, {"file_name", "ignored.xml"}});
        QCOMPARE(montage.getMontageName(), name);
        QCOMPARE(montage.getMontageFileName(), fileName);
        montage.setMontageName("Other");
        QCOMPARE(montage.getMontageFileName(), fileName);
    }

    void montageJson()
    {
        const QJsonObject json = parseObject(R"({"name":"Two","chan_list":[
            {"index":1,"name":"O1","type":0,"scale":1,"G1":0,"G2":0,"filters":{"LPF":40,"HPF":1,"BSF":50}},
            {"index":2,"name":"ECG","type":1,"scale":2,"G1":1,"G2":0,"filters":{"LPF":0,"HPF":0,"BSF":0}}]})");
        Montage montage(json);
        QCOMPARE(montage.getChannelNames(), (QStringList{"O1", "ECG"}));
        QJsonObject expected = json;
        // The input has no file name, but the output does, so the expected object is the input
        // plus the one derived from "Two".
        expected.insert("file_name", "Two.xml");
        QCOMPARE(montage.toJson(), expected);

        // chan_list is appended after the present channels; a missing name keeps the old one.
        montage.fromJson(QJsonObject{{"chan_list", json.value("chan_list")}});
        QCOMPARE(montage.getChannelNames(), (QStringList{"O1", "ECG", "O1", "ECG"}));
        QCOMPARE(montage.getMontageName(), QString("Two"));
    }

    void montageText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("names");
        const QString o1 = "index=1;name=O1;type=EEG;g1=0;g2=0;scale=1;LPF=40;HPF=1;BSO=50\n";
        const QString o2 = "index=2;name=O2;type=ECG;g1=0;g2=0;scale=1;LPF=40;HPF=1;BSO=50\n";
        QTest::newRow("two lines") << o1 + o2 << QStringList{"O1", "O2"};
        QTest::newRow("no final line break") << o1 + o2.trimmed() << QStringList{"O1", "O2"};
        QTest::newRow("blank lines skipped") << "\n" + o1 + "\n\n" + o2 << QStringList{"O1", "O2"};
        QTest::newRow("empty") << QString() << QStringList();
        // A short line still makes a channel, with defaults.
        QTest::newRow("short line") << "index=4;name=X\n" << QStringList{""};
    }

    void montageText()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, names);
        const Montage montage(text);
        QCOMPARE(montage.getChannelNames(), names);
    }

    void montageTextRoundTrip()
    {
        // The channel text already ends in a line break, so joining the lines without a separator
        // gives a text that the montage can split again.
        Montage original(QList<AmplifierChannel *>{makeChannel(1, "O1"), makeChannel(2, "ECG", ChannelType::ECG)});
        original[1]->setLPF(30);
        QByteArray text;
        for (int i = 0; i < original.size(); ++i)
            text += original[unsigned(i)]->makeTextView();
        const Montage copy(QString::fromUtf8(text));
        QCOMPARE(copy.size(), 2);
        QCOMPARE(copy[1]->makeTextView(), original[1]->makeTextView());
    }

    void montageLookups()
    {
        Montage montage(QList<AmplifierChannel *>{makeChannel(5, "O1"), makeChannel(2, "ECG1", ChannelType::ECG),
                                                   makeChannel(3, "O2"), makeChannel(9, "ECG2", ChannelType::ECG)});
        // The result is the 0-based position in the list, not the stored index: "O1" has index 5
        // but is found at 0. The search is case-sensitive and gives -1 when nothing matches.
        QCOMPARE(montage.getIndexByName("O1"), 0);
        QCOMPARE(montage.getIndexByName("o1"), -1);
        QCOMPARE(montage.getIndexByName("O2"), 2);
        // These are positions counted from 1. The ECG channels at positions 1 and 3 give 2 and 4;
        // the stored index of the second one, 9, plays no part.
        QCOMPARE(montage.getECGChannel(), (QSet<int>{2, 4}));

        // The vector starts with one element and must end with one per channel, so its old content
        // is not added to the result.
        QVector<ChannelData> data(1);
        montage.makeChannelDataList(data);
        QCOMPARE(data.size(), 4);
        QCOMPARE(data.at(3).name, QString("ECG2"));

        // Renumbering replaces the stored indexes 5, 2, 3, 9 with position plus one and leaves the
        // list order as it was.
        montage.rebuildMontageChannelList();
        QCOMPARE(indexes(montage), (QList<int>{1, 2, 3, 4}));
    }

    void montageListOperations()
    {
        Montage montage(QList<AmplifierChannel *>{makeChannel(5, "A"), makeChannel(2, "B"), makeChannel(3, "C")});
        // With three channels, position 3 is just past the end. Reading there gives null, removing
        // there does nothing, and resize does not grow the list with empty entries.
        QVERIFY(!montage[3]);
        montage.removeChannel(3);
        QCOMPARE(montage.size(), 3);
        montage.resize(10);
        QCOMPARE(montage.size(), 3);

        // A position equal to the size is valid and appends. Position 9 in a list of five is
        // refused, and the caller then still owns the channel and has to delete it.
        QVERIFY(montage.insert(3, makeChannel(7, "D")));
        QVERIFY(montage.insert(0, makeChannel(8, "Z")));
        AmplifierChannel *refused = makeChannel(0, "refused");
        QVERIFY(!montage.insert(9, refused));
        delete refused;
        QCOMPARE(montage.getChannelNames(), (QStringList{"Z", "A", "B", "C", "D"}));

        // The pointer is saved before erase because erase returns the channel that moves into the
        // gap, not the one taken out. Removing "A" from Z, A, B, C, D returns "B", now at position
        // 1.
        AmplifierChannel *taken = montage[1];
        AmplifierChannel *next = montage.erase(1);
        QCOMPARE(next, montage[1]);
        QCOMPARE(montage[1]->getName(), QString("B"));
        delete taken; // the caller owns an erased channel
        // Erasing the last channel returns null because none follows it. An invalid position also
        // gives null, so the return value alone does not tell whether anything was erased.
        AmplifierChannel *last = montage[3];
        QVERIFY(!montage.erase(3));
        delete last;
        QVERIFY(!montage.erase(7));

        montage.removeChannel(0);
        QCOMPARE(montage.getChannelNames(), (QStringList{"B", "C"}));
        QCOMPARE(montage.getData()[1]->getName(), QString("C"));
        montage.clearChannel();
        QVERIFY(montage.empty());
    }

    // Setting the rate passes it on to the channels present at that moment. The channel added
    // afterwards keeps its own default of 100 although the montage reports 250, so the rate has to
    // be set again after adding channels.
    void montageSampleRate()
    {
        Montage montage(QList<AmplifierChannel *>{makeChannel(1, "A"), makeChannel(2, "B")});
        QCOMPARE(montage.getCurrentSampleFreq(), 0.0f);
        montage.setCurrentSampleFreq(250);
        montage.push_back(makeChannel(3, "C"));
        QCOMPARE(montage.getCurrentSampleFreq(), 250.0f);
        QCOMPARE(montage[0]->getFilterRef().sampleRate, 250.0f);
        QCOMPARE(montage[1]->getFilterRef().sampleRate, 250.0f);
        QCOMPARE(montage[2]->getFilterRef().sampleRate, 100.0f);

        // The first and third channels have one cutoff each and get one filter; the second has
        // none and its list stays empty.
        montage[0]->setLPF(40);
        montage[2]->setHPF(1);
        montage.createChannelFilterList();
        QCOMPARE(montage[0]->getFilterRef().filterList.size(), 1);
        QCOMPARE(montage[1]->getFilterRef().filterList.size(), 0);
        QCOMPARE(montage[2]->getFilterRef().filterList.size(), 1);
        montage.removeChannelFilterList();
        QCOMPARE(montage[0]->getFilterRef().filterList.size(), 0);
        montage.createChannelFilterList(); // the destructor removes these
    }

    void montageAssignmentCopiesChannels()
    {
        Montage four(QList<AmplifierChannel *>{makeChannel(1, "A"), makeChannel(2, "B"), makeChannel(3, "C"),
                                               makeChannel(4, "D")});
        // Without a "chan_list" the call sets the name and the file name and leaves the four
        // channels in place.
        four.fromJson(QJsonObject{{"name", "Four"}});
        four.setCurrentSampleFreq(125);
        four.createChannelFilterList();

        Montage two(QList<AmplifierChannel *>{makeChannel(1, "x"), makeChannel(2, "y")});
        // The target grows from two channels to four and takes over the names and the rate. The
        // pointer comparison below shows that the channels are new objects, so each montage can
        // delete its own.
        two = four;
        QCOMPARE(two.getChannelNames(), four.getChannelNames());
        QCOMPARE(two.getMontageName(), QString("Four"));
        QCOMPARE(two.getMontageFileName(), QString("Four.xml"));
        QCOMPARE(two.getCurrentSampleFreq(), 125.0f);
        for (int i = 0; i < 4; ++i)
            QVERIFY(two[unsigned(i)] != four[unsigned(i)]);

        // Self-assignment keeps the channels alive (a fault here shows as a use after free).
        Montage &same = two;
        // An assignment that cleared its own channels before copying would read freed memory here,
        // so this case has to be handled before anything is released.
        two = same;
        QCOMPARE(two.getChannelNames(), (QStringList{"A", "B", "C", "D"}));
        QCOMPARE(two[3]->getName(), QString("D"));

        // The vector holds one old entry and ends with four, so the copies replace its content.
        // They belong to the caller, who deletes them below.
        QVector<AmplifierChannel *> out{makeChannel(9, "old")};
        four.copyChannels(out);
        QCOMPARE(out.size(), 4);
        QVERIFY(out.at(0)->getFilterRef().filterList.isEmpty());
        qDeleteAll(out);
    }

    void montageMove()
    {
        Montage source(QJsonObject{{"name", "Moved"}});
        source.push_back(makeChannel(1, "A"));
        source.setCurrentSampleFreq(500);
        AmplifierChannel *channel = source[0];

        // The move hands over the same channel pointers without copying. The source is read
        // afterwards on purpose: it must be empty, with no names and a rate of 0, so that the two
        // montages do not both own the channel.
        Montage target(std::move(source));
        QCOMPARE(target[0], channel);
        QCOMPARE(target.getMontageName(), QString("Moved"));
        QCOMPARE(target.getCurrentSampleFreq(), 500.0f);
        QVERIFY(source.empty());
        QCOMPARE(source.getMontageName(), QString());
        QCOMPARE(source.getMontageFileName(), QString());
        QCOMPARE(source.getCurrentSampleFreq(), 0.0f);
        QCOMPARE(target.getType(), Montage_Default);
    }
};

// The guiless main creates a QCoreApplication, so the tests run without a display. The moc include
// after it is needed because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(DeviceRecordsTest)
#include "tst_devicerecords.moc"
