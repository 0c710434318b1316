#include "jsontext.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace JsonText {

QByteArray string(const QString &text)
{
    static const char hexDigits[] = "0123456789abcdef";
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() + 2);
    out += '"';
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        switch (byte) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (byte < 0x20) {
                out += "\\u00";
                out += hexDigits[byte >> 4];
                out += hexDigits[byte & 0xF];
            } else {
                out += c;
            }
        }
    }
    out += '"';
    return out;
}

QByteArray number(qint64 value)
{
    return QByteArray::number(value);
}

QByteArray number(double value)
{
    return std::isfinite(value) ? QByteArray::number(value, 'g', QLocale::FloatingPointShortest) : null();
}

QByteArray object(std::vector<Member> members, int level)
{
    std::sort(members.begin(), members.end(), [](const Member &a, const Member &b) { return a.key < b.key; });
    const QByteArray indent(4 * (level + 1), ' ');
    QByteArray out;
    out.reserve(4096);
    out.append("{\n");
    for (std::size_t i = 0; i < members.size(); ++i) {
        out.append(indent).append('"').append(members[i].key).append("\": ").append(members[i].value);
        out.append(i + 1 < members.size() ? ",\n" : "\n");
    }
    out.append(indent.constData(), 4 * level).append('}');
    return out;
}

QByteArray array(const std::vector<QByteArray> &values, int level)
{
    const QByteArray indent(4 * (level + 1), ' ');
    QByteArray out("[\n");
    for (std::size_t i = 0; i < values.size(); ++i)
        out.append(indent).append(values[i]).append(i + 1 < values.size() ? ",\n" : "\n");
    out.append(indent.constData(), 4 * level).append(']');
    return out;
}

} // namespace JsonText
