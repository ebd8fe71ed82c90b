#include "settings/settings.h"

#include "base/errors.h"
#include "sources/textlines.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringList>

#include <limits>
#include <optional>

namespace {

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

// The file as lines, with the line end it uses.
struct IniText
{
    QStringList lines;
    QString lineEnd = QStringLiteral("\r\n");
};

QString DecodeFile(const QByteArray &bytes)
{
    QByteArrayView view(bytes);
    if (view.startsWith("\xEF\xBB\xBF"))
        view = view.sliced(3);
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(view);
    // A file edited by hand in the old ANSI code page is not valid UTF-8;
    // reading it as such would turn every accented letter into U+FFFD.
    if (utf8.hasError())
        text = DecodeAnsi(view);
    return text;
}

// Splits at CR LF and LF (and a lone CR); the first break found decides the
// line end used when the file is written again.
IniText Split(const QString &text)
{
    IniText ini;
    const qsizetype firstBreak = text.indexOf(u'\n');
    if (firstBreak >= 0 && (firstBreak == 0 || text[firstBreak - 1] != u'\r'))
        ini.lineEnd = QStringLiteral("\n");
    SetListText(ini.lines, text);
    return ini;
}

// Whole file, or nothing when it cannot be read (a missing file reads as empty).
std::optional<IniText> Load(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return IniText();
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return Split(DecodeFile(bytes));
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
    const std::optional<IniText> ini = Load(path);
    if (!ini)
        return std::nullopt;
    const Place place = Find(ini->lines, section, key);
    if (place.key < 0)
        return std::nullopt;
    return ValueText(ini->lines[place.key]).toString();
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

// A file or folder the user marked read-only is refused even where the
// process could write it anyway (as an administrator can).
bool MarkedWritable(const QFileInfo &info)
{
    const auto writeBits = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    return info.isWritable() && (info.permissions() & writeBits);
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

void IniFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    const QuillmarkError failure(QStringLiteral("Unable to write to ") + path_);

    // A line break in the value would split it and could forge other keys.
    if (value.contains(u'\r') || value.contains(u'\n') || value.contains(QChar(u'\0')))
        throw failure;

    const QFileInfo file(path_);
    if (file.exists() && (!file.isFile() || !MarkedWritable(file)))
        throw failure;
    if (!MarkedWritable(QFileInfo(file.absolutePath())))
        throw failure;

    // Never write over what could not be read: its lines would be lost.
    std::optional<IniText> ini = Load(path_);
    if (!ini)
        throw failure;

    QStringList &lines = ini->lines;
    const Place place = Find(lines, section, key);
    if (place.key >= 0) {
        QString &line = lines[place.key];
        line = line.first(line.indexOf(u'=') + 1) + value;
    } else if (place.section >= 0) {
        lines.insert(place.sectionEnd, key + u'=' + value);
    } else {
        lines.append(u'[' + section + u']');
        lines.append(key + u'=' + value);
    }

    QString text;
    for (const QString &line : lines)
        text += line + ini->lineEnd;

    // The new text goes to a temporary file beside the old one and replaces
    // it in one rename, so a failure part-way leaves the old file whole.
    QSaveFile save(path_);
    if (!save.open(QIODevice::WriteOnly))
        throw failure;
    const QByteArray bytes = text.toUtf8();
    if (save.write(bytes) != bytes.size() || !save.commit())
        throw failure;
}

void IniFile::WriteBool(const QString &section, const QString &key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}
