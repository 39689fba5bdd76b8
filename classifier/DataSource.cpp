#include "classifier/DataSource.h"

#include <QMetaType>

DataSource::DataSource(QObject *parent) : QThread(parent)
{
    // Stacks and feature vectors cross threads through queued signals.
    qRegisterMetaType<QVector<QVector<double>>>("QVector<QVector<double>>");
    qRegisterMetaType<QVector<float>>("QVector<float>");
}
