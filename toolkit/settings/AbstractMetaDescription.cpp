#include "toolkit/settings/AbstractMetaDescription.h"

#include <cmath>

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

QString AbstractMetaDescription::refusal(const QString &text) const
{
    QString takes;
    bool taken = true;
    const auto limits = [this] {
        if (!hasMinimum || !hasMaximum)
            return QString();
        return QStringLiteral(" from ") + QString::number(minimum) + QStringLiteral(" to ") + QString::number(maximum);
    };
    if (isEnumType()) {
        const QMetaEnum meta = enumerator();
        QStringList keys;
        for (int i = 0; i < meta.keyCount(); ++i)
            keys.append(QString::fromUtf8(meta.key(i)));
        takes = QStringLiteral("one of ") + keys.join(QStringLiteral(", "));
        const QByteArray key = text.toUtf8();
        meta.isFlag() ? meta.keysToValue(key.constData(), &taken) : meta.keyToValue(key.constData(), &taken);
    } else if (valueType == QMetaType::Bool) {
        takes = QStringLiteral("true or false");
        const QString lower = text.trimmed().toLower();
        taken = lower == QLatin1String("true") || lower == QLatin1String("false") || lower == QLatin1String("1")
                || lower == QLatin1String("0");
    } else if (valueType == QMetaType::Float || valueType == QMetaType::Double) {
        takes = QStringLiteral("a number") + limits();
        // Qt reads "nan" and "inf" as numbers, which no setting means.
        const double number = text.toDouble(&taken);
        taken = taken && std::isfinite(number);
    } else if (valueType == QMetaType::Int || valueType == QMetaType::UInt || valueType == QMetaType::LongLong
               || valueType == QMetaType::ULongLong) {
        takes = QStringLiteral("a whole number") + limits();
        text.toLongLong(&taken);
    }
    if (taken)
        return QString();
    return name + QStringLiteral(" takes ") + takes + QStringLiteral(", not '") + text + QLatin1Char('\'');
}
