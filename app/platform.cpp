/*
 * Defines the Platform interface's virtual destructor out of line, as the default.
 */
#include "app/platform.h"

Platform::~Platform() = default;
