#include "cli/jsontext.h"

#include <QLocale>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <charconv>
#include <cmath>

namespace JsonText {

namespace {

constexpr int kIndentWidth = 4;
// The longest form of one byte in a JSON string: "\u00XX".
constexpr qsizetype kLongestEscape = 6;
// A long string is escaped and handed on in pieces of this many letters, so that it is never
// held whole in its written form.
constexpr qsizetype kPieceLetters = 64 * 1024;
// What the buffer starts with: a camera file's object is about 2.5 KB.
constexpr std::size_t kFirstCapacity = 16 * 1024;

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

// Copies the letters at the start of text that stand in a JSON string as they are (printable
// ASCII but the quote and the backslash) to to, as bytes, eight at a time where the processor
// has SSE2; returns how many it copied, stopping at a group of eight that holds another letter.
// Nearly every letter of a file's texts is such a letter.
qsizetype copyPlainLetters(char *to, QStringView text)
{
    qsizetype done = 0;
#ifdef __SSE2__
    const auto *letters = reinterpret_cast<const __m128i *>(text.utf16());
    const __m128i toSignBit = _mm_set1_epi16(0x7F80); // a letter from 0x80 up reaches bit 15
    const __m128i space = _mm_set1_epi16(' ');
    const __m128i quote = _mm_set1_epi16('"');
    const __m128i backslash = _mm_set1_epi16('\\');
    constexpr int kHighBytes = 0xAAAA; // of _mm_movemask_epi8: bit 15 of each letter
    for (; done + 8 <= text.size(); done += 8, ++letters) {
        const __m128i eight = _mm_loadu_si128(letters);
        const __m128i other
            = _mm_or_si128(_mm_or_si128(_mm_adds_epu16(eight, toSignBit), _mm_cmplt_epi16(eight, space)),
                           _mm_or_si128(_mm_cmpeq_epi16(eight, quote), _mm_cmpeq_epi16(eight, backslash)));
        if (_mm_movemask_epi8(other) & kHighBytes)
            break;
        _mm_storel_epi64(reinterpret_cast<__m128i *>(to + done), _mm_packus_epi16(eight, eight));
    }
#else
    Q_UNUSED(to);
    Q_UNUSED(text);
#endif
    return done;
}

// The letters of text escaped as a JSON string's inside, written at to, which has room for
// kLongestEscape bytes a letter; returns the end of what it wrote. Most texts are ASCII and are
// escaped straight from their letters, without a UTF-8 copy first.
char *writeEscaped(char *to, QStringView text)
{
    char *const start = to;
    const qsizetype plain = copyPlainLetters(to, text);
    to += plain;
    for (const QChar letter : text.sliced(plain)) {
        const char16_t c = letter.unicode();
        if (c >= 0x80) {
            // UTF-8 is at most three bytes a letter of UTF-16, an escape only for ASCII.
            to = start;
            for (const char byte : text.toUtf8())
                to = escaped(to, byte);
            return to;
        }
        if (c >= 0x20 && c != '"' && c != '\\')
            *to++ = char(c);
        else
            to = escaped(to, char(c));
    }
    return to;
}

// Indentation for up to 16 levels, cut to the length a level needs: the levels are the
// program's own, a few deep.
constexpr char kIndents[] = "                                                                ";

} // namespace

void Output::appendString(QStringView text)
{
    append("\"");
    for (qsizetype at = 0; at < text.size();) {
        qsizetype length = qMin(kPieceLetters, text.size() - at);
        if (at + length < text.size() && text.at(at + length - 1).isHighSurrogate())
            --length; // a pair of surrogates stays in one piece, to be written as one letter
        char *const to = room(std::size_t(length * kLongestEscape));
        mUsed += std::size_t(writeEscaped(to, text.mid(at, length)) - to);
        at += length;
        if (at < text.size())
            flush();
    }
    append("\"");
}

void Output::appendNumber(qint64 value)
{
    constexpr std::size_t kLongestNumber = 24;
    char *const to = room(kLongestNumber);
    mUsed += std::size_t(std::to_chars(to, to + kLongestNumber, value).ptr - to);
}

void Output::appendNumber(double value)
{
    // std::to_chars writes the shortest digits that read back as the value, and of the decimal
    // and the exponent form the shorter, as QByteArray::number(value, 'g', shortest) does; but
    // past 2^53 it writes a whole number's every digit where Qt writes the shortest ones and
    // zeros, and it keeps the sign of -0. Those take Qt's way.
    constexpr double kExactWholeNumbers = 0x1p53;
    if (std::isfinite(value) && std::abs(value) < kExactWholeNumbers) {
        constexpr std::size_t kLongestNumber = 32; // "-1.2345678901234567e-300"
        char *const to = room(kLongestNumber);
        mUsed += std::size_t(std::to_chars(to, to + kLongestNumber, value == 0 ? 0.0 : value).ptr - to);
        return;
    }
    append(std::isfinite(value) ? QByteArray::number(value, 'g', QLocale::FloatingPointShortest) : null());
}

std::string Output::keyText(std::string_view name, int level)
{
    const std::size_t indentLength = std::size_t(kIndentWidth * (level + 1));
    Q_ASSERT(indentLength < sizeof kIndents);
    std::string text(kSeparator);
    text.append(kIndents, indentLength).append("\"").append(name).append("\": ");
    return text;
}

void Output::key(const char *name, int index, int level)
{
    key(keyText(name, level), index);
}

void Output::closeObject(int members, int level)
{
    if (members > 0)
        append("\n");
    indent(level);
    append("}");
}

void Output::element(int index, int level)
{
    if (index > 0)
        append(kSeparator);
    indent(level + 1);
}

void Output::closeArray(int elements, int level)
{
    if (elements > 0)
        append("\n");
    indent(level);
    append("]");
}

void Output::flush()
{
    if (mUsed == 0)
        return;
    mWrite(QByteArray::fromRawData(mData.get(), qsizetype(mUsed)));
    mUsed = 0; // keeps the buffer for the next file
}

void Output::grow(std::size_t bytes)
{
    const std::size_t capacity = std::max({kFirstCapacity, 2 * mCapacity, mUsed + bytes});
    auto data = std::make_unique<char[]>(capacity);
    std::copy_n(mData.get(), mUsed, data.get());
    mData = std::move(data);
    mCapacity = capacity;
}

void Output::indent(int level)
{
    Q_ASSERT(kIndentWidth * level < int(sizeof kIndents));
    append(std::string_view(kIndents, std::size_t(kIndentWidth * level)));
}

} // namespace JsonText
