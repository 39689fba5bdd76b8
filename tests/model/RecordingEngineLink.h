/*
 * Lets a test see what the model asks of the engine: overrides of EngineLink's virtual methods add
 * text lines to one static list, and several pass the call on to the base class. The model gets
 * its link from a factory, so tests reach the recorded state through static functions rather than
 * through an object. A test clears the list, acts on the model and compares the lines.
 */
#pragma once

#include "app/model/EngineLink.h"
#include "app/model/KorvantisModel.h"
#include "core/algorithms/CustomBCIAlgorithm.h"

#include <QStringList>
#include <QVariantList>

// The model's calls into the engine, written down as "name(arg,arg,...)" before they reach the
// engine (the device search is only written down: the engine has none to run here).
class RecordingEngineLink : public EngineLink
{
public:
    using EngineLink::EngineLink;

    // The list lives as long as the process and is shared by the links made in it, so lines of an
    // earlier model stay until it is cleared. It has no lock; a test that calls from another
    // thread must let that call finish before reading.
    static QStringList &calls()
    {
        static QStringList list;
        return list;
    }
    static DeviceInfo &runningDevice()
    {
        static DeviceInfo device;
        return device;
    }
    // Whether KorvantisModel::instance() was null when the model made its engine link.
    static bool &instanceNullAtEngine()
    {
        static bool seen = false;
        return seen;
    }

    // Numbers get six significant digits, so a float 0.2 widened to 0.200000003 still prints as
    // 0.2, and 4.0 as 4. Float is tested through userType, as QVariant::Type has no entry for it.
    // Without arguments the result is "name()".
    static QString format(const char *name, const QVariantList &arguments)
    {
        QStringList texts;
        for (const QVariant &argument : arguments)
            texts << (argument.type() == QVariant::Double || argument.userType() == QMetaType::Float
                          ? QString::number(argument.toDouble(), 'g', 6)
                          : argument.toString());
        return QString::fromLatin1(name) + '(' + texts.join(',') + ')';
    }

    void setDataFolder(const QString &folder) override
    {
        calls() << format("setDataFolder", {folder});
        EngineLink::setDataFolder(folder);
    }
    // These three switches are noted but not passed on to the base class.
    void enableRecordKVD(bool enable) override { calls() << format("enableRecordKVD", {enable}); }
    void enableRecordRawEDF(bool enable) override { calls() << format("enableRecordRawEDF", {enable}); }
    void enableRecordSpectrum(bool enable) override { calls() << format("enableRecordSpectrum", {enable}); }
    void setVirtualDeviceSettings(VirtualDevicesSettings *settings) override
    {
        // Notes just whether a pointer was given, as an address would differ from run to run.
        calls() << format("setVirtualDeviceSettings", {settings != nullptr});
    }
    void setHPFOrder(int order, bool recreate) override
    {
        calls() << format("setHPFOrder", {order, recreate});
        EngineLink::setHPFOrder(order, recreate);
    }
    void setLPFOrder(int order, bool recreate) override
    {
        calls() << format("setLPFOrder", {order, recreate});
        EngineLink::setLPFOrder(order, recreate);
    }
    void setFilters(float lpf, float hpf, float bsf, float bsf2) override
    {
        calls() << format("setFilters", {double(lpf), double(hpf), double(bsf), double(bsf2)});
        EngineLink::setFilters(lpf, hpf, bsf, bsf2);
    }
    void startSpectrumCalculation(float window, float step, float taper) override
    {
        calls() << format("startSpectrumCalculation", {double(window), double(step), double(taper)});
        EngineLink::startSpectrumCalculation(window, step, taper);
    }
    void startMetaIndexMetering(int index, const QString &names, float low, float top, float lowMin, float lowMax,
                                float topMin, float topMax, int history, int historyLow, int historyTop, int smoothing,
                                bool limit) override
    {
        calls() << format("startMetaIndexMetering",
                          {index, names, double(low), double(top), double(lowMin), double(lowMax), double(topMin),
                           double(topMax), history, historyLow, historyTop, smoothing, limit});
        EngineLink::startMetaIndexMetering(index, names, low, top, lowMin, lowMax, topMin, topMax, history, historyLow,
                                           historyTop, smoothing, limit);
    }
    void clearCustomBCIAlgorithms() override
    {
        calls() << format("clearCustomBCIAlgorithms", {});
        EngineLink::clearCustomBCIAlgorithms();
    }
    void addCustomBCIAlgorithm(CustomBCIAlgorithm *algorithm) override
    {
        calls() << format("addCustomBCIAlgorithm", {algorithm->name()});
        EngineLink::addCustomBCIAlgorithm(algorithm);
    }
    bool addLogItem(const QVariant &value, const QString &name, const QDateTime &) override
    {
        // The name comes first in the line, the reverse of the parameters, and the time is left
        // out, as it would differ on each run.
        calls() << format("addLogItem", {name, value});
        return true;
    }
    void startDeviceSearch() override { calls() << format("startDeviceSearch", {}); }
    void startDevice(const DeviceInfo &device, const QList<MontageChannel> &montage, int channels) override
    {
        calls() << format("startDevice", {device.name, montage.size(), channels});
        EngineLink::startDevice(device, montage, channels);
    }
    // Answers with the device a test has put in place, even after startDevice has gone through to
    // the base class.
    DeviceInfo currentDevice() const override { return runningDevice(); }
};
