#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

// Builds a game folder under root: "StarCraft II.exe" and, for each patch
// folder, "Versions/<patch>/patch.SC2Archive" holding the given files (names
// relative to the archive's TriggerLibs folder, "natives.galaxy",
// "GameData\Abil.galaxy"). Returns the folder with a trailing separator, or an
// empty text when the archive could not be written.
QString MakeFixtureGame(const QString &root, const QMap<QString, QByteArray> &files,
                        const QStringList &patchFolders = {QStringLiteral("Base100")});

// A small game text set for window tests: a few natives and constants in
// "natives.galaxy", functions with bodies in "NativeLib.galaxy" and
// constants in "GameData\Abil.galaxy".
QMap<QString, QByteArray> SmallGameFiles();

// Writes a registry with the game at location 1 into the platform recorder.
class RecordingPlatform;
void RegisterGame(RecordingPlatform &platform, const QString &gameDir);
