/*
 * Turns a database value into text by its type; types without a form of their own take QVariant's
 * text.
 */
#include "DisplayText.h"

#include "DateText.h"
#include "Numbers.h"

QString DisplayValue(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return {};
    switch (value.metaType().id()) {
    case QMetaType::QDate:
        return DateDisplayText(value.toDate());
    case QMetaType::Double:
    case QMetaType::Float:
        return DecimalText(value.toDouble());
    default:
        return value.toString();
    }
}
