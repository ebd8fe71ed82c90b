#pragma once

#include <QString>
#include <functional>

struct GFile;

// Receives the parser's progress lines ("parsing Natives:", "found 4 functions", ...).
using ProgressSink = std::function<void(const QString &line)>;

// Turns the group's Lines into its Functions and Constants, sets LastFunction
// and LastConstant, writes the parse log "<Name>.log" into logFolder (the
// current directory when empty) and hands three progress lines to the sink.
// Raises `Cannot create file "<path>". <cause>` when the log cannot be
// created; nothing is read or reported then and the counts stay -1.
void ParseGroup(GFile &group, const ProgressSink &progress, const QString &logFolder = QString());
