#pragma once

// Reading the game's trigger texts: the strings file (TriggerStrings.txt) of
// a locale and the core library's definition file (NativeLib.TriggerLib),
// which says which Galaxy function each trigger function compiles to. The
// parsing functions take the files' bytes, wherever they were read from;
// missing, unreadable or damaged files give fewer texts, never an error.

#include "gamefolder/datafolder.h"
#include "groupdata/triggertexts.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

struct GFile;

// The largest strings or definition file read: far above the game's own
// (the strings of a locale take about 1.5 MB, the core library's
// definitions about 4 MB).
inline constexpr qint64 MaxTextFileBytes = qint64(64) * 1024 * 1024;

// The locale read when the settings name none.
extern const QString DefaultLocale;   // "enUS"

// A locale as the settings give it, or DefaultLocale when it is empty or
// could name anything but a folder beside base.sc2data.
QString UsableLocale(const QString &locale);

// Where a data folder keeps the two files: paths relative to the data
// folder, each component found ignoring case; empty for a file that is not
// there. triggerLibs is the TriggerLibs folder, relative to the data folder.
struct TriggerTextFiles
{
    // <locale>.sc2data/LocalizedData/TriggerStrings.txt in the folder that
    // holds base.sc2data, when base.sc2data holds triggerLibs.
    QString Strings;
    // NativeLib.TriggerLib in triggerLibs, else NativeLib.SC2Lib (data of 2010).
    QString Definitions;
};
TriggerTextFiles FindTriggerTextFiles(DataFiles &files, const QString &triggerLibs, const QString &locale);

// The names of the two files inside a game archive:
// "Mods\Core.SC2Mod\enUS.SC2Data\LocalizedData\TriggerStrings.txt", and
// "Mods\Core.SC2Mod\Base.SC2Data\TriggerLibs\NativeLib.TriggerLib" then
// "...\NativeLib.SC2Lib", in the order to try.
QString ArchiveTriggerStringsName(const QString &locale);
QStringList ArchiveTriggerDefinitionNames();

// The lines "key=value" of a strings file that name and describe functions
// and parameters (FunctionDef/Name|Grammar|Hint/<key>, ParamDef/Name/<key>),
// in file order. UTF-8 with or without a byte-order mark, or Windows-1252
// when the bytes are not valid UTF-8; lines end at CR LF, LF or CR; the
// first "=" splits and a line without one is skipped.
TriggerStrings ParseTriggerStrings(QByteArray bytes);

// One <Element Type="FunctionDef"> of a definition file.
struct TriggerDefinition
{
    struct Param
    {
        QString Library;
        QString Id;
    };
    QString Library;      // the Id of the <Library> that holds it: "Ntve"
    QString Id;           // "F247156C"
    QString Identifier;   // <Identifier>, empty when it has none
    bool Native = false;  // <FlagNative/>
    std::vector<Param> Params;   // each <Parameter Type="ParamDef">, in order
};

// The function definitions of a definition file (NativeLib.TriggerLib, or a
// mod's Triggers file), in file order. A damaged file gives what was read
// before the fault, the element it broke off included.
std::vector<TriggerDefinition> ParseTriggerDefinitions(QByteArrayView xml);

// The trigger functions of the definitions. A native's script name is its
// identifier, a library function's "lib" + library + "_gf_" + identifier;
// an element without an identifier takes its Name cut down to an identifier.
std::vector<TriggerFunction> TriggerFunctionsOf(const std::vector<TriggerDefinition> &definitions,
                                                const TriggerStrings &strings);

// The names of the natives a natives.galaxy declares (the word after the
// type on each line that begins with "native"), as views into galaxy.
TextTable NativeNamesIn(QByteArrayView galaxy);

// Everything the linking needs from the files' bytes, indexed: the strings
// file, the definition file when there is one, and natives.galaxy, whose
// natives the name rule prefers when there is no definition file (not read
// then; may be empty, and the group's own natives count all the same).
TriggerTexts TriggerTextsFromBytes(QByteArray strings, const std::optional<QByteArray> &definitions,
                                   QByteArray nativesGalaxy = QByteArray());

// A data folder's trigger texts for the locale (FindTriggerTextFiles), on
// disk or in a repository, with natives.galaxy's natives when withNatives
// and there is no definition file. Nothing when the strings file is missing
// or cannot be read.
std::optional<TriggerTexts> ReadTriggerTexts(DataFiles &files, const QString &triggerLibs, const QString &locale,
                                             bool withNatives = true);

// The trigger texts of one data folder and locale, read at the first load
// that links them and kept for the loads of its other groups: reading and
// parsing the strings is most of what linking costs. Owned by the caller,
// for as long as it loads groups.
class TriggerTextsCache
{
public:
    // Links the texts of the data folder (a name the caller gives it), its
    // TriggerLibs folder and the locale to the group, reading them unless
    // they were read for these before. The natives' names the name rule
    // prefers are taken from the group of natives when it comes first, else
    // read from natives.galaxy.
    void Link(GFile &group, DataFiles &files, const QString &folder, const QString &triggerLibs,
              const QString &locale);

    // The same for texts read some other way (out of an archive): key names
    // where they come from, read() reads them without the natives' names,
    // readNatives() gives natives.galaxy's bytes.
    void Link(GFile &group, const QString &key, const std::function<std::optional<TriggerTexts>()> &read,
              const std::function<QByteArray()> &readNatives);

private:
    QString key_;
    bool read_ = false;
    bool nativesKnown_ = false;
    std::optional<TriggerTexts> texts_;
};

// Links the trigger texts of the data folder on disk (its TriggerLibs folder
// relative to it) for the locale to the group's function records
// (LinkTriggerTexts): from the cache when one is given, else read for this
// group alone. A group without functions, or a folder without a readable
// strings file, is left without texts; nothing is reported.
void LinkDataFolderTriggerTexts(GFile &group, const QString &folder, const QString &triggerLibs, const QString &locale,
                                TriggerTextsCache *cache = nullptr);
