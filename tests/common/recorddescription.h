#pragma once

#include "reader/recordfields.h"
#include "tests/common/literalreading.h"

#include <QMap>
#include <QString>

#include <type_traits>

// The reader's record put beside the literal reading (literalreading.h), field by field.

// The record's values in the literal reading's format (literalreading.h).
inline QMap<QString, QString> describeRecord(const VexamoRecord &record)
{
    QMap<QString, QString> values;
    RecordFields::forEach(record, [&](const RecordFields::Field &field, const auto &value) {
        using Type = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<Type, QString>)
            values.insert(field.name, value);
        else if constexpr (std::is_floating_point_v<Type>)
            values.insert(field.name, describeNumber(value));
        else
            values.insert(field.name, describeNumber(qint64(value)));
    });
    return values;
}

// The first field in which the record and the literal reading differ, or an empty text.
inline QString firstDifference(const QMap<QString, QString> &record, const QMap<QString, QString> &literal)
{
    for (auto it = literal.cbegin(); it != literal.cend(); ++it) {
        if (record.value(it.key()) != it.value())
            return QStringLiteral("%1: read %2, literally %3")
                .arg(it.key(), record.value(it.key()).left(80), it.value().left(80));
    }
    return QString();
}
