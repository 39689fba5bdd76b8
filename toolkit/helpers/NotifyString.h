#pragma once

#include <QObject>
#include <QString>

// An observable text value: every setValue emits changedValue, also when the text is the same.
class NotifyString : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString Value READ getValue WRITE setValue NOTIFY changedValue)
    Q_CLASSINFO("ValueEditable", "true")
public:
    explicit NotifyString(const QString &value = QString(), QObject *parent = nullptr)
        : QObject(parent), m_value(value)
    {
    }

    QString getValue() const { return m_value; }

public slots:
    void setValue(const QString &value)
    {
        m_value = value;
        emit changedValue(m_value);
    }

signals:
    void changedValue(QString value);

private:
    QString m_value;
};
