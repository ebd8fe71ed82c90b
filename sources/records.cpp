/*
 * Builds a group record that starts out with only its name set.
 */
#include "sources/records.h"

GFile::GFile(QString name)
    : Name(std::move(name))
{
}
