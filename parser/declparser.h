#pragma once

#include <QByteArrayView>
#include <QString>
#include <functional>

struct GFile;

// Receives the parser's progress lines ("parsing Natives:", "found 4 functions", ...).
using ProgressSink = std::function<void(const QString &line)>;

// Receives each entry of the parse log ("adding non native " and a
// function's name) as UTF-8 text without a line end.
using ParseLogSink = std::function<void(QByteArrayView entry)>;

// Turns the group's Lines into its Functions and Constants, sets LastFunction
// and LastConstant, hands each log entry to logSink and three progress lines
// to progress.
void ParseGroup(GFile &group, const ProgressSink &progress, const ParseLogSink &logSink = {});
