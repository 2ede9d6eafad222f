#include "player/classic/natives/ClassicNativeHandler.h"

#include "player/classic/model/TextField.h"
#include "player/classic/natives/ClassicArrayNatives.h"
#include "player/classic/natives/ClassicConversionNatives.h"
#include "player/classic/natives/ClassicDate.h"
#include "player/classic/natives/ClassicNumberNatives.h"
#include "player/classic/natives/ClassicPropertyNatives.h"
#include "player/classic/natives/ClassicStringNatives.h"
#include "player/classic/natives/ExternalInterface.h"
#include "player/classic/natives/StyleSheetObject.h"
#include "player/classic/natives/TextFormat.h"
#include "player/classic/natives/ClassicXmlTokens.h"
#include "player/classic/xml/XMLNode.h"

namespace {

struct ClassicNativeTable {
    int32_t table;
    ClassicNativeHandler handler;
};

// 1 property flags, 3 conversions, 4 native installation, 14 ExternalInterface, 103 Date, 104 TextField, 106 Number,
// 110 TextFormat, 113 StyleSheet, 251 the String methods, 252 the Array methods, 253 the XMLNode and XML methods and
// constructors, 300 the XML tokens. The player's own table (player/core/ClassicNativeTable.cpp) holds every class;
// this one serves the players of this layer's tests.
constexpr ClassicNativeTable kClassicNativeTables[] = {
    {1, propertyFlagsNative},
    {3, conversionNative},
    {4, installNativesNative},
    {103, classicDateNative},
    {106, numberNative},
    {300, xmlTokensNative},
    {14, ExternalInterface::nativeMethods},
    {TextField::kNativeTable, TextField::classicNatives},
    {TextFormat::kTable, TextFormat::classicNatives},
    {StyleSheetObject::kTable, StyleSheetObject::classicNatives},
    {251, ClassicStringNatives::dispatch},
    {252, ClassicArrayNatives::dispatch},
    {253, XMLNode::nativeMethods},
};

}  // namespace

ClassicNativeHandler classicNativeHandler(int32_t table) {
    for (const ClassicNativeTable& entry : kClassicNativeTables) {
        if (entry.table == table) {
            return entry.handler;
        }
    }
    return nullptr;
}
