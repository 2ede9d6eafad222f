#include "player/classic/natives/ClassicNativeHandler.h"

#include "player/classic/model/TextField.h"
#include "player/classic/natives/ClassicArrayNatives.h"
#include "player/classic/natives/ClassicStringNatives.h"
#include "player/classic/natives/ExternalInterface.h"
#include "player/classic/natives/StyleSheetObject.h"
#include "player/classic/natives/TextFormat.h"
#include "player/classic/xml/XMLNode.h"

namespace {

struct ClassicNativeTable {
    int32_t table;
    NativeFunction handler;
};

// 14 ExternalInterface, 104 TextField, 110 TextFormat, 113 StyleSheet, 251 the String methods, 252 the Array methods, 253
// the XMLNode and XML methods and constructors.
constexpr ClassicNativeTable kClassicNativeTables[] = {
    {14, ExternalInterface::nativeMethods},
    {TextField::kNativeTable, TextField::classicNatives},
    {TextFormat::kTable, TextFormat::classicNatives},
    {StyleSheetObject::kTable, StyleSheetObject::classicNatives},
    {251, ClassicStringNatives::dispatch},
    {252, ClassicArrayNatives::dispatch},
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
