#include "toolkit/settings/AbstractMetaDescription.h"

namespace {

// The float as the double of its shortest decimal text, so that 0.1f is reported as 0.1 and not
// as 0.10000000149011612.
double shortestDouble(float value)
{
    for (int precision = 1; precision <= 9; ++precision) {
        const double candidate = QString::number(double(value), 'g', precision).toDouble();
        if (float(candidate) == value)
            return candidate;
    }
    return double(value);
}

} // namespace

AbstractMetaDescription::AbstractMetaDescription(QObject *parent)
    : QObject(parent)
{
}

QVariant AbstractMetaDescription::getExchangeValue() const
{
    const QVariant value = getValue();
    if (!value.isValid())
        return value;
    if (isEnumType())
        return enumText(value);
    if (value.userType() == QMetaType::Float)
        return shortestDouble(value.toFloat());
    return value;
}

QString AbstractMetaDescription::getValueText() const
{
    return getExchangeValue().toString();
}

QString AbstractMetaDescription::enumText(const QVariant &value) const
{
    const QMetaEnum meta = enumerator();
    const int number = value.toInt();
    const QByteArray keys = meta.isFlag() ? meta.valueToKeys(number) : QByteArray(meta.valueToKey(number));
    return keys.isEmpty() ? QString::number(number) : QString::fromUtf8(keys);
}
