/*
 * Frees a null-terminated screen list: entries first, then their array.
 */
#include "api/desktop/ScreenSource.h"

void ScreenListDeleter::operator()(ScreenInfo** list) const
{
    if (!list)
        return;
    for (ScreenInfo** at = list; *at; ++at)
        delete *at;
    delete[] list;
}
