#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// JSON text written directly, byte for byte as QJsonDocument::toJson(Indented) writes it (keys
// in order, four spaces a level, the same number and string forms), without building
// QJsonObjects first: in a long batch that building costs more than reading the file.
namespace JsonText {

// One member of an object: a value already written, or an object of members.
struct Member
{
    QByteArray key;
    QByteArray value;
    std::vector<Member> members;
    bool isObject = false;
};

QByteArray string(const QString &text);
QByteArray number(qint64 value);
QByteArray number(double value);
inline QByteArray boolean(bool value) { return value ? QByteArrayLiteral("true") : QByteArrayLiteral("false"); }
inline QByteArray null() { return QByteArrayLiteral("null"); }

inline Member member(const char *key, const QByteArray &value) { return {key, value, {}, false}; }
inline Member member(const char *key, std::vector<Member> members) { return {key, QByteArray(), std::move(members), true}; }

// Appends the object with its members sorted by key, its braces at the given level.
void appendObject(QByteArray &out, std::vector<Member> members, int level);

} // namespace JsonText
