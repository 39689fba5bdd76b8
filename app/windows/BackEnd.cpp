/*
 * Forwards messages and the port and guid reads to the KorvantisModel singleton, looked up at each
 * call, with an empty string or 0 while there is none. The web address is one value for the
 * process, and the list of live objects lets a change through one notify all.
 */
#include "app/windows/BackEnd.h"

#include "app/model/KorvantisModel.h"
#include "app/settings/KorvantisSettings.h"

#include <QDebug>
#include <QImage>
#include <QList>

namespace {

// One address for the whole process; the maker's web application has none built in.
QString processWebAddress;
QList<BackEnd *> backEnds;

} // namespace

BackEnd::BackEnd(QObject *parent) : QObject(parent)
{
    backEnds.append(this);
    if (KorvantisModel *model = KorvantisModel::instance())
        connect(model->settings(), &KorvantisSettings::changedUserGuid, this, &BackEnd::userGuidChanged);
}

BackEnd::~BackEnd()
{
    // A pointer left in the list would dangle at the next setWebAdress().
    backEnds.removeAll(this);
}

void BackEnd::setWebMessage(const QString &message)
{
    KorvantisModel *model = KorvantisModel::instance();
    m_webMessage = model ? model->processManualMessage(message) : QString();
    emit webMessageChanged();
}

int BackEnd::serverPort() const
{
    KorvantisModel *model = KorvantisModel::instance();
    return model ? model->httpPort() : 0;
}

QString BackEnd::webAdress() const
{
    return processWebAddress;
}

void BackEnd::setWebAdress(const QString &address)
{
    // Ends the loop when a notified page writes the same address back.
    if (address == processWebAddress)
        return;
    processWebAddress = address;
    for (BackEnd *backEnd : qAsConst(backEnds))
        emit backEnd->webAdressChanged();
}

QString BackEnd::userGuid() const
{
    KorvantisModel *model = KorvantisModel::instance();
    return model ? model->settings()->getUserGuid() : QString();
}

void BackEnd::callLoaded()
{
    qDebug() << "LOADED BACKEND";
    emit BackEndHelper::instance()->pageLoaded();
}

bool BackEnd::checkImage(QVariant image)
{
    const QImage picture = image.value<QImage>();
    if (picture.isNull())
        return false;
    // Integer steps keep the samples inside the image: 105 x 50 gives steps 10 and 5, last sample
    // (90, 45); a side under 10 pixels gives step 0.
    const int stepX = picture.width() / 10;
    const int stepY = picture.height() / 10;
    for (int i = 0; i < 10; ++i) {
        if (picture.pixelColor(i * stepX, i * stepY).alpha() > 0)
            return true;
    }
    return false;
}

BackEndHelper *BackEndHelper::instance()
{
    static BackEndHelper *helper = new BackEndHelper();
    return helper;
}
