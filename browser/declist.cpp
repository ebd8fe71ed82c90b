#include "browser/declist.h"

#include "sources/records.h"

#include <algorithm>

std::vector<int> ListGroup;
std::vector<int> ListKind;
int ListLast = -1;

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

// Whether the lower-cased name holds lowerSearch as one contiguous run,
// lower-casing the name as it goes instead of building a copy.
bool LowerContains(QStringView name, QStringView lowerSearch)
{
    const qsizetype n = name.size();
    const qsizetype m = lowerSearch.size();
    if (m > n)
        return false;
    const char16_t *nameUnits = name.utf16();
    const char16_t *searchUnits = lowerSearch.utf16();
    const char16_t first = searchUnits[0];
    for (qsizetype i = 0; i + m <= n; ++i) {
        if (LowerUnit(nameUnits[i]) != first)
            continue;
        qsizetype j = 1;
        while (j < m && LowerUnit(nameUnits[i + j]) == searchUnits[j])
            ++j;
        if (j == m)
            return true;
    }
    return false;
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

struct SortScratch
{
    std::vector<quint64> Words;
    std::vector<SortEntry> Entries;
    std::vector<QString> Names;
};

} // namespace

void ResetListMaps()
{
    ListGroup.clear();
    ListKind.clear();
    ListLast = -1;
}

QString LowerKeepingLength(QStringView text)
{
    QString lower(text.size(), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(lower.data());
    for (const QChar c : text)
        *out++ = LowerUnit(c.unicode());
    return lower;
}

bool NamePassesFilter(QStringView name, QStringView lowerSearch, int kind)
{
    if (lowerSearch.isEmpty())
        return true;
    if (lowerSearch.size() == 1 && kind == KindFunction)
        return !name.isEmpty() && LowerUnit(name.front().unicode()) == lowerSearch.front().unicode();
    return LowerContains(name, lowerSearch);
}

QStringList BuildDeclarationList(const GFile *group, int g, int kind, QStringView search)
{
    // The maps keep their capacity from one keystroke to the next.
    ListGroup.clear();
    ListKind.clear();
    ListLast = -1;

    QStringList names;
    if (!group || (kind != KindConstant && kind != KindFunction))
        return names;

    const QString lowerSearch = LowerKeepingLength(search);
    auto keep = [&](const QString &name) {
        if (!NamePassesFilter(name, lowerSearch, kind))
            return;
        names.append(name);
        ListGroup.push_back(g);
        ListKind.push_back(kind);
        ++ListLast;
    };

    // The counts bound the walk, but never past the records that exist.
    if (kind == KindConstant) {
        const qsizetype last = std::min<qsizetype>(group->LastConstant, qsizetype(group->Constants.size()) - 1);
        if (lowerSearch.isEmpty())
            names.reserve(last + 1);
        for (qsizetype i = 0; i <= last; ++i)
            keep(group->Constants[i].Name);
    } else {
        const qsizetype last = std::min<qsizetype>(group->LastFunction, qsizetype(group->Functions.size()) - 1);
        if (lowerSearch.isEmpty())
            names.reserve(last + 1);
        for (qsizetype i = 0; i <= last; ++i)
            keep(group->Functions[i].Name);
    }
    return names;
}

void SortNamesCaseInsensitive(QStringList &names)
{
    const qsizetype count = names.size();
    if (count < 2)
        return;

    // Working memory kept from one call to the next: a sort runs on every
    // keystroke, and fresh buffers of this size cost more in page faults
    // than the sort itself.
    static thread_local SortScratch scratch;
    std::vector<quint64> &words = scratch.Words;
    std::vector<SortEntry> &entries = scratch.Entries;
    std::vector<QString> &moved = scratch.Names;

    // Fold every name once into a key of 64-bit words, four units to a word
    // with the first in the high bits and zeros after the last: comparing
    // the words as numbers then orders the folded names unit by unit, with a
    // name before every longer name it begins, and no case mapping happens
    // inside a comparison. The names are read through a const view: a
    // non-const walk would copy every string still shared with its record.
    const QStringList &source = names;
    qsizetype totalWords = 0;
    for (const QString &name : source)
        totalWords += (name.size() + 3) / 4;
    words.resize(size_t(totalWords));
    entries.resize(size_t(count));

    qsizetype at = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const QString &name = source[i];
        const auto *units = reinterpret_cast<const char16_t *>(name.constData());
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

    // Equal names fall back to their positions, which keeps them in array
    // order without the cost of a stable sort.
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

    // Put the strings in their new places within the list's own storage.
    moved.resize(size_t(count));
    for (qsizetype i = 0; i < count; ++i)
        moved[i] = std::move(names[i]);
    for (qsizetype i = 0; i < count; ++i)
        names[i] = std::move(moved[entries[i].Index]);
    moved.clear();
}
