#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <type_traits>
#include <vector>

// JSON text written directly, byte for byte as QJsonDocument::toJson(Indented) writes it (keys
// in order, four spaces a level, the same number and string forms), without building
// QJsonObjects first: in a long batch that building costs more than reading the file.
namespace JsonText {

// Where JSON text written piece by piece goes.
using Write = std::function<void(const QByteArray &)>;

// One member of an object: its key and its value, already written or written when the object
// is, piece by piece (for a value that may be hundreds of megabytes long).
struct Member
{
    Member(QByteArray memberKey, QByteArray memberValue) : key(std::move(memberKey)), value(std::move(memberValue)) {}
    Member(QByteArray memberKey, std::function<void(const Write &)> memberWriter)
        : key(std::move(memberKey)), writeValue(std::move(memberWriter))
    {
    }
    QByteArray key;
    QByteArray value;
    std::function<void(const Write &)> writeValue; // when set, in place of value
};

QByteArray string(const QString &text);
// The same string, written in pieces of a bounded size, so that a long one is never held whole
// in its written form.
void writeString(const QString &text, const Write &write);
QByteArray number(qint64 value);
QByteArray number(double value);
// Any other integer, written as the qint64 it fits: the record's fields are 16- and 32-bit.
template <typename Integer>
std::enable_if_t<std::is_integral_v<Integer> && !std::is_same_v<Integer, qint64> && sizeof(Integer) < 8, QByteArray>
number(Integer value)
{
    return number(qint64(value));
}
inline QByteArray boolean(bool value) { return value ? QByteArrayLiteral("true") : QByteArrayLiteral("false"); }
inline QByteArray null() { return QByteArrayLiteral("null"); }

// The object with its members sorted by key, as written at the given level of indentation.
QByteArray object(std::vector<Member> members, int level);
void writeObject(std::vector<Member> members, int level, const Write &write);
// The array of values, already written, at the given level of indentation.
QByteArray array(const std::vector<QByteArray> &values, int level);

} // namespace JsonText
