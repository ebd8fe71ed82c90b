#include "browser/declist.h"

std::vector<int> ListGroup;
std::vector<int> ListKind;
int ListLast = -1;

void ResetListMaps()
{
    ListGroup.clear();
    ListKind.clear();
    ListLast = -1;
}
