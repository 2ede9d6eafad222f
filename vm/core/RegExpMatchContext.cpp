#include "vm/core/RegExpMatchContext.h"

namespace tolvane {

namespace {

thread_local const RegExpMatchContext* t_context = nullptr;

}  // namespace

const RegExpMatchContext* RegExpMatchContext::current()
{
    return t_context;
}

void RegExpMatchContext::setCurrent(const RegExpMatchContext* context)
{
    t_context = context;
}

}  // namespace tolvane
