#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

// The bridge a QML page would use to reach the program: API messages, the server port, the
// maker's web-application address and the current user's guid. The program shows no QML page,
// so nothing creates one.
class BackEnd : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("QML.Element", "auto")
    Q_PROPERTY(QString webMessage READ webMessage WRITE setWebMessage NOTIFY webMessageChanged)
    Q_PROPERTY(int serverPort READ serverPort)
    Q_PROPERTY(QString webAdress READ webAdress WRITE setWebAdress NOTIFY webAdressChanged)
    Q_PROPERTY(QString title MEMBER m_title)
    Q_PROPERTY(QString userGuid READ userGuid NOTIFY userGuidChanged)

public:
    explicit BackEnd(QObject *parent = nullptr);
    ~BackEnd() override;

    QString webMessage() const { return m_webMessage; }
    // Runs the text as an API message and keeps the reply.
    void setWebMessage(const QString &message);
    int serverPort() const;
    QString webAdress() const;
    void setWebAdress(const QString &address);
    QString userGuid() const;

    Q_INVOKABLE void callLoaded();
    // True when one of ten pixels sampled along the diagonal is not fully transparent.
    Q_INVOKABLE bool checkImage(QVariant image);

signals:
    void webMessageChanged();
    void webAdressChanged();
    void userGuidChanged();

private:
    QString m_webMessage;
    QString m_title;
};

// Tells a QML page's listeners that the page has loaded.
class BackEndHelper : public QObject
{
    Q_OBJECT
public:
    static BackEndHelper *instance();

signals:
    void pageLoaded();
};
