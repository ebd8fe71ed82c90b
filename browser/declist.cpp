#include "browser/declist.h"

#include "groupdata/records.h"
#include "groupdata/textlines.h"

#include <algorithm>

namespace {

// The capital I with dot above: Qt leaves it alone because its full lower
// case is two characters; its one-character mapping is a plain "i".
constexpr char16_t DottedCapitalI = 0x0130;

// One UTF-16 unit lower-cased on its own. Identifiers are nearly all ASCII,
// so those skip the Unicode table.
inline char16_t LowerUnit(char16_t c)
{
    if (c < 0x80)
        return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
    if (c == DottedCapitalI)
        return u'i';
    return char16_t(QChar::toLower(char32_t(c)));
}

// Each unit case-folded on its own, as the filter lower-cases it, so that
// names differing only in letter case sort as equal.
inline char16_t FoldUnit(char16_t c)
{
    if (c < 0x80)
        return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
    if (c == DottedCapitalI)
        return u'i';
    return char16_t(QChar::toCaseFolded(char32_t(c)));
}

// One name to be sorted: the first two words of its folded key, which
// settle most comparisons, and where the rest of the key lies.
struct SortEntry
{
    quint64 Head;
    quint64 Head2;
    qsizetype First;   // position of the key's first word
    qsizetype Units;   // length of the name
    qsizetype Index;   // position in the unsorted list
};

// Orders count names, given by position, case-insensitively; the result
// holds positions. Equal names fall back to their positions, which keeps
// them in their order without the cost of a stable sort.
template <typename NameAt>
std::vector<SortEntry> OrderByName(qsizetype count, NameAt nameAt)
{
    // Fold every name once into a key of 64-bit words, four units to a word
    // with the first in the high bits and zeros after the last: comparing
    // the words as numbers then orders the folded names unit by unit, with a
    // name before every longer name it begins, and no case mapping happens
    // inside a comparison.
    std::vector<SortEntry> entries(static_cast<size_t>(count));
    qsizetype totalWords = 0;
    for (qsizetype i = 0; i < count; ++i)
        totalWords += (nameAt(i).size() + 3) / 4;
    std::vector<quint64> words(static_cast<size_t>(totalWords));

    qsizetype at = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const QStringView name = nameAt(i);
        const char16_t *units = name.utf16();
        const qsizetype size = name.size();
        const qsizetype first = at;
        quint64 word = 0;
        for (qsizetype u = 0; u < size; ++u) {
            word = (word << 16) | FoldUnit(units[u]);
            if (u % 4 == 3) {
                words[at++] = word;
                word = 0;
            }
        }
        if (size % 4 != 0)
            words[at++] = word << (16 * (4 - size % 4));
        const qsizetype used = at - first;
        entries[i] = {used > 0 ? words[first] : 0, used > 1 ? words[first + 1] : 0, first, size, i};
    }

    const quint64 *key = words.data();
    std::sort(entries.begin(), entries.end(), [key](const SortEntry &a, const SortEntry &b) {
        if (a.Head != b.Head)
            return a.Head < b.Head;
        if (a.Head2 != b.Head2)
            return a.Head2 < b.Head2;
        const qsizetype common = (std::min(a.Units, b.Units) + 3) / 4;
        for (qsizetype w = 2; w < common; ++w) {
            const quint64 x = key[a.First + w];
            const quint64 y = key[b.First + w];
            if (x != y)
                return x < y;
        }
        if (a.Units != b.Units)
            return a.Units < b.Units;
        return a.Index < b.Index;
    });
    return entries;
}

qsizetype RecordCount(const GFile &group, int kind)
{
    return kind == KindConstant ? qsizetype(group.Constants.size()) : qsizetype(group.Functions.size());
}

// The last position a walk may read: the group's count, never past its records.
qsizetype LastListed(const GFile &group, int kind)
{
    const qsizetype count = RecordCount(group, kind);
    const qsizetype last = kind == KindConstant ? group.LastConstant : group.LastFunction;
    return std::min(last, count - 1);
}

TextSpan NameSpan(const GFile &group, int kind, qsizetype index)
{
    return kind == KindConstant ? group.Constants[size_t(index)].Name : group.Functions[size_t(index)].Name;
}

std::shared_ptr<NameIndex> BuildNameIndex(const GFile &group, int kind)
{
    auto index = std::make_shared<NameIndex>();
    const qsizetype count = RecordCount(group, kind);
    index->Records = count;
    index->Start.resize(size_t(count) + 1);
    qsizetype total = 0;
    for (qsizetype i = 0; i < count; ++i) {
        index->Start[size_t(i)] = total;
        total += NameSpan(group, kind, i).Length;
    }
    index->Start[size_t(count)] = total;

    // Every name decoded once, into one text, for lower-casing and ordering.
    QString names;
    names.reserve(total);
    for (qsizetype i = 0; i < count; ++i)
        AppendDecodedAnsi(names, group.Bytes(NameSpan(group, kind, i)));
    index->Lower.resize(size_t(total));
    char16_t *out = index->Lower.data();
    for (const QChar c : std::as_const(names))
        *out++ = LowerUnit(c.unicode());

    const qsizetype *start = index->Start.data();
    const std::vector<SortEntry> entries = OrderByName(count, [&names, start](qsizetype i) {
        return QStringView(names).sliced(start[i], start[i + 1] - start[i]);
    });
    index->Sorted.resize(size_t(count));
    for (qsizetype i = 0; i < count; ++i)
        index->Sorted[size_t(i)] = int(entries[size_t(i)].Index);
    return index;
}

std::shared_ptr<TriggerTextIndex> BuildTriggerTextIndex(const GFile &group)
{
    auto index = std::make_shared<TriggerTextIndex>();
    index->Records = qsizetype(group.Functions.size());
    QString text;
    auto add = [&](int record, TextSpan span) {
        if (span.Length == 0)
            return;
        text = group.TriggerText(span);
        index->Start.push_back(qsizetype(index->Lower.size()));
        index->Record.push_back(record);
        for (const QChar c : std::as_const(text))
            index->Lower.push_back(LowerUnit(c.unicode()));
    };
    for (size_t k = 0; k < group.Functions.size(); ++k) {
        const int t = group.Functions[k].Trigger;
        if (t < 0 || size_t(t) >= group.TriggerTexts.size())
            continue;
        add(int(k), group.TriggerTexts[size_t(t)].Name);
        add(int(k), group.TriggerTexts[size_t(t)].Hint);
    }
    index->Start.push_back(qsizetype(index->Lower.size()));
    return index;
}

// Calls found(i) for each of the first count texts (text i is lower from
// start[i] to start[i + 1]) that passes the lower-cased search: with
// firstOnly its first character must be the search's one character, else
// the search must lie inside it. Texts are visited in order, each once.
template <typename Found>
void FindPassing(QStringView lower, const qsizetype *start, qsizetype count, QStringView lowerSearch, bool firstOnly,
                 Found found)
{
    const qsizetype m = lowerSearch.size();
    const char16_t first = lowerSearch.front().unicode();
    if (firstOnly) {
        for (qsizetype i = 0; i < count; ++i) {
            if (start[i] < start[i + 1] && lower[start[i]] == first)
                found(i);
        }
        return;
    }
    // Jump from one occurrence of the search's first character to the
    // next (a vectorised search), then to the text it lies in; a match
    // must end inside that text.
    lower = lower.first(start[count]);
    qsizetype i = 0;
    qsizetype from = 0;
    while (from < lower.size()) {
        const qsizetype at = lower.indexOf(QChar(first), from);
        if (at < 0)
            break;
        while (start[i + 1] <= at)
            ++i;
        if (at + m <= start[i + 1] && lower.sliced(at, m) == lowerSearch) {
            found(i);
            from = start[i + 1];
        } else {
            from = at + 1;
        }
    }
}

} // namespace

QString LowerKeepingLength(QStringView text)
{
    QString lower(text.size(), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(lower.data());
    for (const QChar c : text)
        *out++ = LowerUnit(c.unicode());
    return lower;
}

QString RecordName(const GFile &group, int kind, int index)
{
    if ((kind != KindConstant && kind != KindFunction) || index < 0 || index >= RecordCount(group, kind))
        return {};
    return group.Text(NameSpan(group, kind, index));
}

const TriggerTextIndex &TriggerTextIndexOf(const GFile &group)
{
    if (!group.TriggerTextNames || group.TriggerTextNames->Records != qsizetype(group.Functions.size()))
        group.TriggerTextNames = BuildTriggerTextIndex(group);
    return *group.TriggerTextNames;
}

QString RecordDeclaration(const GFile &group, int kind, int index)
{
    if ((kind != KindConstant && kind != KindFunction) || index < 0 || index >= RecordCount(group, kind))
        return {};
    return group.Text(kind == KindConstant ? group.Constants[size_t(index)].Declaration
                                           : group.Functions[size_t(index)].Declaration);
}

const NameIndex &NameIndexOf(const GFile &group, int kind)
{
    std::shared_ptr<NameIndex> &slot = kind == KindConstant ? group.ConstantNames : group.FunctionNames;
    if (!slot || slot->Records != RecordCount(group, kind))
        slot = BuildNameIndex(group, kind);
    return *slot;
}

std::vector<int> ListRows(const GFile *group, int kind, QStringView search, bool sorted, bool searchTexts)
{
    std::vector<int> rows;
    if (!group || (kind != KindConstant && kind != KindFunction))
        return rows;
    const qsizetype last = LastListed(*group, kind);
    if (last < 0)
        return rows;

    const NameIndex &index = NameIndexOf(*group, kind);
    const int listed = int(last) + 1;
    const QString lowerSearch = LowerKeepingLength(search);
    const qsizetype m = lowerSearch.size();

    // Every record when there is no search text, in the order asked for.
    if (m == 0) {
        rows.reserve(size_t(listed));
        if (!sorted) {
            for (int i = 0; i < listed; ++i)
                rows.push_back(i);
        } else {
            for (const int i : index.Sorted) {
                if (i < listed)
                    rows.push_back(i);
            }
        }
        return rows;
    }

    // The passing records in array order, found by walking the names one
    // after another; a sorted list then keeps the name order's entries that
    // passed, so the names are never read out of order.
    const bool firstOnly = m == 1 && kind == KindFunction;
    const QStringView lower(index.Lower.data(), qsizetype(index.Lower.size()));
    if (searchTexts && kind == KindFunction && !group->TriggerTexts.empty()) {
        // A function passes by its name or by one of its texts.
        std::vector<char> kept(size_t(listed), 0);
        FindPassing(lower, index.Start.data(), listed, lowerSearch, firstOnly, [&kept](qsizetype i) { kept[size_t(i)] = 1; });
        const TriggerTextIndex &texts = TriggerTextIndexOf(*group);
        const qsizetype textCount =
            std::lower_bound(texts.Record.begin(), texts.Record.end(), listed) - texts.Record.begin();
        FindPassing(QStringView(texts.Lower.data(), qsizetype(texts.Lower.size())), texts.Start.data(), textCount,
                    lowerSearch, firstOnly, [&kept, &texts](qsizetype i) { kept[size_t(texts.Record[size_t(i)])] = 1; });
        if (!sorted) {
            for (int i = 0; i < listed; ++i) {
                if (kept[size_t(i)])
                    rows.push_back(i);
            }
        } else {
            for (const int i : index.Sorted) {
                if (i < listed && kept[size_t(i)])
                    rows.push_back(i);
            }
        }
        return rows;
    }

    std::vector<int> passing;
    std::vector<int> &found = sorted ? passing : rows;
    FindPassing(lower, index.Start.data(), listed, lowerSearch, firstOnly, [&found](qsizetype i) { found.push_back(int(i)); });
    if (!sorted)
        return rows;

    std::vector<char> kept(size_t(listed), 0);
    for (const int i : passing)
        kept[size_t(i)] = 1;
    rows.reserve(passing.size());
    for (const int i : index.Sorted) {
        if (i < listed && kept[size_t(i)])
            rows.push_back(i);
    }
    return rows;
}
