/*
 * Ties a description to one Qt property of an object. set() stores the object and the property
 * index, fills the public fields from the class-info texts and connects the notify signal, so it
 * has to run before values are read or written. Each access then looks the property up again
 * through that index. Writes pass through storableValue(), which converts or clamps the values Qt
 * would treat differently, and text writes have to get past refusal() first. Changes come back
 * through valueChangedSlot(), which reads the value anew and emits it.
 */
#include "toolkit/settings/MetaDescription.h"

#include <QColor>
#include <QDateTime>
#include <QDebug>
#include <QRegularExpression>

#include "toolkit/helpers/TextHelper.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Splits "left:right" at the first ":"; false (nothing set) without a ":".
bool splitAtColon(const QString &text, QString &left, QString &right)
{
    // Only the first colon splits: mode:a:b gives mode and a:b. Without a colon both outputs keep
    // what they held.
    const int colon = text.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return false;
    left = text.left(colon);
    right = text.mid(colon + 1);
    return true;
}

// "#ff8000", "Qt::red" or QColor("red") as written in a declaration, as colour text.
QString colourText(const QString &text)
{
    static const QRegularExpression hex(QStringLiteral("#[0-9a-fA-F]+"));
    static const QRegularExpression qtColour(QStringLiteral("Qt::(\\w+)"));
    static const QRegularExpression quoted(QStringLiteral("\\(\\s*\"(\\w+)\"\\s*\\)"));
    // The forms are tried in order, and the hex form may stand anywhere in the text. Qt::red and
    // QColor("red") both give #ff0000; a bare red matches no pattern and is returned unchanged.
    QRegularExpressionMatch match = hex.match(text);
    if (match.hasMatch())
        return match.captured(0);
    match = qtColour.match(text);
    if (!match.hasMatch())
        match = quoted.match(text);
    if (match.hasMatch())
        return QColor(match.captured(1)).name();
    return text;
}

} // namespace

MetaDescription::MetaDescription(QObject *parent)
    : AbstractMetaDescription(parent)
{
}

QMetaProperty MetaDescription::metaProperty() const
{
    // Without an object this is an invalid property, for which reading gives an invalid value and
    // writing fails.
    return m_object ? m_object->metaObject()->property(m_index) : QMetaProperty();
}

QMetaEnum MetaDescription::enumerator() const
{
    return metaProperty().enumerator();
}

bool MetaDescription::isEnumType() const
{
    return metaProperty().isEnumType();
}

QString MetaDescription::classInfo(const char *keyword) const
{
    // Needs the object and the name to be set already. The key is the property name followed
    // directly by the keyword, so the minimum of volume is looked up as volumeMinimum.
    const QMetaObject *meta = m_object->metaObject();
    const int index = meta->indexOfClassInfo((name + QLatin1String(keyword)).toUtf8().constData());
    if (index < 0)
        return QString();
    const QString value = QString::fromUtf8(meta->classInfo(index).value());
    // Null is reserved for undeclared texts: callers test isNull(), so a text declared as empty
    // has to stay different from it.
    return value.isNull() ? QStringLiteral("") : value;
}

bool MetaDescription::readNumber(const QString &text, double &number)
{
    if (text.isNull())
        return false;
    bool ok = false;
    // Removing the letter lets a C++ literal such as 0.5f parse as 0.5. On failure the number is
    // left untouched, so the field keeps its previous value.
    const double value = QString(text).remove(QLatin1Char('f')).toDouble(&ok);
    if (ok)
        number = value;
    return ok;
}

void MetaDescription::set(int metapropertyindex, QObject *object)
{
    // Index, object and then name have to be in place before the first classInfo() call, which
    // depends on all three.
    m_index = metapropertyindex;
    m_object = object;
    hasMinimum = false;
    hasStep = false;
    const QMetaProperty property = metaProperty();
    name = QString::fromUtf8(property.name());
    typeName = QString::fromUtf8(property.typeName());
    valueType = property.userType();

    // This flag needs exactly the text true, whereas NotVisible, NoDefault and ReadOnly take
    // effect as soon as they are declared, whatever their text.
    editable = classInfo("Editable") == QLatin1String("true");
    visible = classInfo("NotVisible").isNull();
    const QString declaredName = classInfo("DisplayName");
    displayName = declaredName.isNull() ? name : declaredName;
    // Comes after the type fields are filled, because readDefault() chooses by the type name and
    // replaces both fields for an enum.
    const QString declaredDefault = classInfo("Default");
    if (!declaredDefault.isNull())
        readDefault(declaredDefault);
    // The second keyword counts only when the first is not declared. A text of mode:1 makes mode
    // the property and 1 the condition.
    QString bound = classInfo("VisibleBound");
    if (bound.isNull())
        bound = classInfo("VisibleBinded");
    splitAtColon(bound, visibleBoundProperty, visibleBoundCondition);
    hasMinimum = readNumber(classInfo("Minimum"), minimum);
    const QString declaredPrefix = classInfo("Prefix");
    if (!declaredPrefix.isNull())
        prefix = declaredPrefix;
    const QString declaredSuffix = classInfo("Suffix");
    if (!declaredSuffix.isNull())
        suffix = declaredSuffix;
    hasMaximum = readNumber(classInfo("Maximum"), maximum);
    hasStep = readNumber(classInfo("Step"), step);
    for (const char *option : {"Description", "Placeholder", "Precision", "Suggestions"}) {
        const QString text = classInfo(option);
        if (!text.isEmpty())
            options.insert(QLatin1String(option), text);
    }
    const QString special = classInfo("SpecialType");
    if (!special.isNull()) {
        specialType = special;
        hasSpecialType = true;
        if (!splitAtColon(special, specialKind, specialArgument))
            specialKind = special;
    }
    const QString declaredCategory = classInfo("Category");
    if (!declaredCategory.isNull())
        category = declaredCategory;
    // Declared text that is not a number gives 0; without a declaration the priority stays at the
    // largest int.
    const QString declaredPriority = classInfo("Priority");
    if (!declaredPriority.isNull())
        priority = declaredPriority.toInt();
    if (!classInfo("NoDefault").isNull())
        showDefault = false;
    if (!classInfo("ReadOnly").isNull())
        readOnly = true;
    const QString declaredIcon = classInfo("Icon");
    if (!declaredIcon.isNull())
        icon = declaredIcon;

    // The slot takes no arguments, so it fits a notify signal with any parameters. Without such a
    // signal, a change made through the object's own setter is not reported. Earlier connections
    // are not removed, so a description should be set once.
    if (property.hasNotifySignal()) {
        const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("valueChangedSlot()"));
        connect(object, property.notifySignal(), this, slot);
    }
}

void MetaDescription::readDefault(const QString &declared)
{
    QString text = declared;
    if (metaProperty().isEnumType()) {
        // Keeps the bare key: Qt::AlignLeft becomes AlignLeft. The type fields change only here,
        // so an enum without a default keeps Qt's own type name.
        const int scope = text.lastIndexOf(QLatin1String("::"));
        if (scope >= 0)
            text = text.mid(scope + 2);
        typeName = QStringLiteral("Enum");
        valueType = QMetaType::Int;
    } else if (typeName == QLatin1String("int") || typeName == QLatin1String("float")
               || typeName == QLatin1String("double")) {
        // Drops a literal's suffix, so 1.5f becomes 1.5.
        static const QRegularExpression letters(QStringLiteral("[a-zA-Z]"));
        text.remove(letters);
    } else if (typeName == QLatin1String("QString")) {
        text = TextHelper::trim(text, QLatin1Char('"'));
    } else if (typeName == QLatin1String("QColor")) {
        text = colourText(text);
    }

    // Tests the declared text, not the processed one, which may have lost its letters by now:
    // startCount() on an int property is already reduced to brackets.
    if (declared.endsWith(QLatin1String("()"))) {
        const QString call = declared.left(declared.size() - 2);
        if (call == QLatin1String("QDateTime::currentDateTime")) {
            // The time is taken when the description is set up, not when the default is applied.
            text = QDateTime::currentDateTime().toString(Qt::TextDate);
        } else if (call == QLatin1String("QDateTime") || call == QLatin1String("QDate")) {
            text = QString();
        } else {
            // Any other call is looked up by name on the object. It has to be invokable without
            // arguments and return a QString; otherwise the processed text stays.
            QString result;
            if (QMetaObject::invokeMethod(m_object, call.toUtf8().constData(), Qt::DirectConnection,
                                          Q_RETURN_ARG(QString, result)))
                text = result;
        }
    }
    defaultText = text;
    hasDefault = true;
}

QVariant MetaDescription::getValue() const
{
    // An exception from the property's getter ends here and gives an invalid value.
    try {
        return metaProperty().read(m_object);
    } catch (...) {
        qDebug() << "ERROR getValue of" << name;
        return QVariant();
    }
}

bool MetaDescription::setValue(const QVariant &value)
{
    // Only Qt's own writability counts here; the readOnly and editable fields are not consulted.
    const QMetaProperty property = metaProperty();
    if (!property.isWritable())
        return false;
    return property.write(m_object, storableValue(value));
}

QVariant MetaDescription::storableValue(const QVariant &value) const
{
    const auto isChar = [](int type) {
        return type == QMetaType::UChar || type == QMetaType::Char || type == QMetaType::SChar;
    };
    // A value that is already a char goes on unchanged, without clamping. For others, text that
    // parses as a number is taken as that number, so "7" means the value 7 and not the character.
    if (isChar(valueType) && !isChar(value.userType())) {
        bool ok = false;
        const double number = value.toDouble(&ok);
        if (!ok) // a character as text: Qt's own conversion
            return value;
        const bool isUnsigned = valueType == QMetaType::UChar;
        // The range is where the declared limits and the type's own range overlap. For a uchar
        // with a maximum of 100, 300 becomes 100; without limits it becomes 255, and -5 becomes 0.
        // The two ranges have to overlap, since std::clamp needs low not above high.
        const double low = std::max(hasMinimum ? minimum : -1e300, isUnsigned ? 0.0 : -128.0);
        const double high = std::min(hasMaximum ? maximum : 1e300, isUnsigned ? 255.0 : 127.0);
        // NaN is replaced by the low end before the cast, and a fraction is cut off.
        const int clamped = int(std::clamp(std::isnan(number) ? low : number, low, high));
        if (isUnsigned)
            return QVariant::fromValue(uchar(clamped));
        // Char and signed char are different types to Qt, so the variant is built with the
        // property's exact type.
        return valueType == QMetaType::Char ? QVariant::fromValue(char(clamped))
                                            : QVariant::fromValue(qint8(clamped));
    }
    // Enums are left out because their text is a key, not a number.
    if (valueType == QMetaType::Int && !isEnumType() && value.userType() == QMetaType::QString) {
        // Qt's own conversion of the text keeps the number's low 32 bits, so a number beyond an
        // int would land anywhere in its range; it stands at the nearer end instead, for the
        // setter to clamp.
        bool ok = false;
        // The text 3000000000 becomes 2147483647. Text that does not fit a qlonglong or is not
        // whole fails here and goes on unchanged.
        const qlonglong number = value.toString().toLongLong(&ok);
        if (ok)
            return QVariant::fromValue(int(std::clamp<qlonglong>(number, INT_MIN, INT_MAX)));
    }
    // Maps loaded from JSON arrive in this form; each entry is turned into text, so the number 5
    // becomes "5".
    if (typeName == QLatin1String("StringMap") && value.userType() == QMetaType::QVariantMap) {
        QMap<QString, QString> map;
        const QVariantMap entries = value.toMap();
        for (auto entry = entries.cbegin(); entry != entries.cend(); ++entry)
            map.insert(entry.key(), entry.value().toString());
        return QVariant::fromValue(map);
    }
    return value;
}

bool MetaDescription::setTextValue(const QString &value)
{
    // A text the property cannot take ("maybe" for a truth value, "nan" for a number) is refused
    // instead of landing on whatever Qt's conversion makes of it.
    if (!refusal(value).isEmpty())
        return false;
    return setValue(QVariant(value));
}

void MetaDescription::setDefault()
{
    if (!hasDefault)
        return;
    // The default takes the same path as typed text, so refusal() can reject it and leave the
    // value as it was.
    setTextValue(defaultText);
    // Sent even when the value did not change. If the property's notify signal fired as well,
    // listeners hear of the change twice.
    emit valueChanged(getValue());
}

void MetaDescription::valueChangedSlot()
{
    emit valueChanged(getValue());
}
