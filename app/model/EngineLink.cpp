/*
 * Passes the model's calls on to the engine and settles which link object carries them. Plain
 * settings and reads go straight to m_core on the caller's thread, while the two device operations
 * go through Qt's meta-object system to the thread m_core lives in. The link borrows m_core and
 * never deletes it, so the core has to outlive the link.
 */
#include "app/model/EngineLink.h"

#include "core/engine/CortexCore.h"

#include <QMetaObject>

namespace {

// A function-local static is built on first use, so a factory can be set even during static
// initialisation. A link already made is not changed by a later setFactory().
EngineLink::Factory &installedFactory()
{
    static EngineLink::Factory factory;
    return factory;
}

} // namespace

std::unique_ptr<EngineLink> EngineLink::create(CortexCore *core)
{
    // Calling an empty std::function throws std::bad_function_call, so it is tested first.
    if (installedFactory())
        return installedFactory()(core);
    return std::make_unique<EngineLink>(core);
}

void EngineLink::setFactory(Factory factory)
{
    installedFactory() = std::move(factory);
}

void EngineLink::setDataFolder(const QString &folder)
{
    m_core->setDataFolder(folder);
}

void EngineLink::enableRecordKVD(bool enable)
{
    m_core->enableRecordKVD(enable);
}

void EngineLink::enableRecordRawEDF(bool enable)
{
    m_core->enableRecordRawEDF(enable);
}

void EngineLink::enableRecordSpectrum(bool enable)
{
    m_core->enableRecordSpectrum(enable);
}

void EngineLink::setVirtualDeviceSettings(VirtualDevicesSettings *settings)
{
    m_core->setVirtualDeviceSettings(settings);
}

void EngineLink::setHPFOrder(int order, bool recreate)
{
    m_core->setHPFOrder(order, recreate);
}

void EngineLink::setLPFOrder(int order, bool recreate)
{
    m_core->setLPFOrder(order, recreate);
}

void EngineLink::setFilters(float lpf, float hpf, float bsf, float bsf2)
{
    m_core->setFilters(lpf, hpf, bsf, bsf2);
}

void EngineLink::startSpectrumCalculation(float windowSeconds, float stepSeconds, float taperPercent)
{
    m_core->startSpectrumCalculation(windowSeconds, stepSeconds, taperPercent);
}

void EngineLink::startMetaIndexMetering(int index, const QString &channelNames, float low, float top, float lowMin,
                                        float lowMax, float topMin, float topMax, int historySize,
                                        int historySizeLow, int historySizeTop, int smoothing, bool limitTo100)
{
    m_core->startMetaIndexMetering(index, channelNames, low, top, lowMin, lowMax, topMin, topMax, historySize,
                                   historySizeLow, historySizeTop, smoothing, limitTo100);
}

void EngineLink::clearCustomBCIAlgorithms()
{
    m_core->clearCustomBCIAlgorithms();
}

void EngineLink::addCustomBCIAlgorithm(CustomBCIAlgorithm *algorithm)
{
    m_core->addCustomBCIAlgorithm(algorithm);
}

bool EngineLink::addLogItem(const QVariant &value, const QString &name, const QDateTime &time)
{
    return m_core->addLogItem(value, name, time);
}

void EngineLink::startDeviceSearch()
{
    // The member function rather than a functor: a functor's captures are read on the engine's
    // thread and freed on whichever thread lets go of it last, an order the thread sanitizer
    // cannot see.
    QMetaObject::invokeMethod(m_core, &CortexCore::startDeviceSearch, Qt::AutoConnection);
}

void EngineLink::startDevice(const DeviceInfo &device, const QList<MontageChannel> &montage, int channels)
{
    // The method is looked up by name at run time, so a renamed method or changed argument type
    // fails with a warning, not a compile error. When queued, the arguments are copied, which
    // needs the types registered as the KorvantisModel constructor does.
    QMetaObject::invokeMethod(m_core, "startDevice", Qt::AutoConnection, Q_ARG(DeviceInfo, device),
                              Q_ARG(QList<MontageChannel>, montage), Q_ARG(int, channels));
}

DeviceInfo EngineLink::currentDevice() const
{
    // Read directly, not queued: right after a queued startDevice() this may still give the
    // earlier device.
    return m_core->getCurrentDevice();
}
