/*
 * Builds a GFile named G directly from pipe-separated records, adding each one in list order as a
 * constant or a function. It then points LastFunction and LastConstant at the final entry of each
 * kind.
 */
#include "support/groupfixtures.h"

GFile MakeGroup(const QStringList &records)
{
    GFile group(QStringLiteral("G"));
    for (const QString &record : records) {
        const QString kind = record.section(u'|', 0, 0);
        const QString name = record.section(u'|', 1, 1);
        // section(2) takes everything after the second '|', so a declaration may itself contain
        // '|'; any kind other than "const" becomes a function, native only for "native".
        const QString declaration = record.section(u'|', 2);
        if (kind == u"const")
            group.AddConstant(name, declaration);
        else
            group.AddFunction(kind == u"native", name, declaration, QString());
    }
    // The result is -1 when a kind has no entries; for example, two functions give LastFunction 1.
    group.LastFunction = int(group.Functions.size()) - 1;
    group.LastConstant = int(group.Constants.size()) - 1;
    return group;
}
