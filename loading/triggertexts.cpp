/*
 * Reads a data folder's trigger texts: the locale's TriggerStrings.txt and the TriggerLibs
 * definitions file. The strings become entries that point into one UTF-8 buffer. The definitions
 * XML becomes function definitions, which are joined with the strings into script names and
 * parameter keys. Without a definitions file, the texts fall back to a by-name rule, with native
 * names taken from natives.galaxy. TriggerTextsCache keeps one TriggerTexts per folder,
 * TriggerLibs and locale. It fills in natives only when needed, either from natives.galaxy or from
 * a group that holds that file's text itself.
 */
#include "loading/triggertexts.h"

#include "base/ansi.h"
#include "base/bytesearch.h"
#include "gamefolder/datafolder.h"
#include "groupdata/catalogue.h"
#include "groupdata/records.h"
#include "groupdata/textlines.h"
#include "parser/scanner.h"

#include <QXmlStreamReader>

#include <cstring>
#include <limits>

// UsableLocale falls back to this when the locale given cannot be used.
const QString DefaultLocale = QStringLiteral("enUS");

namespace {

// The UTF-8 byte order mark, which is skipped over at the start of a strings file.
constexpr QByteArrayView ByteOrderMark = "\xEF\xBB\xBF";
// Strings file lines start with FunctionDef/ followed by Name/, Grammar/ or Hint/, or with
// ParamDef/Name/; the key follows the prefix.
constexpr QByteArrayView FunctionDefPrefix = "FunctionDef/";
constexpr QByteArrayView NamePrefix = "Name/";
constexpr QByteArrayView GrammarPrefix = "Grammar/";
constexpr QByteArrayView HintPrefix = "Hint/";
constexpr QByteArrayView ParamNamePrefix = "ParamDef/Name/";

const QString BaseDataFolder = QStringLiteral("base.sc2data");
const QString StringsPath = QStringLiteral("LocalizedData/TriggerStrings.txt");
// Tried in this order; the first one found is used.
const QStringList DefinitionFiles = {QStringLiteral("NativeLib.TriggerLib"), QStringLiteral("NativeLib.SC2Lib")};
const QString NativesFile = QStringLiteral("natives.galaxy");

// Written out, with the prefix's size known here: it runs for every line of
// a strings file, where a library call per test shows.
bool StartsWith(QByteArrayView text, QByteArrayView prefix)
{
    // The size check comes first, so memcmp never reads past the end of text.
    return text.size() >= prefix.size() && std::memcmp(text.data(), prefix.data(), size_t(prefix.size())) == 0;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// "lib_<library>_<id>", the key of an element's texts.
QByteArray ElementKey(const QString &library, const QString &id)
{
    // Example: library "abc" with id "12" gives "lib_abc_12".
    return QByteArrayLiteral("lib_") + library.toUtf8() + '_' + id.toUtf8();
}

QString Joined(const QString &folder, const QString &name)
{
    // An empty folder gives the name alone, with no leading slash.
    return folder.isEmpty() ? name : folder + u'/' + name;
}

// A file of the data folder, found ignoring case, read whole; nothing when
// it is missing, too large or cannot be read.
std::optional<QByteArray> ReadDataFile(DataFiles &files, const QString &relative)
{
    // An empty path means Find found nothing, so nothing is read.
    if (relative.isEmpty())
        return std::nullopt;
    // Capped at MaxTextFileBytes; a file larger than that is not returned.
    FileBytes read = files.Read(relative, MaxTextFileBytes);
    if (!read.Read())
        return std::nullopt;
    return std::move(read.Bytes);
}

// Whether the group's text is natives.galaxy's: its natives are then its own.
bool HoldsNativesFile(const GFile &group)
{
    // Compared in any case with the marker line natives.galaxy gives. An empty group never
    // matches.
    return !group.Lines.isEmpty()
           && group.Lines.Line(0).compare(EncodeAnsi(MarkerLine(NativesFile)), Qt::CaseInsensitive) == 0;
}

} // namespace

TextTable NativeNamesIn(QByteArrayView galaxy)
{
    constexpr QByteArrayView Native = "native";
    TextTable names(4096);
    const char *data = galaxy.data();
    const qsizetype size = galaxy.size();
    qsizetype p = 0;
    while (p < size) {
        // A "\r\n" break yields an empty line after the "\r", which the blank check passes over.
        const qsizetype end = FindAnyByte<'\r', '\n'>(data, p, size);
        const QByteArrayView line(data + p, end - p);
        p = end + 1;
        // Longer lines are skipped because the positions below are int.
        if (line.size() > qsizetype(std::numeric_limits<int>::max()))
            continue;
        const int first = SkipBlanks(line, 1);
        // The character at first - 1 is the first non-blank one. "native" must start there, and a
        // blank must follow it inside the line. The single-byte test rejects most lines before the
        // full compare.
        if (first < 0 || line[first - 1] != 'n' || !StartsWith(line.sliced(first - 1), Native)
            || first + Native.size() > line.size() || !IsBlank(line[first - 1 + Native.size()]))
            continue;
        // The type, then the name.
        int next = 0;
        // The two words after it end at blanks, the parameter list or the ";".
        ReadTokenView<'(', ';'>(line, int(first + Native.size()), next);
        // Example: "native void UnitKill(unit u);" reads "void" as the type, then inserts
        // "UnitKill".
        const QByteArrayView name = ReadTokenView<'(', ';'>(line, next, next);
        if (!name.isEmpty())
            names.Insert(name, 0);
    }
    return names;
}

QString UsableLocale(const QString &locale)
{
    const QString trimmed = locale.trimmed();
    // The locale becomes a folder name in a path, so separators and a leading dot are refused. For
    // example, " deDE " gives "deDE", and "../x" gives DefaultLocale.
    if (trimmed.isEmpty() || trimmed.contains(u'/') || trimmed.contains(u'\\') || trimmed.startsWith(u'.'))
        return DefaultLocale;
    return trimmed;
}

TriggerTextFiles FindTriggerTextFiles(DataFiles &files, const QString &triggerLibs, const QString &locale)
{
    TriggerTextFiles found;
    for (const QString &name : DefinitionFiles) {
        if (const auto path = files.Find(Joined(triggerLibs, name), EntryWanted::File)) {
            found.Definitions = *path;
            break;
        }
    }
    // The strings sit beside base.sc2data, in the locale's own data folder.
    const QStringList parts = triggerLibs.split(u'/', Qt::SkipEmptyParts);
    // Strings are looked for only when TriggerLibs sits directly inside base.sc2data. Otherwise
    // Strings stays empty, and ReadTriggerTexts gives nothing.
    if (parts.size() < 2 || parts[parts.size() - 2].compare(BaseDataFolder, Qt::CaseInsensitive) != 0)
        return found;
    const QString container = parts.first(parts.size() - 2).join(u'/');
    // Example: "a/base.sc2data/TriggerLibs" gives
    // "a/enUS.sc2data/LocalizedData/TriggerStrings.txt".
    const QString strings = Joined(container, UsableLocale(locale) + QStringLiteral(".sc2data/") + StringsPath);
    found.Strings = files.Find(strings, EntryWanted::File).value_or(QString());
    return found;
}

QString ArchiveTriggerStringsName(const QString &locale)
{
    return QStringLiteral("Mods\\Core.SC2Mod\\%1.SC2Data\\LocalizedData\\TriggerStrings.txt").arg(UsableLocale(locale));
}

QStringList ArchiveTriggerDefinitionNames()
{
    QStringList names;
    for (const QString &name : DefinitionFiles)
        names.append(DefaultTriggerLibsPath + name);
    return names;
}

TriggerStrings ParseTriggerStrings(QByteArray bytes)
{
    TriggerStrings strings;
    // The mark is left where it is and passed over: removing it would move
    // the whole text.
    const qsizetype mark = bytes.startsWith(ByteOrderMark) ? ByteOrderMark.size() : 0;
    // Decided for the whole file: UTF-8 when every byte of it is.
    if (QByteArrayView(bytes).isValidUtf8()) {
        // Valid UTF-8 is taken over without a copy or a conversion.
        strings.Utf8 = std::move(bytes);
    } else {
        // One eighth extra room for ANSI bytes that grow to two or more bytes in UTF-8.
        strings.Utf8.reserve(bytes.size() + bytes.size() / 8);
        AppendAnsiAsUtf8(strings.Utf8, bytes);
    }
    // Places are 32-bit.
    if (strings.Utf8.size() > qsizetype(0xFFFFFFFFu))
        return TriggerStrings();

    const char *data = strings.Utf8.constData();
    const qsizetype size = strings.Utf8.size();
    // Most lines of the game's file are wanted, at some 70 bytes a line.
    strings.Entries.reserve(size_t(size / 80));
    // Starts past the mark, which was measured on the bytes before any conversion.
    qsizetype p = mark;
    while (p < size) {
        qsizetype end = FindAnyByte<'\r', '\n'>(data, p, size);
        const QByteArrayView line(data + p, end - p);
        const qsizetype lineStart = p;
        // A "\r\n" pair is consumed as one break, so no empty line follows it.
        if (end < size && data[end] == '\r' && end + 1 < size && data[end + 1] == '\n')
            ++end;
        p = end + 1;

        TriggerStrings::Kind what;
        qsizetype keyStart = 0;
        if (StartsWith(line, FunctionDefPrefix)) {
            const QByteArrayView rest = line.sliced(FunctionDefPrefix.size());
            if (StartsWith(rest, NamePrefix)) {
                what = TriggerStrings::FunctionName;
                keyStart = FunctionDefPrefix.size() + NamePrefix.size();
            } else if (StartsWith(rest, GrammarPrefix)) {
                what = TriggerStrings::FunctionGrammar;
                keyStart = FunctionDefPrefix.size() + GrammarPrefix.size();
            } else if (StartsWith(rest, HintPrefix)) {
                what = TriggerStrings::FunctionHint;
                keyStart = FunctionDefPrefix.size() + HintPrefix.size();
            } else {
                continue;
            }
        } else if (StartsWith(line, ParamNamePrefix)) {
            what = TriggerStrings::ParamName;
            keyStart = ParamNamePrefix.size();
        } else {
            continue;
        }
        // The first '=' after the key ends it, so a key holds no '=' while a value may. Lines
        // without one are dropped.
        const void *found = std::memchr(line.data() + keyStart, '=', size_t(line.size() - keyStart));
        if (!found)
            continue;
        const qsizetype equals = static_cast<const char *>(found) - line.data();
        // No key of the game's is anywhere near 64 KB long.
        if (equals - keyStart > 0xFFFF)
            continue;
        TriggerStrings::Entry &entry = strings.Entries.emplace_back();
        // Entries hold offsets into Utf8, not copies. Example: "ParamDef/Name/lib_a_7=Unit" at
        // offset 100 gives KeyStart 114, KeyLength 7 and ValueLength 4.
        entry.KeyStart = quint32(lineStart + keyStart);
        entry.KeyLength = quint16(equals - keyStart);
        entry.ValueLength = quint32(line.size() - equals - 1);
        entry.What = what;
    }
    return strings;
}

std::vector<TriggerDefinition> ParseTriggerDefinitions(QByteArrayView xml)
{
    std::vector<TriggerDefinition> definitions;
    // The bytes are read where they lie, without a copy.
    const QByteArray bytes = QByteArray::fromRawData(xml.data(), xml.size());
    QXmlStreamReader reader(bytes);
    // The Id of the Library being read. It is cleared at the Library's end, so Elements outside
    // any Library are skipped.
    QString library;
    while (!reader.atEnd() && !reader.hasError()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::EndElement && reader.name() == u"Library") {
            library.clear();
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (reader.name() == u"Library") {
            library = reader.attributes().value(QLatin1StringView("Id")).toString();
            continue;
        }
        if (reader.name() != u"Element")
            continue;
        if (library.isEmpty() || reader.attributes().value(QLatin1StringView("Type")) != u"FunctionDef") {
            // Triggers, variables, presets, function calls: none of them named here.
            reader.skipCurrentElement();
            continue;
        }
        TriggerDefinition &definition = definitions.emplace_back();
        definition.Library = library;
        definition.Id = reader.attributes().value(QLatin1StringView("Id")).toString();
        // The element's children, up to its end (or the fault).
        while (reader.readNextStartElement()) {
            const QStringView child = reader.name();
            if (child == u"Identifier") {
                definition.Identifier = reader.readElementText().trimmed();
            } else if (child == u"FlagNative") {
                definition.Native = true;
                reader.skipCurrentElement();
            } else if (child == u"Parameter") {
                const QXmlStreamAttributes attributes = reader.attributes();
                const QStringView type = attributes.value(QLatin1StringView("Type"));
                // Parameters with no Type, or with ParamDef, are kept in order. Their Library
                // defaults to the enclosing one.
                if (type.isEmpty() || type == u"ParamDef") {
                    const QStringView paramLibrary = attributes.value(QLatin1StringView("Library"));
                    TriggerDefinition::Param param;
                    param.Library = paramLibrary.isEmpty() ? library : paramLibrary.toString();
                    param.Id = attributes.value(QLatin1StringView("Id")).toString();
                    definition.Params.push_back(param);
                }
                reader.skipCurrentElement();
            } else {
                reader.skipCurrentElement();
            }
        }
    }
    return definitions;
}

std::vector<TriggerFunction> TriggerFunctionsOf(const std::vector<TriggerDefinition> &definitions,
                                                const TriggerStrings &strings)
{
    // An element without an identifier is known by its Name.
    QHash<QByteArrayView, TextSpan> names;
    for (const TriggerStrings::Entry &entry : strings.Entries) {
        // With duplicate keys, the first Name line wins.
        if (entry.What == TriggerStrings::FunctionName && !names.contains(strings.Bytes(entry.Key())))
            names.insert(strings.Bytes(entry.Key()), entry.Value());
    }
    std::vector<TriggerFunction> functions;
    functions.reserve(definitions.size());
    for (const TriggerDefinition &definition : definitions) {
        TriggerFunction function;
        function.Key = ElementKey(definition.Library, definition.Id);
        // Script names are compared with the records' Windows-1252 bytes.
        QByteArray identifier = EncodeAnsi(definition.Identifier);
        if (identifier.isEmpty()) {
            // The element key matches the Name lines' key, "lib_<library>_<id>".
            const auto name = names.constFind(QByteArrayView(function.Key));
            if (name != names.cend())
                identifier = IdentifierFrom(strings.Bytes(*name));
        }
        // A function with neither an Identifier nor a Name is left out.
        if (identifier.isEmpty())
            continue;
        if (definition.Native)
            function.ScriptName = identifier;
        else
            function.ScriptName = QByteArrayLiteral("lib") + EncodeAnsi(definition.Library) + QByteArrayLiteral("_gf_") + identifier;
        function.ParamKeys.reserve(definition.Params.size());
        for (const TriggerDefinition::Param &param : definition.Params)
            function.ParamKeys.push_back(ElementKey(param.Library, param.Id));
        functions.push_back(std::move(function));
    }
    return functions;
}

TriggerTexts TriggerTextsFromBytes(QByteArray strings, const std::optional<QByteArray> &definitions,
                                   QByteArray nativesGalaxy)
{
    TriggerTexts texts;
    texts.Strings = ParseTriggerStrings(std::move(strings));
    // With definitions, functions are built from them. Without, texts are matched by name, with
    // natives parsed from natives.galaxy.
    if (definitions) {
        texts.Functions = TriggerFunctionsOf(ParseTriggerDefinitions(*definitions), texts.Strings);
    } else {
        texts.ByNameRule = true;
        texts.NativesSource = std::move(nativesGalaxy);
        texts.NativeNames = NativeNamesIn(texts.NativesSource);
    }
    // Indexed last, after every part of texts is set.
    IndexTriggerTexts(texts);
    return texts;
}

std::optional<TriggerTexts> ReadTriggerTexts(DataFiles &files, const QString &triggerLibs, const QString &locale,
                                             bool withNatives)
{
    const TriggerTextFiles found = FindTriggerTextFiles(files, triggerLibs, locale);
    std::optional<QByteArray> strings = ReadDataFile(files, found.Strings);
    // Without a strings file there are no texts, even when definitions exist.
    if (!strings)
        return std::nullopt;
    const std::optional<QByteArray> definitions = ReadDataFile(files, found.Definitions);
    QByteArray natives;
    // natives.galaxy is read only when needed: no definitions, and natives asked for. If it is
    // missing, natives stay empty.
    if (!definitions && withNatives) {
        if (const auto path = files.Find(Joined(triggerLibs, NativesFile), EntryWanted::File))
            natives = ReadDataFile(files, *path).value_or(QByteArray());
    }
    return TriggerTextsFromBytes(std::move(*strings), definitions, std::move(natives));
}

void TriggerTextsCache::Link(GFile &group, DataFiles &files, const QString &folder, const QString &triggerLibs,
                             const QString &locale)
{
    // The key joins folder, TriggerLibs and locale with newlines. The lambdas capture by reference
    // and run only within this call. Natives are left for the second lambda.
    Link(group, folder + u'\n' + triggerLibs + u'\n' + locale,
         [&] { return ReadTriggerTexts(files, triggerLibs, locale, false); },
         [&] {
             const auto path = files.Find(Joined(triggerLibs, NativesFile), EntryWanted::File);
             return path ? ReadDataFile(files, *path).value_or(QByteArray()) : QByteArray();
         });
}

void TriggerTextsCache::Link(GFile &group, const QString &key, const std::function<std::optional<TriggerTexts>()> &read,
                             const std::function<QByteArray()> &readNatives)
{
    // Texts are read again only for a new key. A failed read is kept too, so further groups with
    // the same key do not retry.
    if (!read_ || key != key_) {
        // The natives come later: from the group of natives when it is
        // linked first, as the window links it, else from natives.galaxy.
        texts_ = read();
        key_ = key;
        read_ = true;
        // Texts built from definitions need no native names.
        nativesKnown_ = texts_ && !texts_->ByNameRule;
    }
    if (!texts_)
        return;
    const bool ownNatives = HoldsNativesFile(group);
    // A group that is not natives.galaxy needs the native names before linking, so they are read
    // from natives.galaxy here.
    if (!nativesKnown_ && !ownNatives) {
        texts_->NativesSource = readNatives();
        texts_->NativeNames = NativeNamesIn(texts_->NativesSource);
        nativesKnown_ = true;
    }
    LinkTriggerTexts(group, *texts_);
    // The group of natives is linked first, and its own names are then taken for the groups after
    // it.
    if (!nativesKnown_ && ownNatives) {
        TakeNativeNames(*texts_, group);
        nativesKnown_ = true;
    }
}

void LinkDataFolderTriggerTexts(GFile &group, const QString &folder, const QString &triggerLibs, const QString &locale,
                                TriggerTextsCache *cache)
{
    // A group without functions is skipped before any file is touched.
    if (group.LastFunction < 0)
        return;
    DiskDataFiles files(folder);
    if (cache) {
        cache->Link(group, files, folder, triggerLibs, locale);
        return;
    }
    // Read for this group alone: the group of natives holds its own.
    if (auto texts = ReadTriggerTexts(files, triggerLibs, locale, !HoldsNativesFile(group)))
        LinkTriggerTexts(group, std::move(*texts));
}
