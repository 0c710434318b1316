#include "jsontext.h"

#include <QLocale>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace JsonText {

namespace {

constexpr int kIndentWidth = 4;
// The longest form of one byte in a JSON string: "\u00XX".
constexpr qsizetype kLongestEscape = 6;
// A long string is escaped and handed on in pieces of this many letters, so that it is never
// held whole in its written form.
constexpr qsizetype kPieceLetters = 64 * 1024;

// One byte of UTF-8 as a JSON string's inside, written at to; returns the end of what it wrote.
char *escaped(char *to, char c)
{
    static const char hexDigits[] = "0123456789abcdef";
    const auto byte = static_cast<unsigned char>(c);
    const auto pair = [&to](char second) {
        *to++ = '\\';
        *to++ = second;
    };
    switch (byte) {
    case '"': pair('"'); break;
    case '\\': pair('\\'); break;
    case '\b': pair('b'); break;
    case '\f': pair('f'); break;
    case '\n': pair('n'); break;
    case '\r': pair('r'); break;
    case '\t': pair('t'); break;
    default:
        if (byte < 0x20) {
            to = std::copy_n("\\u00", 4, to);
            *to++ = hexDigits[byte >> 4];
            *to++ = hexDigits[byte & 0xF];
        } else {
            *to++ = c;
        }
    }
    return to;
}

// The letters of text escaped as a JSON string's inside, appended to out through a small
// buffer on the stack. Most texts are ASCII and are escaped straight from their letters,
// without a UTF-8 copy first.
void appendEscaped(std::string &out, QStringView text)
{
    char chunk[512];
    char *to = chunk;
    const auto put = [&](char c) {
        if (to > std::end(chunk) - kLongestEscape) {
            out.append(chunk, to - chunk);
            to = chunk;
        }
        to = escaped(to, c);
    };
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; })) {
        for (const QChar c : text)
            put(char(c.unicode()));
    } else {
        for (const char c : text.toUtf8())
            put(c);
    }
    out.append(chunk, to - chunk);
}

// Indentation for up to 16 levels, cut to the length a level needs: the levels are the
// program's own, a few deep.
constexpr char kIndents[] = "                                                                ";

} // namespace

QByteArray number(double value)
{
    return std::isfinite(value) ? QByteArray::number(value, 'g', QLocale::FloatingPointShortest) : null();
}

void Output::appendString(QStringView text)
{
    mBuffer += '"';
    for (qsizetype at = 0; at < text.size();) {
        qsizetype length = qMin(kPieceLetters, text.size() - at);
        if (at + length < text.size() && text.at(at + length - 1).isHighSurrogate())
            --length; // a pair of surrogates stays in one piece, to be written as one letter
        appendEscaped(mBuffer, text.mid(at, length));
        at += length;
        if (at < text.size())
            flush();
    }
    mBuffer += '"';
}

void Output::appendNumber(qint64 value)
{
    char digits[24];
    const std::to_chars_result end = std::to_chars(std::begin(digits), std::end(digits), value);
    mBuffer.append(digits, end.ptr);
}

void Output::key(const char *name, int index, int level)
{
    // The line break, the indentation and the quoted key in one append: a record has dozens.
    const std::size_t nameLength = std::strlen(name);
    const std::size_t indentLength = std::size_t(kIndentWidth * (level + 1));
    Q_ASSERT(indentLength < sizeof kIndents);
    const std::size_t start = mBuffer.size();
    mBuffer.resize(start + 2 + indentLength + 1 + nameLength + 3);
    char *to = mBuffer.data() + start;
    if (index > 0)
        to = std::copy_n(",\n", 2, to);
    to = std::copy_n(kIndents, indentLength, to);
    *to++ = '"';
    to = std::copy_n(name, nameLength, to);
    to = std::copy_n("\": ", 3, to);
    mBuffer.resize(std::size_t(to - mBuffer.data()));
}

void Output::closeObject(int members, int level)
{
    if (members > 0)
        mBuffer += '\n';
    indent(level);
    mBuffer += '}';
}

void Output::element(int index, int level)
{
    if (index > 0)
        mBuffer += ",\n";
    indent(level + 1);
}

void Output::closeArray(int elements, int level)
{
    if (elements > 0)
        mBuffer += '\n';
    indent(level);
    mBuffer += ']';
}

void Output::flush()
{
    if (mBuffer.empty())
        return;
    mWrite(QByteArray::fromRawData(mBuffer.data(), qsizetype(mBuffer.size())));
    mBuffer.clear(); // keeps its capacity for the next file
}

void Output::indent(int level)
{
    Q_ASSERT(kIndentWidth * level < int(sizeof kIndents));
    mBuffer.append(kIndents, std::size_t(kIndentWidth * level));
}

} // namespace JsonText
