#pragma once

#include "devices/DeviceInfo.h"
#include "devices/MontageChannel.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class CortexCore;
class CustomBCIAlgorithm;
class VirtualDevicesSettings;

// Every call the application model makes into the engine, in one place: the program uses the
// engine itself (EngineLink::create), tests put a link of their own in its place to see the calls.
class EngineLink
{
public:
    using Factory = std::function<std::unique_ptr<EngineLink>(CortexCore *core)>;

    explicit EngineLink(CortexCore *core) : m_core(core) {}
    virtual ~EngineLink() = default;
    EngineLink(const EngineLink &) = delete;
    EngineLink &operator=(const EngineLink &) = delete;

    // The link the model uses over `core`: the installed factory's, else this class.
    static std::unique_ptr<EngineLink> create(CortexCore *core);
    // An empty factory brings the engine itself back.
    static void setFactory(Factory factory);

    CortexCore *core() const { return m_core; }

    virtual void setDataFolder(const QString &folder);
    virtual void enableRecordKVD(bool enable);
    virtual void enableRecordRawEDF(bool enable);
    virtual void enableRecordSpectrum(bool enable);
    virtual void setVirtualDeviceSettings(VirtualDevicesSettings *settings);
    virtual void setHPFOrder(int order, bool recreate);
    virtual void setLPFOrder(int order, bool recreate);
    virtual void setFilters(float lpf, float hpf, float bsf, float bsf2);
    virtual void startSpectrumCalculation(float windowSeconds, float stepSeconds, float taperPercent);
    virtual void startMetaIndexMetering(int index, const QString &channelNames, float low, float top, float lowMin,
                                        float lowMax, float topMin, float topMax, int historySize, int historySizeLow,
                                        int historySizeTop, int smoothing, bool limitTo100);
    virtual void clearCustomBCIAlgorithms();
    // The engine owns the algorithm from here on.
    virtual void addCustomBCIAlgorithm(CustomBCIAlgorithm *algorithm);
    virtual bool addLogItem(const QVariant &value, const QString &name, const QDateTime &time);
    // Both are handed to the engine's thread with an automatic connection: queued from another
    // thread, direct on the engine's own.
    virtual void startDeviceSearch();
    virtual void startDevice(const DeviceInfo &device, const QList<MontageChannel> &montage, int channels);
    virtual DeviceInfo currentDevice() const;

private:
    CortexCore *m_core;
};
