#pragma once

#include "groupdata/records.h"

#include <QStringList>

// A parsed group made from records written "native|Name|Declaration",
// "function|Name|Declaration" or "const|Name|Declaration", in array order,
// for tests that compare or index groups without parsing a text.
GFile MakeGroup(const QStringList &records);
