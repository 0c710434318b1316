#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

// JSON text written directly, byte for byte as QJsonDocument::toJson(Indented) writes it (keys
// in order, four spaces a level, the same number and string forms), without building
// QJsonObjects first: in a long batch that building costs more than reading the file. One
// difference stays, as vexamo-info has always written it: a double that is a whole number
// whose shortest form has an exponent (100000 as 1e+05) keeps that form, where QJsonDocument
// writes the whole number; both read back as the same value.
namespace JsonText {

inline QByteArray null()
{
    return QByteArrayLiteral("null");
}

// JSON text gathered in one buffer and handed to write in large pieces, for output written
// member by member in an order the caller already knows: a batch's thousands of records then
// cost no allocation of their own, and every piece is written straight into the buffer.
class Output
{
public:
    // Where the text goes, piece by piece.
    using Write = std::function<void(const QByteArray &)>;

    explicit Output(Write write)
        : mWrite(std::move(write))
    {
    }
    Output(const Output &) = delete;
    Output &operator=(const Output &) = delete;

    void append(std::string_view text)
    {
        std::memcpy(room(text.size()), text.data(), text.size());
        mUsed += text.size();
    }
    void append(const QByteArray &text) { append(std::string_view(text.constData(), std::size_t(text.size()))); }
    void append(const char *text) { append(std::string_view(text)); }
    void appendString(QStringView text);
    void appendNumber(qint64 value);
    // As QJsonDocument writes a double: its shortest text, null where it is not finite.
    void appendNumber(double value);
    template <typename Integer>
    std::enable_if_t<std::is_integral_v<Integer> && !std::is_same_v<Integer, qint64> && sizeof(Integer) < 8>
    appendNumber(Integer value)
    {
        appendNumber(qint64(value));
    }

    // An object written member by member, the members' keys in sorted order as object() would
    // put them: "{", then each member's key, then its value, then "}".
    void openObject() { append("{\n"); }
    void key(const char *name, int index, int level);
    // The same with the key's text made once by keyText(): what a batch writes for every file.
    // The text begins with the separator from the member before, which the first one leaves
    // out.
    void key(std::string_view text, int index) { append(index > 0 ? text : text.substr(kSeparator.size())); }
    static std::string keyText(std::string_view name, int level);
    void closeObject(int members, int level);
    // An array written element by element the same way: "[", then each element's place, then
    // its value, then "]".
    void openArray() { append("[\n"); }
    void element(int index, int level);
    void closeArray(int elements, int level);

    // Hands on what is gathered.
    void flush();

private:
    static constexpr std::string_view kSeparator = ",\n";

    // Room for bytes more at the end of what is gathered; mUsed is moved on by the writer.
    char *room(std::size_t bytes)
    {
        if (mCapacity - mUsed < bytes)
            grow(bytes);
        return mData.get() + mUsed;
    }
    void grow(std::size_t bytes);
    void indent(int level);

    Write mWrite;
    std::unique_ptr<char[]> mData;
    std::size_t mCapacity = 0;
    std::size_t mUsed = 0;
};

} // namespace JsonText
