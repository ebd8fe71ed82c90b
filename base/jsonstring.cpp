/*
 * Escapes bytes into the inside of a JSON string using two tables built once, one for each
 * JsonSource. Each table marks which bytes are copied as they are and holds the written form of
 * every byte, so the writer needs a single look-up per byte. WriteJsonTextFrom resumes where the
 * inline WriteJsonText stopped: it works in sixteen-byte blocks while the buffer allows, then
 * eight-byte words, then single bytes. AppendJsonString sizes its output with JsonRoomFor and
 * trims it afterwards.
 */
#include "base/jsonstring.h"

#include "base/ansi.h"
#include "base/bytesearch.h"

#include <QtGlobal>

#include <bit>
#include <cstring>

namespace {

// How each byte is written inside a JSON string.
struct JsonForm
{
    char Bytes[8];
    unsigned char Size;
};

struct JsonTable
{
    bool Plain[256];     // the byte is written as itself
    JsonForm Forms[256]; // what is written for any other byte

    explicit JsonTable(JsonSource source)
    {
        static const char hex[] = "0123456789abcdef";
        for (int b = 0; b < 256; ++b) {
            JsonForm &form = Forms[b];
            form = {};
            // Bytes above 0x7F are plain only in UTF-8 text; a Windows-1252 byte there needs the
            // UTF-8 form built below.
            Plain[b] = b >= 0x20 && b != '"' && b != '\\' && (b < 0x80 || source == JsonSource::Utf8);
            auto put = [&form](const char *text, size_t size) {
                form.Size = static_cast<unsigned char>(size);
                std::memcpy(form.Bytes, text, size);
            };
            switch (b) {
            case '"': put("\\\"", 2); continue;
            case '\\': put("\\\\", 2); continue;
            case '\n': put("\\n", 2); continue;
            case '\r': put("\\r", 2); continue;
            case '\t': put("\\t", 2); continue;
            case '\b': put("\\b", 2); continue;
            case '\f': put("\\f", 2); continue;
            default: break;
            }
            if (b < 0x20) {
                const char escaped[] = {'\\', 'u', '0', '0', hex[b >> 4], hex[b & 15]};
                put(escaped, sizeof escaped);
                continue;
            }
            // From here the byte is at least 0x20 and is neither a quote nor a backslash; Ansi
            // bytes are converted to UTF-8, one to three bytes long.
            const char byte = char(b);
            QByteArray utf8;
            if (source == JsonSource::Ansi)
                AppendAnsiAsUtf8(utf8, QByteArrayView(&byte, 1));
            else
                utf8 = QByteArray(1, byte);
            put(utf8.constData(), size_t(utf8.size()));
        }
    }
};

const JsonTable &TableFor(JsonSource source)
{
    // Function-local statics, so each table is built only when first used, once for each source.
    static const JsonTable ansi(JsonSource::Ansi);
    static const JsonTable utf8(JsonSource::Utf8);
    return source == JsonSource::Ansi ? ansi : utf8;
}

} // namespace

char *WriteJsonTextFrom(char *out, QByteArrayView bytes, qsizetype from, JsonSource source, qsizetype readableAfter)
{
    const JsonTable &table = TableFor(source);
    const auto *in = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype size = bytes.size();
    qsizetype i = from;
#if defined(QUILLMARK_HAVE_SSE2)
    // Sixteen bytes are tested and stored at once; the plain ones before
    // the first other byte count, and that byte is written in its form.
    while (i < size) {
        // Stores sixteen bytes at out and counts the plain ones from the start; -1 means fewer
        // than sixteen readable bytes remain, and the loops below finish the text.
        const qsizetype plain = JsonPlainBlock(out, bytes.data(), i, size, readableAfter, source);
        if (plain < 0)
            break;
        out += plain;
        i += plain;
        // Fewer than sixteen plain bytes means byte i is special, unless the text simply ended;
        // its form is written and the block loop resumes after it.
        if (plain < 16 && i < size) {
            const JsonForm &form = table.Forms[in[i++]];
            // All eight bytes are copied but out moves on by Size only; the surplus is overwritten
            // next, within the room JsonRoomFor adds.
            std::memcpy(out, form.Bytes, sizeof(form.Bytes));
            out += form.Size;
        }
    }
#endif
    // Eight bytes at a time where all are plain: most names and the ends of
    // longer texts are short.
    constexpr quint64 Ones = 0x0101010101010101ull;
    constexpr quint64 Highs = 0x8080808080808080ull;
    // Nonzero exactly when some byte of v is zero.
    const auto hasZero = [](quint64 v) { return (v - Ones) & ~v & Highs; };
    while (i + 8 <= size) {
        quint64 word;
        std::memcpy(&word, in + i, 8);
        // The XOR with a repeated quote or backslash turns matching bytes into zero; the third
        // term is nonzero when any byte is below 0x20. For example, a word holding a quote makes
        // special nonzero.
        quint64 special = hasZero(word ^ (Ones * '"')) | hasZero(word ^ (Ones * '\\'))
            | ((word - Ones * 0x20) & ~word & Highs);
        // A high bit set in any byte means an Ansi byte that must be converted.
        if (source == JsonSource::Ansi)
            special |= word & Highs;
        // i stays at the start of this word, so its bytes are handled by the loop below.
        if (special != 0)
            break;
        std::memcpy(out, &word, 8);
        out += 8;
        i += 8;
    }
    for (; i < size; ++i) {
        const unsigned char c = in[i];
        // Plain bytes are copied directly; every other byte takes its form from the table.
        if (table.Plain[c]) {
            *out++ = char(c);
        } else {
            const JsonForm &form = table.Forms[c];
            std::memcpy(out, form.Bytes, sizeof(form.Bytes));
            out += form.Size;
        }
    }
    return out;
}

void AppendJsonString(QByteArray &out, QStringView text)
{
    const QByteArray utf8 = text.toUtf8();
    const qsizetype at = out.size();
    // Two bytes for the quotes plus the worst case; truncate afterwards drops the unused room,
    // including any bytes stored past the end.
    out.resize(at + 2 + JsonRoomFor(utf8.size()));
    char *o = out.data() + at;
    *o++ = '"';
    o = WriteJsonText(o, utf8, JsonSource::Utf8);
    *o++ = '"';
    out.truncate(o - out.constData());
}
