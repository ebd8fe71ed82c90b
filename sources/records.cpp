#include "sources/records.h"

std::array<std::unique_ptr<GFile>, 10> Groups;

GFile::GFile(QString name)
    : Name(std::move(name))
{
}

GFile *GroupAt(int n)
{
    if (n < 0 || n >= int(Groups.size()))
        return nullptr;
    return Groups[n].get();
}
