#include "render/software/RBlendStack.h"

#include "render/software/ColorTransformTable.h"
#include "vm/gc/SystemAlloc.h"

void blendStackFreeCopy(RBlendStack* stack)
{
    if (!stack)
        return;
    for (int32_t i = 0; i < stack->count && i < kBlendStackDepth; ++i) {
        if (RBlendStackEntry* entry = stack->entries[i]) {
            colorTransformFreeTable(entry->table);
            Krgc::systemFree(entry);
            stack->entries[i] = nullptr;
        }
        stack->shaders[i] = nullptr;
    }
    Krgc::systemFree(stack);
}
