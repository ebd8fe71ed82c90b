/*
 * Indexes a game's trigger strings by key and kind, then copies the texts that belong to each of a
 * group's function records into the group's TriggerBytes and records their places. Linking works
 * in one of two modes. With a definition file, each trigger function's script name picks the
 * record and its keys pick the texts. By the name rule, each core library Name, cut down to an
 * identifier, picks a native or a "libNtve_gf_" function, and no parameters are known.
 * IndexTriggerTexts must run before linking, and linking runs it if needed; for the name rule
 * TakeNativeNames fills NativeNames beforehand. GrammarPieces and TriggerViewOf decode linked
 * texts for display.
 */
#include "groupdata/triggertexts.h"

#include <algorithm>
#include <array>

namespace {

// Only ASCII letters, digits and underscore count, so any character above 'z' is rejected.
constexpr bool IsIdentifierChar(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

// The same for each byte value, looked up: it runs for every byte of every
// trigger Name.
constexpr std::array<bool, 256> IdentifierBytes = [] {
    // Built at compile time; bytes 0x80 to 0xFF come out false, which drops every byte of a
    // multi-byte UTF-8 sequence.
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[size_t(c)] = IsIdentifierChar(char16_t(c));
    return table;
}();

// Appends bytes to the group's trigger texts and gives their place.
TextSpan CopyTriggerText(GFile &group, QByteArrayView bytes)
{
    // An empty text appends nothing and gives a default span.
    if (bytes.isEmpty())
        return {};
    // A text's place is the buffer's current end; the check keeps start plus length within 32
    // bits.
    const qsizetype start = group.TriggerBytes.size();
    // Places are 32-bit, as the records' are.
    if (start + bytes.size() > qsizetype(0xFFFFFFFFu))
        qBadAlloc();
    group.TriggerBytes.append(bytes.data(), bytes.size());
    return {quint32(start), quint32(bytes.size())};
}

// Appends the bytes of utf8 that an identifier may hold. Every byte of a
// multi-byte UTF-8 sequence is 0x80 or above, so dropping bytes one by one
// drops whole characters.
void AppendIdentifier(QByteArray &out, QByteArrayView utf8)
{
    const qsizetype start = out.size();
    // Sized for the longest result: each byte is written, and the write position advances only
    // past identifier bytes, so a rejected byte is overwritten by the next. For "A/B", A stays,
    // '/' is written and then overwritten by B, and the buffer is cut to "AB".
    out.resize(start + utf8.size());
    char *to = out.data() + start;
    for (const char c : utf8) {
        *to = c;
        to += IdentifierBytes[static_cast<unsigned char>(c)];
    }
    out.truncate(to - out.constData());
}

} // namespace

// Works per UTF-16 unit, so characters outside ASCII are dropped.
QString IdentifierFrom(QStringView text)
{
    QString identifier;
    identifier.reserve(text.size());
    for (const QChar c : text) {
        if (IsIdentifierChar(c.unicode()))
            identifier.append(c);
    }
    return identifier;
}

QByteArray IdentifierFrom(QByteArrayView utf8)
{
    QByteArray identifier;
    AppendIdentifier(identifier, utf8);
    return identifier;
}

void IndexTriggerTexts(TriggerTexts &texts)
{
    const TriggerStrings &strings = texts.Strings;
    const qsizetype count = qsizetype(strings.Entries.size());
    const auto keyOf = [&strings](int entry) { return strings.KeyOf(entry); };
    // The expected sizes are a guess of a quarter of the entries each; for 400 entries that is
    // 100, which gives 256 slots, and the tables grow past it anyway.
    texts.Names = KeyedIndex(count / 4);
    texts.Grammars = KeyedIndex(count / 4);
    texts.Hints = KeyedIndex(count / 4);
    // The name rule knows no parameters.
    texts.ParamNames = KeyedIndex(texts.ByNameRule ? 0 : count / 4);
    // KeyedIndex::Insert keeps the first number for a key, so each table maps a key to its first
    // line of that kind.
    for (qsizetype i = 0; i < count; ++i) {
        const TriggerStrings::Entry &entry = strings.Entries[size_t(i)];
        KeyedIndex *table = nullptr;
        switch (entry.What) {
        case TriggerStrings::FunctionName: table = &texts.Names; break;
        case TriggerStrings::FunctionGrammar: table = &texts.Grammars; break;
        case TriggerStrings::FunctionHint: table = &texts.Hints; break;
        case TriggerStrings::ParamName: table = texts.ByNameRule ? nullptr : &texts.ParamNames; break;
        }
        if (table)
            table->Insert(strings.Bytes(entry.Key()), int(i), keyOf);
    }

    const auto scriptNameOf = [&texts](int position) { return texts.ScriptNameOf(position); };
    // With a definition file, a script name's position is its index in Functions.
    if (!texts.ByNameRule) {
        texts.ScriptNames = KeyedIndex(qsizetype(texts.Functions.size()));
        for (size_t f = 0; f < texts.Functions.size(); ++f)
            texts.ScriptNames.Insert(texts.Functions[f].ScriptName, int(f), scriptNameOf);
        texts.Indexed = true;
        return;
    }

    // Every identifier first, into one buffer that then never moves.
    constexpr QByteArrayView KeyPrefix = "lib_Ntve_";
    QByteArray &identifiers = texts.Identifiers;
    identifiers.clear();
    texts.NameRule.clear();
    // Only FunctionName lines with a lib_Ntve_ key qualify, and only the line Names maps the key
    // to, which is its first line.
    for (qsizetype i = 0; i < count; ++i) {
        const TriggerStrings::Entry &entry = strings.Entries[size_t(i)];
        const QByteArrayView key = strings.Bytes(entry.Key());
        // A key written twice names by its first line.
        if (entry.What != TriggerStrings::FunctionName || !key.startsWith(KeyPrefix)
            || texts.Names.Find(key, keyOf) != int(i))
            continue;
        const qsizetype start = identifiers.size();
        AppendIdentifier(identifiers, strings.Bytes(entry.Value()));
        // A Name with no identifier characters gets no NameRule position.
        if (identifiers.size() > start)
            texts.NameRule.push_back({int(i), {quint32(start), quint32(identifiers.size() - start)}});
    }
    // Built only after Identifiers is complete, because ScriptNameOf gives views into that buffer
    // and further appending could move it.
    texts.ScriptNames = KeyedIndex(qsizetype(texts.NameRule.size()));
    for (size_t p = 0; p < texts.NameRule.size(); ++p)
        texts.ScriptNames.Insert(texts.ScriptNameOf(int(p)), int(p), scriptNameOf);
    texts.Indexed = true;
}

void TakeNativeNames(TriggerTexts &texts, const GFile &group)
{
    // The names one after another, then the views: the bytes never move
    // once the table points into them.
    const qsizetype last = std::min<qsizetype>(group.LastFunction, qsizetype(group.Functions.size()) - 1);
    QByteArray names;
    std::vector<TextSpan> spans;
    // last clamps LastFunction to the records that exist; it is -1 when there are none, and then
    // nothing is taken.
    for (qsizetype k = 0; k <= last; ++k) {
        const GFunction &function = group.Functions[size_t(k)];
        if (!function.Native)
            continue;
        const QByteArrayView name = group.Bytes(function.Name);
        spans.push_back({quint32(names.size()), quint32(name.size())});
        names.append(name.data(), name.size());
    }
    texts.NativesSource = std::move(names);
    // Only presence is asked of this table, so every value is 0; a name seen twice keeps its first
    // entry.
    texts.NativeNames = TextTable(qsizetype(spans.size()));
    for (const TextSpan span : spans)
        texts.NativeNames.Insert(QByteArrayView(texts.NativesSource.constData() + span.Start, span.Length), 0);
}

void LinkTriggerTexts(GFile &group, TriggerTexts &&texts)
{
    // Indexes the texts in place, then links through the const overload.
    if (!texts.Indexed)
        IndexTriggerTexts(texts);
    LinkTriggerTexts(group, std::as_const(texts));
}

void LinkTriggerTexts(GFile &group, const TriggerTexts &texts)
{
    // The index fields stay default in the copy, since IndexTriggerTexts rebuilds them all.
    if (!texts.Indexed) {
        // Indexing changes the texts: done on a copy of what it needs.
        TriggerTexts indexed;
        indexed.Strings = texts.Strings;
        indexed.ByNameRule = texts.ByNameRule;
        indexed.Functions = texts.Functions;
        indexed.NativesSource = texts.NativesSource;
        indexed.NativeNames = texts.NativeNames;
        LinkTriggerTexts(group, std::move(indexed));
        return;
    }
    // Earlier links are dropped first, and every record's Trigger is reset to -1, even beyond
    // last.
    group.TriggerBytes.clear();
    group.TriggerTexts.clear();
    group.TriggerParams.clear();
    group.TriggerTextNames.reset();
    for (GFunction &function : group.Functions)
        function.Trigger = -1;
    const qsizetype last = std::min<qsizetype>(group.LastFunction, qsizetype(group.Functions.size()) - 1);
    const TriggerStrings &strings = texts.Strings;
    // With no records or no strings, the group is left with no trigger texts.
    if (last < 0 || strings.Entries.empty())
        return;

    const auto keyOf = [&strings](int entry) { return strings.KeyOf(entry); };
    const auto scriptNameOf = [&texts](int position) { return texts.ScriptNameOf(position); };
    // A key missing from a table gives an empty view, which CopyTriggerText turns into an empty
    // span.
    auto valueOf = [&](const KeyedIndex &table, QByteArrayView key) {
        const int entry = table.Find(key, keyOf);
        return entry < 0 ? QByteArrayView() : strings.Bytes(strings.Entries[size_t(entry)].Value());
    };
    // Each parameter's name is appended right after the others, so a text's parameters lie
    // together from FirstParam. Without paramKeys, ParamCount keeps its default, and Trigger
    // becomes the text's index in TriggerTexts.
    auto link = [&](GFunction &function, QByteArrayView key, QByteArrayView name,
                    const std::vector<QByteArray> *paramKeys) {
        GTriggerText text;
        text.Name = CopyTriggerText(group, name);
        text.Grammar = CopyTriggerText(group, valueOf(texts.Grammars, key));
        text.Hint = CopyTriggerText(group, valueOf(texts.Hints, key));
        text.FirstParam = quint32(group.TriggerParams.size());
        if (paramKeys) {
            for (const QByteArray &paramKey : *paramKeys)
                group.TriggerParams.push_back(CopyTriggerText(group, valueOf(texts.ParamNames, paramKey)));
            text.ParamCount = quint32(paramKeys->size());
        }
        function.Trigger = int(group.TriggerTexts.size());
        group.TriggerTexts.push_back(text);
    };

    // Each script name is one trigger function's, so a trigger function
    // links the first record of that name and no other.
    std::vector<char> used(texts.ByNameRule ? texts.NameRule.size() : texts.Functions.size(), 0);
    // used lets only the first record bearing a trigger function's script name be linked.
    if (!texts.ByNameRule) {
        for (qsizetype k = 0; k <= last; ++k) {
            GFunction &function = group.Functions[size_t(k)];
            const int f = texts.ScriptNames.Find(group.Bytes(function.Name), scriptNameOf);
            if (f < 0 || used[size_t(f)])
                continue;
            used[size_t(f)] = 1;
            const TriggerFunction &trigger = texts.Functions[size_t(f)];
            link(function, trigger.Key, valueOf(texts.Names, trigger.Key), &trigger.ParamKeys);
        }
        return;
    }

    // By the name rule each key names one function, a native or a library
    // function: the first key of a name takes the record of that name; a
    // library function whose name after "libNtve_gf_" is a native's is
    // taken by no key, as that key names the native.
    constexpr QByteArrayView FunctionPrefix = "libNtve_gf_";
    // Filled once, on the first library function that reaches the check, with the group's native
    // records up to last.
    TextTable ownNatives;
    bool nativesListed = false;
    for (qsizetype k = 0; k <= last; ++k) {
        GFunction &function = group.Functions[size_t(k)];
        QByteArrayView name = group.Bytes(function.Name);
        // For "libNtve_gf_UnitCreate" the lookup uses "UnitCreate"; if a native of that name
        // exists, the library function is skipped. Natives are looked up under their full name.
        if (!function.Native) {
            if (!name.startsWith(FunctionPrefix))
                continue;
            name = name.sliced(FunctionPrefix.size());
            if (texts.NativeNames.Find(name) >= 0)
                continue;
            if (!nativesListed) {
                for (qsizetype n = 0; n <= last; ++n) {
                    if (group.Functions[size_t(n)].Native)
                        ownNatives.Insert(group.Bytes(group.Functions[size_t(n)].Name), 0);
                }
                nativesListed = true;
            }
            if (ownNatives.Find(name) >= 0)
                continue;
        }
        const int position = texts.ScriptNames.Find(name, scriptNameOf);
        if (position < 0 || used[size_t(position)])
            continue;
        used[size_t(position)] = 1;
        const TriggerStrings::Entry &nameEntry = strings.Entries[size_t(texts.NameRule[size_t(position)].Entry)];
        // The record is linked with its Name line's key and value; Grammar and Hint are found by
        // that key.
        link(function, strings.Bytes(nameEntry.Key()), strings.Bytes(nameEntry.Value()), nullptr);
    }
}

std::vector<GrammarPiece> GrammarPieces(QStringView grammar, const QStringList &paramNames)
{
    std::vector<GrammarPiece> pieces;
    // Adjacent plain stretches merge into one piece, so plain and parameter pieces alternate.
    auto addPlain = [&pieces](QStringView text) {
        if (text.isEmpty())
            return;
        if (!pieces.empty() && !pieces.back().Parameter)
            pieces.back().Text += text;
        else
            pieces.push_back({text.toString(), false});
    };

    QStringList identifiers;
    identifiers.reserve(paramNames.size());
    for (const QString &name : paramNames)
        identifiers.append(IdentifierFrom(name));

    qsizetype at = 0;
    while (at < grammar.size()) {
        // With grammar "Create ~count~ units" and paramNames ["Count"], the pieces are "Create ",
        // "Count" as a parameter, and " units".
        const qsizetype open = grammar.indexOf(u'~', at);
        const qsizetype close = open < 0 ? -1 : grammar.indexOf(u'~', open + 1);
        // A '~' with no closing one is kept as plain text along with the rest.
        if (close < 0) {
            addPlain(grammar.sliced(at));
            break;
        }
        addPlain(grammar.sliced(at, open - at));
        const QStringView inside = grammar.sliced(open + 1, close - open - 1);
        const qsizetype bar = inside.indexOf(u'|');
        const QStringView x = bar < 0 ? inside : inside.first(bar);
        const QStringView fallback = bar < 0 ? QStringView() : inside.sliced(bar + 1);
        QString shown;
        for (qsizetype i = 0; i < identifiers.size(); ++i) {
            // The first parameter whose identifier matches wins; an empty placeholder or an empty
            // parameter name never matches.
            if (!x.isEmpty() && !paramNames[i].isEmpty() && x.compare(identifiers[i], Qt::CaseInsensitive) == 0) {
                shown = paramNames[i];
                break;
            }
        }
        // "~~" gives an empty x and no fallback, so an empty parameter piece is still added.
        if (shown.isEmpty())
            shown = !fallback.isEmpty() ? fallback.toString() : x.toString();
        pieces.push_back({shown, true});
        at = close + 1;
    }
    return pieces;
}

TriggerView TriggerViewOf(const GFile &group, const GFunction &function)
{
    TriggerView view;
    // Records with no link or an index outside TriggerTexts give an all-empty view.
    if (function.Trigger < 0 || size_t(function.Trigger) >= group.TriggerTexts.size())
        return view;
    const GTriggerText &text = group.TriggerTexts[size_t(function.Trigger)];
    view.Title = group.TriggerText(text.Name);
    view.Hint = group.TriggerText(text.Hint);
    // Stops at the end of TriggerParams even if ParamCount claims more.
    for (quint32 i = 0; i < text.ParamCount && size_t(text.FirstParam) + i < group.TriggerParams.size(); ++i)
        view.Params.append(group.TriggerText(group.TriggerParams[text.FirstParam + i]));
    view.GrammarParts = GrammarPieces(group.TriggerText(text.Grammar), view.Params);
    // The shown Grammar is the pieces' texts joined in order.
    for (const GrammarPiece &piece : view.GrammarParts)
        view.Grammar += piece.Text;
    return view;
}
