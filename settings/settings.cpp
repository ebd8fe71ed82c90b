#include "settings/settings.h"

#include "base/ansi.h"
#include "base/errors.h"
#include "base/safefile.h"

#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringList>

#include <limits>
#include <optional>

namespace {

// How long a write waits for another instance's write to end.
constexpr int LockWaitMs = 10000;
// How old a lock must be before it counts as left behind whatever it holds.
constexpr int StaleLockMs = 1000;

// Anything but a regular file at the lock's path (a FIFO would block the
// look into it, a link would send it elsewhere) is no lock of ours: it is
// removed, as the program replaces such entries at its other files. A
// folder stays, and the write then fails.
void ClearWayForLock(const QString &lockPath)
{
    switch (EntryAt(lockPath)) {
    case EntryKind::Missing:
    case EntryKind::RegularFile:
    case EntryKind::Folder:
        return;
    case EntryKind::Other:
        break;
    }
    try {
        ClearWayForNewFile(lockPath);
    } catch (const QuillmarkError &) {
        // The lock's own wait then fails the write.
    }
}

bool IsBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

QStringView TrimBlanks(QStringView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && IsBlank(text[start]))
        ++start;
    while (end > start && IsBlank(text[end - 1]))
        --end;
    return text.sliced(start, end - start);
}

bool SameName(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// "[name]" with blanks allowed around the name and the brackets.
std::optional<QStringView> SectionName(QStringView line)
{
    const QStringView trimmed = TrimBlanks(line);
    if (!trimmed.startsWith(u'['))
        return std::nullopt;
    const qsizetype close = trimmed.indexOf(u']');
    if (close < 0)
        return std::nullopt;
    return TrimBlanks(trimmed.sliced(1, close - 1));
}

bool IsComment(QStringView line)
{
    const QStringView trimmed = TrimBlanks(line);
    return trimmed.startsWith(u';') || trimmed.startsWith(u'#');
}

// The key of a "key=value" line (trimmed), or nothing for any other line.
std::optional<QStringView> KeyName(QStringView line)
{
    if (IsComment(line))
        return std::nullopt;
    const qsizetype equals = line.indexOf(u'=');
    if (equals < 0)
        return std::nullopt;
    return TrimBlanks(line.first(equals));
}

QStringView ValueText(QStringView line)
{
    return TrimBlanks(line.sliced(line.indexOf(u'=') + 1));
}

// How the file's bytes become text. Windows' own INI functions read and write
// a file that begins with a UTF-16 byte-order mark as UTF-16; any other file
// is read line by line (UTF-8 where valid, else Windows-1252).
enum class Encoding { Bytes, Utf16LE, Utf16BE };

// The file as lines. raw holds each line's bytes as they stand in the file,
// line end included, so that a write gives back every line it does not
// change byte for byte; an empty raw marks a line the write added.
struct IniText
{
    QStringList lines;
    QList<QByteArray> raw;
    QByteArray mark; // the byte-order mark the file begins with, if any
    Encoding encoding = Encoding::Bytes;
    QString lineEnd = QStringLiteral("\r\n");
    // False when the bytes are no text (a NUL outside UTF-16): writing them
    // back from the lines would lose what follows the NUL.
    bool rewritable = true;
};

QString DecodeLine(QByteArrayView bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    // A line edited by hand in the old ANSI code page is not valid UTF-8;
    // reading it as such would turn every accented letter into U+FFFD.
    if (utf8.hasError())
        text = DecodeAnsi(bytes);
    return text;
}

QByteArray Encode(QStringView text, Encoding encoding)
{
    if (encoding == Encoding::Bytes)
        return text.toUtf8();
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    for (const QChar c : text) {
        const char low = char(c.unicode() & 0xFF);
        const char high = char(c.unicode() >> 8);
        if (encoding == Encoding::Utf16LE)
            bytes.append(low).append(high);
        else
            bytes.append(high).append(low);
    }
    return bytes;
}

// Splits at CR LF, LF and a lone CR; the first break found decides the line
// end of the lines a write adds. unitAt gives the code unit at a unit index.
template <typename UnitAt, typename TextOf>
void SplitUnits(IniText &ini, qsizetype units, int unitBytes, qsizetype skipUnits, UnitAt unitAt, TextOf textOf,
                const QByteArray &bytes)
{
    bool firstBreak = true;
    qsizetype start = skipUnits;
    qsizetype rawStart = skipUnits;
    ini.mark = bytes.first(skipUnits * unitBytes);
    auto take = [&](qsizetype contentEnd, qsizetype next) {
        ini.lines.append(textOf(start, contentEnd));
        ini.raw.append(bytes.sliced(rawStart * unitBytes, (next - rawStart) * unitBytes));
        start = rawStart = next;
    };
    for (qsizetype i = skipUnits; i < units; ++i) {
        const char16_t u = unitAt(i);
        if (u != u'\r' && u != u'\n')
            continue;
        const bool crlf = u == u'\r' && i + 1 < units && unitAt(i + 1) == u'\n';
        if (firstBreak) {
            ini.lineEnd = crlf ? QStringLiteral("\r\n") : QString(QChar(u));
            firstBreak = false;
        }
        const qsizetype next = i + (crlf ? 2 : 1);
        take(i, next);
        i = next - 1;
    }
    if (start < units)
        take(units, units);
}

IniText Split(const QByteArray &bytes)
{
    IniText ini;
    const QByteArrayView view(bytes);
    if (view.startsWith("\xFF\xFE") || view.startsWith("\xFE\xFF")) {
        ini.encoding = view.startsWith("\xFF\xFE") ? Encoding::Utf16LE : Encoding::Utf16BE;
        // A lone byte at the end is half a character: no text to write back.
        ini.rewritable = bytes.size() % 2 == 0;
        const bool little = ini.encoding == Encoding::Utf16LE;
        auto unitAt = [&](qsizetype i) {
            const char16_t a = quint8(bytes[2 * i]);
            const char16_t b = quint8(bytes[2 * i + 1]);
            return char16_t(little ? a | (b << 8) : (a << 8) | b);
        };
        auto textOf = [&](qsizetype from, qsizetype to) {
            QString text(to - from, Qt::Uninitialized);
            for (qsizetype i = from; i < to; ++i)
                text[i - from] = QChar(unitAt(i));
            return text;
        };
        SplitUnits(ini, bytes.size() / 2, 2, 1, unitAt, textOf, bytes);
        return ini;
    }
    ini.rewritable = !bytes.contains('\0');
    const qsizetype bom = view.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    auto unitAt = [&](qsizetype i) { return char16_t(quint8(bytes[i])); };
    auto textOf = [&](qsizetype from, qsizetype to) { return DecodeLine(view.sliced(from, to - from)); };
    SplitUnits(ini, bytes.size(), 1, bom, unitAt, textOf, bytes);
    return ini;
}

// The line end at the end of a line's bytes; empty when it has none.
QByteArray LineEndOf(const QByteArray &raw, Encoding encoding)
{
    for (const QStringView end : {QStringView(u"\r\n"), QStringView(u"\n"), QStringView(u"\r")}) {
        const QByteArray bytes = Encode(end, encoding);
        if (raw.endsWith(bytes))
            return bytes;
    }
    return {};
}

QByteArray Join(const IniText &ini)
{
    const QByteArray lineEnd = Encode(ini.lineEnd, ini.encoding);
    QByteArray bytes = ini.mark;
    for (qsizetype i = 0; i < ini.lines.size(); ++i) {
        const QByteArray &raw = ini.raw[i];
        if (raw.isEmpty()) {
            bytes += Encode(ini.lines[i], ini.encoding) + lineEnd;
            continue;
        }
        bytes += raw;
        // The last line may lack its end; a line after it must not join it.
        if (LineEndOf(raw, ini.encoding).isEmpty())
            bytes += lineEnd;
    }
    return bytes;
}

enum class LoadStatus { Loaded, Missing, NotAFile, Unreadable };

// The whole file. A missing file, and anything but a regular file (a FIFO
// would block the open), read as empty.
LoadStatus Load(const QString &path, IniText &ini)
{
    ini = IniText();
    QFile file;
    if (!OpenRegularFileForReading(file, path)) {
        switch (EntryAt(path)) {
        case EntryKind::Missing:
            return LoadStatus::Missing;
        case EntryKind::RegularFile:
            return LoadStatus::Unreadable;
        default:
            // A link to a regular file that could not be opened is unreadable.
            return QFileInfo(path).isFile() ? LoadStatus::Unreadable : LoadStatus::NotAFile;
        }
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return LoadStatus::Unreadable;
    ini = Split(bytes);
    return LoadStatus::Loaded;
}

// Where a key is, or where it would go.
struct Place
{
    qsizetype section = -1;   // the section's line, -1 when the file lacks it
    qsizetype key = -1;       // the key's line, -1 when the section lacks it
    qsizetype sectionEnd = 0; // one past the section's last line that is not blank
};

// The first section of that name counts, and within it the first such key.
Place Find(const QStringList &lines, QStringView section, QStringView key)
{
    Place place;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const auto name = SectionName(lines[i]);
        if (place.section < 0) {
            if (name && SameName(*name, section)) {
                place.section = i;
                place.sectionEnd = i + 1;
            }
            continue;
        }
        if (name)
            break;
        if (!TrimBlanks(lines[i]).isEmpty())
            place.sectionEnd = i + 1;
        const auto found = KeyName(lines[i]);
        if (place.key < 0 && found && SameName(*found, key))
            place.key = i;
    }
    return place;
}

std::optional<QString> ReadValue(const QString &path, const QString &section, const QString &key)
{
    IniText ini;
    if (Load(path, ini) == LoadStatus::Unreadable)
        return std::nullopt;
    const Place place = Find(ini.lines, section, key);
    if (place.key < 0)
        return std::nullopt;
    return ValueText(ini.lines[place.key]).toString();
}

int DigitValue(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

// Digits of the given base, all of them, as one value of 32 bits at most.
std::optional<quint64> ParseDigits(QStringView digits, int base)
{
    if (digits.isEmpty())
        return std::nullopt;
    quint64 value = 0;
    for (const QChar c : digits) {
        const int digit = DigitValue(c);
        if (digit < 0 || digit >= base)
            return std::nullopt;
        value = value * base + quint64(digit);
        if (value > std::numeric_limits<quint32>::max())
            return std::nullopt;
    }
    return value;
}

// A 32-bit integer as the settings file stores it: decimal with an optional
// sign, or hexadecimal after "$", or after "0x"/"0X" when the text is longer
// than those two characters. Nothing for any other text.
std::optional<qint64> ParseInteger(QStringView text)
{
    bool negative = false;
    QStringView rest = text;
    if (rest.startsWith(u'-') || rest.startsWith(u'+')) {
        negative = rest.front() == u'-';
        rest = rest.sliced(1);
    }
    std::optional<quint64> magnitude;
    if (rest.startsWith(u'$')) {
        magnitude = ParseDigits(rest.sliced(1), 16);
    } else if (rest.size() > 2 && (rest.startsWith(u"0x") || rest.startsWith(u"0X"))) {
        magnitude = ParseDigits(rest.sliced(2), 16);
    } else {
        magnitude = ParseDigits(rest, 10);
        // Decimal text must fit a signed 32-bit integer.
        const quint64 limit = negative ? quint64(1) << 31 : (quint64(1) << 31) - 1;
        if (magnitude && *magnitude > limit)
            return std::nullopt;
    }
    if (!magnitude)
        return std::nullopt;
    return negative ? -qint64(*magnitude) : qint64(*magnitude);
}

} // namespace

IniFile::IniFile(QString path)
    : path_(std::move(path))
{
}

bool IniFile::ValueExists(const QString &section, const QString &key) const
{
    return ReadValue(path_, section, key).has_value();
}

QString IniFile::ReadString(const QString &section, const QString &key, const QString &def) const
{
    return ReadValue(path_, section, key).value_or(def);
}

bool IniFile::ReadBool(const QString &section, const QString &key, bool def) const
{
    const std::optional<QString> value = ReadValue(path_, section, key);
    if (!value)
        return def;
    const std::optional<qint64> number = ParseInteger(*value);
    if (!number)
        return def;
    return *number != 0;
}

int IniFile::ReadInteger(const QString &section, const QString &key, int def) const
{
    const std::optional<QString> value = ReadValue(path_, section, key);
    if (!value)
        return def;
    const std::optional<qint64> number = ParseInteger(*value);
    if (!number || *number < std::numeric_limits<int>::min() || *number > std::numeric_limits<int>::max())
        return def;
    return int(*number);
}

void IniFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    // A line break in the value would split it and could forge other keys.
    if (value.contains(u'\r') || value.contains(u'\n') || value.contains(QChar(u'\0')))
        throw QuillmarkError(QStringLiteral("Cannot store \"%1\" in %2: it holds a line break").arg(value, path_));

    const QuillmarkError failure(QStringLiteral("Unable to write to ") + path_);
    const QFileInfo file(path_);
    if (file.exists() && (!file.isFile() || !MarkedWritable(path_)))
        throw failure;
    if (!MarkedWritable(file.absolutePath()))
        throw failure;

    // Another instance may be writing at the same time: without the lock
    // each would write back what it read and lose the other's change.
    const QString lockPath = path_ + QStringLiteral(".lock");
    ClearWayForLock(lockPath);
    QLockFile lock(lockPath);
    // A lock whose holder cannot be told (empty, or not written by us) is
    // taken over once it is this old: a write holds it for milliseconds.
    lock.setStaleLockTime(StaleLockMs);
    if (!lock.tryLock(LockWaitMs))
        throw failure;

    // Never write over what could not be read: its lines would be lost.
    IniText ini;
    const LoadStatus status = Load(path_, ini);
    if (status == LoadStatus::NotAFile || status == LoadStatus::Unreadable || !ini.rewritable)
        throw failure;

    QStringList &lines = ini.lines;
    const Place place = Find(lines, section, key);
    if (place.key >= 0) {
        QString &line = lines[place.key];
        line = line.first(line.indexOf(u'=') + 1) + value;
        // The changed line keeps the line end it had.
        QByteArray &raw = ini.raw[place.key];
        raw = Encode(line, ini.encoding) + LineEndOf(raw, ini.encoding);
    } else if (place.section >= 0) {
        lines.insert(place.sectionEnd, key + u'=' + value);
        ini.raw.insert(place.sectionEnd, QByteArray());
    } else {
        lines.append(u'[' + section + u']');
        lines.append(key + u'=' + value);
        ini.raw.append(QByteArray());
        ini.raw.append(QByteArray());
    }

    // The new text goes to a temporary file beside the old one and replaces
    // it in one rename, so a failure part-way leaves the old file whole.
    QSaveFile save(path_);
    if (!save.open(QIODevice::WriteOnly))
        throw failure;
    if (!WriteAndCommit(save, Join(ini)).isEmpty())
        throw failure;
}

void IniFile::WriteBool(const QString &section, const QString &key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::WriteInteger(const QString &section, const QString &key, int value)
{
    WriteString(section, key, QString::number(value));
}
