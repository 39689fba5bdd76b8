#pragma once

#include <QKeyEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QtTest>

#include "../desktopviews/ViewsFixture.h"
#include "app/model/KorvantisModel.h"
#include "app/windows/BaseKorvantisMainWindow.h"
#include "core/engine/CortexCore.h"
#include "desktop/views/DeviceSearchWidget.h"
#include "desktop/views/HeadQualityWidget.h"
#include "desktop/views/KorvantisDeviceButton.h"
#include "desktop/views/PageDevice.h"
#include "devices/virtual/GeneratorVirtualDevice.h"
#include "devices/virtual/VirtualDevicesSettings.h"

// The second data window of a test's main window: opened with Ctrl+F1, the signal generator
// found and started from its device search page.
namespace SecondWindowFixture {

// The model with the debugging devices on and no search at start-up, its generator set to a
// 10 Hz sine at 250 Hz.
inline KorvantisModel *makeModelWithGenerator()
{
    KorvantisModel *model = ViewsFixture::makeModel(
        "<DeviceDebug>true</DeviceDebug><StartDeviceSearchOnStartup>false</StartDeviceSearchOnStartup>");
    VirtualDevicesSettings *generator = model->settings()->virtualDevicesSettings();
    generator->setSignalType(GeneratorSignal::GeneratorType::Sine);
    generator->setGeneratorBaseFrequency(10.0f);
    generator->setGeneratorSamplingRate(250);
    return model;
}

// The main window, shown, whose Ctrl+F1 opens the second window.
inline BaseKorvantisMainWindow *showMainWindow(KorvantisModel *model)
{
    auto *window = new BaseKorvantisMainWindow(model);
    window->resize(400, 300);
    window->show();
    return window;
}

inline bool pressCtrlF1(QWidget *window)
{
    QKeyEvent event(QEvent::KeyRelease, Qt::Key_F1, Qt::ControlModifier);
    QCoreApplication::sendEvent(window, &event);
    return event.isAccepted();
}

inline PageDevice *openPage(BaseKorvantisMainWindow *window)
{
    pressCtrlF1(window);
    auto *page = qobject_cast<PageDevice *>(window->secondWindow());
    if (page)
        page->resize(900, 700);
    return page;
}

// Starts a new search (which stops a running device) and returns the entry of that name once the
// search lists it, or null.
inline KorvantisDeviceButton *searchFor(KorvantisModel *model, PageDevice *page, const QString &name)
{
    CortexCore *core = model->core();
    DeviceSearchWidget *search = page->deviceSearchView();
    QSignalSpy searches(core, &CortexCore::deviceSearchStarted);
    if (core->isDeviceStarted() || core->isSearchingDevices())
        search->stopButton()->click();
    else
        search->searchButton()->click();
    if (!QTest::qWaitFor([&] { return !searches.isEmpty(); }, 5000))
        return nullptr;
    // The new search empties the list first; entries of the old one are gone after that.
    QCoreApplication::processEvents();
    KorvantisDeviceButton *found = nullptr;
    const bool listed = QTest::qWaitFor(
        [&] {
            for (KorvantisDeviceButton *entry : search->entries())
                if (entry->deviceName() == name)
                    found = entry;
            return found != nullptr;
        },
        20000);
    return listed ? found : nullptr;
}

// Searches, clicks the generator's entry and waits until data flows and the quality page shows;
// false when that does not happen in time.
inline bool startGenerator(KorvantisModel *model, PageDevice *page)
{
    KorvantisDeviceButton *generator = searchFor(model, page, GeneratorVirtualDevice::deviceName);
    if (!generator)
        return false;
    generator->mainButton()->click();
    return QTest::qWaitFor([&] { return model->core()->isDeviceStarted(); }, 15000)
           && QTest::qWaitFor([&] { return page->stack()->currentWidget() == page->qualityView(); }, 5000);
}

} // namespace SecondWindowFixture
