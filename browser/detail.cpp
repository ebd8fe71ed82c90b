#include "browser/detail.h"

int SelectedIndex = 0;
