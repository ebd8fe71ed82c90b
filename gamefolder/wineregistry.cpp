#include "gamefolder/wineregistry.h"

#include "base/errors.h"
#include "base/pathlookup.h"
#include "base/safefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <optional>

namespace {

const QString HiveHeader = QStringLiteral("WINE REGISTRY Version 2");

// What the hive holds for one value.
struct HiveValue
{
    bool isText = false;
    QString text;
};

int HexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// Reads an escaped text from pos up to the unescaped end character and leaves
// pos after it. Nothing when the end character is missing. The escapes are
// the ones Wine writes: \\ \" \a \b \e \f \n \r \t \v, \x with up to four hex
// digits, octal with up to three digits; any other escaped character stands
// for itself.
std::optional<QString> ReadEscaped(QStringView line, qsizetype &pos, QChar end)
{
    QString out;
    const qsizetype size = line.size();
    while (pos < size) {
        const QChar c = line[pos];
        if (c == end) {
            ++pos;
            return out;
        }
        if (c != u'\\') {
            out.append(c);
            ++pos;
            continue;
        }
        ++pos;
        if (pos >= size)
            return std::nullopt;
        const QChar e = line[pos++];
        switch (e.unicode()) {
        case u'a': out.append(QChar(7)); break;
        case u'b': out.append(QChar(8)); break;
        case u'e': out.append(QChar(27)); break;
        case u'f': out.append(QChar(12)); break;
        case u'n': out.append(QChar(10)); break;
        case u'r': out.append(QChar(13)); break;
        case u't': out.append(QChar(9)); break;
        case u'v': out.append(QChar(11)); break;
        case u'x': {
            int value = 0;
            int digits = 0;
            while (digits < 4 && pos < size && HexDigit(line[pos]) >= 0) {
                value = value * 16 + HexDigit(line[pos]);
                ++pos;
                ++digits;
            }
            out.append(digits == 0 ? QChar(u'x') : QChar(char16_t(value)));
            break;
        }
        default:
            if (e >= u'0' && e <= u'7') {
                int value = e.unicode() - u'0';
                for (int i = 0; i < 2 && pos < size && line[pos] >= u'0' && line[pos] <= u'7'; ++i)
                    value = value * 8 + (line[pos++].unicode() - u'0');
                out.append(QChar(char16_t(value)));
            } else {
                out.append(e);
            }
        }
    }
    return std::nullopt;
}

// A key path's components: empty ones (doubled separators) do not count.
QStringList KeyComponents(QStringView path)
{
    QStringList parts;
    for (QStringView part : path.split(u'\\')) {
        if (!part.isEmpty())
            parts.append(part.toString());
    }
    return parts;
}

// True when the key is wanted itself (exact) or lies below it (prefix).
bool StartsWithKey(const QStringList &key, const QStringList &wanted, bool exact)
{
    if (key.size() < wanted.size() || (exact && key.size() != wanted.size()))
        return false;
    for (qsizetype i = 0; i < wanted.size(); ++i) {
        if (key[i].compare(wanted[i], Qt::CaseInsensitive) != 0)
            return false;
    }
    return true;
}

// The hive, read one line at a time: a hive holds hundreds of thousands of
// lines and the keys the program wants stand early, so neither time nor
// memory should grow with the whole file. Memory is bounded by the longest
// line.
class HiveLines
{
public:
    // Opens the prefix's system.reg; false when it is missing, not a regular
    // file (a FIFO must not block), unreadable or not a Wine registry file.
    bool Open(const QString &prefix)
    {
        if (!OpenRegularFileForReading(file_, prefix + QStringLiteral("/system.reg")))
            return false;
        QByteArray first;
        return Next(first) && first == HiveHeader.toLatin1();
    }

    // The next line without its end; false after the last. The line's buffer
    // is reused from call to call.
    bool Next(QByteArray &line)
    {
        line.resize(0);
        for (;;) {
            const qsizetype used = line.size();
            if (line.capacity() - used < 4096)
                line.reserve(used * 2 + 4096);
            line.resize(line.capacity());
            const qint64 read = file_.readLine(line.data() + used, line.size() - used);
            line.resize(used + (read > 0 ? read : 0));
            if (read <= 0) {
                if (used == 0)
                    return false;
                break;
            }
            if (line.endsWith('\n'))
                break;
        }
        if (line.endsWith('\n'))
            line.chop(1);
        if (line.endsWith('\r'))
            line.chop(1);
        return true;
    }

private:
    QFile file_;
};

// What a value line's handler can ask for: the lines that continue it (a
// value ending with "\" goes on), read only when wanted.
using Continuation = std::function<QStringList()>;

// Walks the hive's lines, handing each key line's components and each value
// line (with the key it belongs to) to the callbacks. A callback returning
// true stops the walk.
// "[" and the wanted key as the hive spells it, when that spelling is plain
// (ASCII letters, digits, blanks, "_", "-" and "." need no escape); empty
// otherwise. Key lines that do not begin so, nearly all of a large hive,
// need not be decoded.
QByteArray PlainKeyStart(const QStringList &wanted)
{
    if (wanted.isEmpty())
        return {};
    for (const QString &component : wanted) {
        for (const QChar c : component) {
            if (c.unicode() > 127 || !(c.isLetterOrNumber() || c == u' ' || c == u'_' || c == u'-' || c == u'.'))
                return {};
        }
    }
    return '[' + wanted.join(QStringLiteral("\\\\")).toLatin1();
}

// True when the key line cannot name the wanted key or one below it.
bool OtherKey(const QByteArray &body, const QByteArray &start)
{
    if (start.isEmpty())
        return false;
    if (body.size() <= start.size() || qstrnicmp(body.constData(), start.constData(), start.size()) != 0)
        return true;
    const char next = body[start.size()];
    return next != '\\' && next != ']';
}

template <typename OnKey, typename OnValue>
void WalkHive(HiveLines &hive, const QStringList &wanted, OnKey onKey, OnValue onValue)
{
    const QByteArray start = PlainKeyStart(wanted);
    const QStringList other;
    bool inKey = false;
    QStringList key;
    bool continuation = false;
    QByteArray raw;
    while (hive.Next(raw)) {
        const QByteArray body = raw.trimmed();
        // Binary values may go on over lines ending with a backslash.
        if (continuation) {
            continuation = body.endsWith('\\');
            continue;
        }
        if (body.isEmpty())
            continue;
        const char first = body.front();
        if (first == '[' && OtherKey(body, start)) {
            // Its values are of no interest: they are passed over undecoded.
            inKey = false;
            key = other;
            if (onKey(key))
                return;
        } else if (first == '[') {
            const QString text = QString::fromUtf8(body);
            qsizetype pos = 1;
            const std::optional<QString> name = ReadEscaped(text, pos, u']');
            inKey = name.has_value();
            if (inKey) {
                key = KeyComponents(*name);
                if (onKey(key))
                    return;
            }
        } else if (first == '@' || first == '"') {
            continuation = body.endsWith('\\');
            if (!inKey)
                continue;
            const Continuation rest = [&]() {
                QStringList lines;
                QByteArray next;
                while (continuation && hive.Next(next)) {
                    next = next.trimmed();
                    if (next.isEmpty())
                        continue;
                    continuation = next.endsWith('\\');
                    lines.append(QString::fromUtf8(next));
                }
                continuation = false;
                return lines;
            };
            if (onValue(key, QString::fromUtf8(body), rest))
                return;
        }
    }
}

// Splits a value line into its name and its data (the text after "=").
std::optional<std::pair<QString, QStringView>> SplitValueLine(QStringView line)
{
    QString name;
    qsizetype pos = 0;
    if (line.front() == u'@') {
        pos = 1;
    } else {
        pos = 1;
        std::optional<QString> quoted = ReadEscaped(line, pos, u'"');
        if (!quoted)
            return std::nullopt;
        name = *quoted;
    }
    QStringView rest = line.sliced(pos).trimmed();
    if (!rest.startsWith(u'='))
        return std::nullopt;
    return std::make_pair(name, rest.sliced(1).trimmed());
}

// Hex bytes "a0,00,...": the bytes, or nothing when a piece is not a byte.
std::optional<QByteArray> ParseHexBytes(QStringView data)
{
    QByteArray bytes;
    for (QStringView piece : data.split(u',')) {
        piece = piece.trimmed();
        if (piece.isEmpty())
            continue;
        if (piece.size() > 2)
            return std::nullopt;
        int value = 0;
        for (QChar c : piece) {
            const int d = HexDigit(c);
            if (d < 0)
                return std::nullopt;
            value = value * 16 + d;
        }
        bytes.append(char(value));
    }
    return bytes;
}

// Text up to its first NUL, as a reader of a Windows string value sees it.
QString UpToNul(QString text)
{
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    if (nul >= 0)
        text.truncate(nul);
    return text;
}

// Decodes a value's data. Plain and expandable text ("...", str:"...",
// str(2):"..." and the same types written as hex(1): or hex(2): bytes) are
// text; everything else (dword, binary, multi-string, ...) is not.
// Nothing when the data is malformed.
std::optional<HiveValue> DecodeValue(QStringView data, const QStringList &continuation)
{
    HiveValue value;
    qsizetype pos = 0;
    if (data.startsWith(u'"'))
        pos = 1;
    else if (data.startsWith(u"str:\""))
        pos = 5;
    else if (data.startsWith(u"str(2):\""))
        pos = 8;
    if (pos > 0) {
        std::optional<QString> text = ReadEscaped(data, pos, u'"');
        if (!text)
            return std::nullopt;
        value.isText = true;
        value.text = UpToNul(*text);
        return value;
    }
    const bool stringAsHex = data.startsWith(u"hex(1):") || data.startsWith(u"hex(2):");
    if (stringAsHex) {
        // Each line but the last ends with the "\" that continues it.
        QStringList parts{data.sliced(7).toString()};
        parts += continuation;
        for (QString &part : parts) {
            if (part.endsWith(u'\\'))
                part.chop(1);
        }
        const std::optional<QByteArray> bytes = ParseHexBytes(parts.join(u','));
        if (!bytes)
            return std::nullopt;
        // UTF-16 little-endian, as the registry stores text.
        QString text;
        for (qsizetype i = 0; i + 1 < bytes->size(); i += 2)
            text.append(QChar(char16_t(quint8(bytes->at(i)) | (quint8(bytes->at(i + 1)) << 8))));
        value.isText = true;
        value.text = UpToNul(text);
        return value;
    }
    value.isText = false;
    return value;
}

// Looks the value up: nothing when the key or the value is absent. Names of
// keys and values match without regard to letter case; when the hive holds a
// value more than once, the last one counts, as when Wine loads it.
std::optional<HiveValue> FindValue(const QString &prefix, const QString &key, const QString &valueName)
{
    HiveLines hive;
    if (!hive.Open(prefix))
        return std::nullopt;
    const QStringList wanted = KeyComponents(key);
    std::optional<HiveValue> found;
    bool inWanted = false;
    bool seen = false;
    WalkHive(
        hive, wanted,
        [&](const QStringList &k) {
            inWanted = StartsWithKey(k, wanted, true);
            // Wine writes each key once: the read ends with the key's values.
            if (seen && !inWanted)
                return true;
            seen = seen || inWanted;
            return false;
        },
        [&](const QStringList &, const QString &line, const Continuation &rest) {
            if (!inWanted)
                return false;
            const auto split = SplitValueLine(line);
            if (!split || split->first.compare(valueName, Qt::CaseInsensitive) != 0)
                return false;
            found = DecodeValue(split->second, line.endsWith(u'\\') ? rest() : QStringList());
            return false;
        });
    return found;
}

// The folder entry of dir named like name without regard to letter case, as
// Wine finds files; name itself when nothing matches.
QString EntryIgnoringCase(const QString &dir, const QString &name)
{
    const auto found = FindIgnoringCase(dir, name, EntryWanted::Any);
    return found ? QFileInfo(*found).fileName() : name;
}

} // namespace

WineRegistry::WineRegistry(QString prefix)
    : prefix_(std::move(prefix))
{
}

QString WineRegistry::DefaultPrefix()
{
    const QString fromEnvironment = qEnvironmentVariable("WINEPREFIX");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return QDir::homePath() + QStringLiteral("/.wine");
}

bool WineRegistry::KeyExists(const QString &key) const
{
    HiveLines hive;
    if (!hive.Open(prefix_))
        return false;
    const QStringList wanted = KeyComponents(key);
    bool found = false;
    // A key exists also when only keys below it are written out: Wine creates
    // the folders of a key's path along with it.
    WalkHive(
        hive, wanted,
        [&](const QStringList &k) {
            found = StartsWithKey(k, wanted, false);
            return found;
        },
        [](const QStringList &, const QString &, const Continuation &) { return false; });
    return found;
}

QString WineRegistry::ReadText(const QString &key, const QString &valueName) const
{
    const std::optional<HiveValue> value = FindValue(prefix_, key, valueName);
    if (!value)
        return {};
    if (!value->isText)
        throw QuillmarkError(QStringLiteral("Invalid data type for '%1'").arg(valueName));
    return value->text;
}

QString WineRegistry::ReadPathValue(const QString &key, const QString &valueName) const
{
    const QString text = ReadText(key, valueName);
    if (text.isEmpty())
        return {};
    return MapWindowsPath(text);
}

QString WineRegistry::MapWindowsPath(const QString &windowsPath) const
{
    QStringView path = windowsPath;
    if (path.startsWith(u"\\\\?\\") || path.startsWith(u"\\??\\"))
        path = path.sliced(4);
    if (path.size() < 2 || path[1] != u':' || !path[0].isLetter() || path[0].unicode() > 127)
        return {};

    const QString drive = QString(path[0].toLower()) + u':';
    QString root;
    const QFileInfo link(prefix_ + QStringLiteral("/dosdevices/") + drive);
    if (link.exists())
        root = link.canonicalFilePath();
    else if (drive == u"c:" && QFileInfo(prefix_ + QStringLiteral("/drive_c")).isDir())
        root = QFileInfo(prefix_ + QStringLiteral("/drive_c")).canonicalFilePath();
    if (root.isEmpty())
        return {};
    // A drive mapped to "/" (Wine's Z:) must not give "//".
    if (root.endsWith(u'/'))
        root.chop(1);

    const QStringView rest = path.sliced(2);
    const bool trailing = rest.endsWith(u'\\') || rest.endsWith(u'/');
    // "." and ".." are resolved on the text, as Windows does, and ".." stops
    // at the drive's root: the path never leaves the drive's folder.
    QList<QStringView> pieces;
    for (QStringView part : rest.split(u'\\')) {
        for (QStringView piece : part.split(u'/')) {
            if (piece.isEmpty() || piece == u".")
                continue;
            if (piece == u"..") {
                if (!pieces.isEmpty())
                    pieces.removeLast();
                continue;
            }
            pieces.append(piece);
        }
    }
    QString result = root;
    bool resolving = true;
    for (QStringView piece : pieces) {
        // Windows names ignore letter case; find the entry as the disk spells it.
        const QString name = resolving ? EntryIgnoringCase(result, piece.toString()) : piece.toString();
        result += u'/' + name;
        if (resolving && !QFileInfo::exists(result))
            resolving = false;
    }
    if (trailing || result == root)
        result += u'/';
    return result;
}
