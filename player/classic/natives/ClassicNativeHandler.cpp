#include "player/classic/natives/ClassicNativeHandler.h"

#include "player/classic/xml/XMLNode.h"

namespace {

struct ClassicNativeTable {
    int32_t table;
    NativeFunction handler;
};

// Table 253: the XMLNode and XML methods and constructors.
constexpr ClassicNativeTable kClassicNativeTables[] = {
    {253, XMLNode::nativeMethods},
};

}  // namespace

NativeFunction classicNativeHandler(int32_t table) {
    for (const ClassicNativeTable& entry : kClassicNativeTables) {
        if (entry.table == table) {
            return entry.handler;
        }
    }
    return nullptr;
}
