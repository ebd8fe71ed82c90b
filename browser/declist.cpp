#include "browser/declist.h"

#include "sources/records.h"

#include <algorithm>
#include <string_view>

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

// Each unit case-folded on its own, the same per-unit rule as the filter.
inline char16_t FoldUnit(char16_t c)
{
    if (c < 0x80)
        return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
    if (c == DottedCapitalI)
        return u'i';
    return char16_t(QChar::toCaseFolded(char32_t(c)));
}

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

QStringList BuildDeclarationList(int g, int kind, QStringView search)
{
    // The maps keep their capacity from one keystroke to the next.
    ListGroup.clear();
    ListKind.clear();
    ListLast = -1;

    QStringList names;
    const GFile *group = GroupAt(g);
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

    // Fold every name once into one shared buffer, then sort positions by
    // their folded keys: far fewer case mappings than folding inside every
    // comparison.
    qsizetype total = 0;
    for (const QString &name : names)
        total += name.size();
    std::vector<char16_t> folded(size_t(std::max<qsizetype>(total, 1)));
    std::vector<qsizetype> offsets(size_t(count) + 1);
    qsizetype at = 0;
    for (qsizetype i = 0; i < count; ++i) {
        offsets[i] = at;
        for (const QChar c : names[i])
            folded[at++] = FoldUnit(c.unicode());
    }
    offsets[count] = at;

    auto key = [&](qsizetype i) {
        return std::u16string_view(folded.data() + offsets[i], size_t(offsets[i + 1] - offsets[i]));
    };
    std::vector<qsizetype> order(static_cast<size_t>(count));
    for (qsizetype i = 0; i < count; ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return key(a) < key(b); });

    QStringList sorted;
    sorted.reserve(count);
    for (const qsizetype i : order)
        sorted.append(std::move(names[i]));
    names = std::move(sorted);
}
