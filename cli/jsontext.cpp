#include "jsontext.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace JsonText {

namespace {

// The letters of text escaped as a JSON string's inside, appended to out.
void appendEscaped(QByteArray &out, QStringView text)
{
    static const char hexDigits[] = "0123456789abcdef";
    const QByteArray utf8 = text.toUtf8();
    out.reserve(out.size() + utf8.size());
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
}

constexpr qsizetype kPieceLetters = 64 * 1024;

} // namespace

QByteArray string(const QString &text)
{
    QByteArray out;
    out.reserve(text.size() + 2);
    out += '"';
    appendEscaped(out, text);
    out += '"';
    return out;
}

void writeString(const QString &text, const Write &write)
{
    if (text.size() <= kPieceLetters) {
        write(string(text));
        return;
    }
    write(QByteArrayLiteral("\""));
    QByteArray piece;
    for (qsizetype at = 0; at < text.size();) {
        qsizetype length = qMin(kPieceLetters, text.size() - at);
        if (at + length < text.size() && text.at(at + length - 1).isHighSurrogate())
            --length; // a pair of surrogates stays in one piece, to be written as one letter
        piece.clear();
        appendEscaped(piece, QStringView(text).mid(at, length));
        write(piece);
        at += length;
    }
    write(QByteArrayLiteral("\""));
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
    QByteArray out;
    out.reserve(4096);
    writeObject(std::move(members), level, [&out](const QByteArray &piece) { out.append(piece); });
    return out;
}

void writeObject(std::vector<Member> members, int level, const Write &write)
{
    std::sort(members.begin(), members.end(), [](const Member &a, const Member &b) { return a.key < b.key; });
    const QByteArray indent(4 * (level + 1), ' ');
    QByteArray out("{\n");
    for (std::size_t i = 0; i < members.size(); ++i) {
        out.append(indent).append('"').append(members[i].key).append("\": ");
        if (members[i].writeValue) {
            write(out);
            out.clear();
            members[i].writeValue(write);
        } else {
            out.append(members[i].value);
        }
        out.append(i + 1 < members.size() ? ",\n" : "\n");
    }
    out.append(indent.constData(), 4 * level).append('}');
    write(out);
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
