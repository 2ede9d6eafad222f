// The classic value conversions: any classic value to a primitive, a number,
// a boolean, a text, an interned name, a StringRep16 or an object, by rules
// that change with the content's version; and the point, rectangle and
// matrix readers. Conversions never raise: objects whose methods fail or
// return objects give the type-based fallbacks.
#include "player/classic/model/ClassicPlayer.h"

#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptObjectInfo.h"
#include "player/classic/model/ScriptObjectStrongHandle.h"
#include "player/classic/natives/ClassicHelpers.h"
#include "player/foundation/geometry/MATRIX.h"
#include "player/foundation/geometry/SPOINT.h"
#include "player/foundation/geometry/SRECT.h"
#include "player/foundation/numeric/ClassicNumberParsing.h"
#include "player/foundation/numeric/ClassicNumberPrinting.h"
#include "player/foundation/numeric/SaturatingConversion.h"
#include "player/foundation/text/CStringCopy.h"
#include "player/foundation/text/StringRep16.h"
#include "player/foundation/text/ZinthString.h"
#include "vm/gc/SystemAlloc.h"

#include <cmath>
#include <initializer_list>
#include <limits>

namespace {

// atomToPrimitive hints.
constexpr int kHintDefault = 0;
constexpr int kHintNumber = 1;
constexpr int kHintString = 2;
// Twips per pixel of a matrix translation.
constexpr double kTwipsPerPixel = 20;
constexpr int kFirstStrictNumberVersion = 6;

// The native string of a classic String object (kind 6), or null.
StringRep16* stringObjectText(ScriptObject* obj) {
    if (obj->kind() != ScriptObject::kKindString || !obj->info()->nativeData) {
        return nullptr;
    }
    return reinterpret_cast<StringRep16*>(obj->info()->nativeData);
}

}  // namespace

bool ClassicPlayer::atomToPrimitive(ScriptAtom value, ScriptAtom* out, int hint) {
    if (value.typeCode() != ScriptAtom::kTypeObject) {
        *out = value;
        return true;
    }
    ScriptObject* obj = value.objectValue();
    const bool asString =
        hint == kHintString || (hint == kHintDefault && obj->kind() == ScriptObject::kKindConvertsToString);
    if (callMethodByName(obj, asString ? "toString" : "valueOf", 0)) {
        doActions(1);
    }
    *out = popResult();
    return out->typeCode() != ScriptAtom::kTypeObject;
}

char* ClassicPlayer::atomToNewCString(ScriptAtom value) {
    const bool legacy = hasRunningActionContext() && runningActionContextIsLegacy();
    switch (value.typeCode()) {
    case ScriptAtom::kTypeInteger:
        return intToNewCString(value.intValue(), 10);
    case ScriptAtom::kTypeNumber:
        return doubleToNewCString(value.numberValue());
    case ScriptAtom::kTypeUndefined:
        return copyCString(rootMovieMatchesNamesExactly() ? "undefined" : "");
    case ScriptAtom::kTypeHandle: {
        ScriptObject* obj = value.handleValue()->getObject(false);
        ScriptThread* timeline = obj ? obj->getTimeline() : nullptr;
        char* path = timeline ? buildTargetPath(timeline, '.') : nullptr;
        return path ? path : newEmptyCString();
    }
    case ScriptAtom::kTypeString:
    case ScriptAtom::kTypeName:
        return value.toNewCString();
    case ScriptAtom::kTypeObject: {
        ScriptObject* obj = value.objectValue();
        if (StringRep16* text = stringObjectText(obj)) {
            return ScriptAtom::string(text).toNewCString();
        }
        if (callMethodByName(obj, "toString", 0)) {
            doActions(1);
        }
        const ScriptAtom result = popResult();
        if (result.isStringType()) {
            return result.toNewCString();
        }
        return copyCString(obj->isCallable() ? "[type Function]" : "[type Object]");
    }
    case ScriptAtom::kTypeNull:
        return copyCString("null");
    case ScriptAtom::kTypeBoolean:
        if (legacy) {
            return copyCString(value.boolValue() ? "1" : "0");
        }
        return copyCString(value.boolValue() ? "true" : "false");
    default:
        return newEmptyCString();
    }
}

void ClassicPlayer::atomToZinthString(ScriptAtom value, ZinthString* zs) {
    if (char* text = atomToNewCString(value)) {
        *zs = text;
        Krgc::systemFree(text);
    }
}

ScriptAtom ClassicPlayer::atomToNameAtom(ScriptAtom value) {
    switch (value.typeCode()) {
    case ScriptAtom::kTypeInteger:
        return internIndexName(value.intValue());
    case ScriptAtom::kTypeNumber:
        return internNumberName(value.numberValue());
    case ScriptAtom::kTypeUndefined:
        return rootMovieMatchesNamesExactly() ? constantName(kNameUndefined) : emptyName();
    case ScriptAtom::kTypeString:
        return internStringRep16(value.stringValue());
    case ScriptAtom::kTypeName:
        return value.effective();
    case ScriptAtom::kTypeNull:
        return constantName(kNameNull);
    case ScriptAtom::kTypeBoolean:
        return constantName(value.boolValue() ? kNameTrue : kNameFalse);
    default:
        break;
    }
    char* text = atomToNewCString(value);
    const ScriptAtom name = internName(text);
    Krgc::systemFree(text);
    return name;
}

StringRep16* ClassicPlayer::atomToStringRep16(ScriptAtom value) {
    StringRep16* candidate = emptyStringRep16();
    switch (value.typeCode()) {
    case ScriptAtom::kTypeInteger:
        if (StringRep16* cached = cachedIndexName(value.intValue())) {
            candidate = cached;
        }
        break;
    case ScriptAtom::kTypeString:
    case ScriptAtom::kTypeName:
        candidate = value.stringValue();
        break;
    case ScriptAtom::kTypeObject:
        if (StringRep16* text = stringObjectText(value.objectValue())) {
            candidate = text;
        }
        break;
    default:
        break;
    }
    const int version = currentVersion();
    // From version 6 on only Unicode strings serve as they are, below 6 only
    // strings that carry the code page.
    const bool wantsUnicode = version >= StringRep16::kFirstUnicodeVersion;
    if (!candidate->isEmpty() && wantsUnicode == (candidate->codePage() == StringRep16::kUnicode)) {
        return candidate;
    }
    char* text = atomToNewCString(value);
    StringRep16* s = StringRep16::createFromCString(this, text, version);
    Krgc::systemFree(text);
    return s;
}

double ClassicPlayer::atomToNumber(ScriptAtom value, bool keepNaN) {
    const bool legacy = hasRunningActionContext() && runningActionContextIsLegacy();
    const double fallback = (legacy && !keepNaN) ? 0.0 : std::numeric_limits<double>::quiet_NaN();
    switch (value.typeCode()) {
    case ScriptAtom::kTypeInteger:
    case ScriptAtom::kTypeNumber:
        return value.numberValue();
    case ScriptAtom::kTypeUndefined:
    case ScriptAtom::kTypeNull:
        return (!keepNaN && !rootMovieMatchesNamesExactly()) ? 0.0 : fallback;
    case ScriptAtom::kTypeString:
    case ScriptAtom::kTypeName: {
        ZinthString zs;
        atomToZinthString(value, &zs);
        const char* text = zs.buffer() ? zs.buffer() : "";
        if (!hasRunningActionContext() || runningActionContextVersion() >= kFirstStrictNumberVersion) {
            int32_t integer = 0;
            if (hasHexPrefix(text)) {
                // From the third character on: a sign before "0x" leaves the
                // 'x' in front of the digits, which fails.
                return parseIntegerRadix(text + 2, &integer, 16, true) ? integer
                                                                       : std::numeric_limits<double>::quiet_NaN();
            }
            if (isOctalText(text)) {
                return parseIntegerRadix(text, &integer, 8, true) ? integer : std::numeric_limits<double>::quiet_NaN();
            }
        }
        double number = 0;
        return parseDouble(text, &number, !legacy) ? number : fallback;
    }
    case ScriptAtom::kTypeObject: {
        ScriptAtom primitive;
        if (!atomToPrimitive(value, &primitive, kHintNumber)) {
            return fallback;
        }
        return atomToNumber(primitive, false);
    }
    case ScriptAtom::kTypeBoolean:
        return value.boolValue() ? 1.0 : 0.0;
    default:
        return fallback;
    }
}

bool ClassicPlayer::atomToBoolean(ScriptAtom value) {
    switch (value.typeCode()) {
    case ScriptAtom::kTypeHandle:
    case ScriptAtom::kTypeObject:
        return true;
    case ScriptAtom::kTypeString:
    case ScriptAtom::kTypeName:
        if (rootMovieMatchesNamesExactly()) {
            return !value.stringValue()->isEmpty();
        }
        [[fallthrough]];
    case ScriptAtom::kTypeInteger:
    case ScriptAtom::kTypeNumber: {
        const double n = value.isNumberType() ? value.numberValue() : atomToNumber(value, false);
        return n != 0 && !std::isnan(n);
    }
    case ScriptAtom::kTypeBoolean:
        return value.boolValue();
    default:
        return false;
    }
}

bool ClassicPlayer::toObjectAtom(ScriptAtom value, ScriptAtom* out) {
    const char* className;
    switch (value.typeCode()) {
    case ScriptAtom::kTypeUndefined:
    case ScriptAtom::kTypeNull:
        *out = value;
        return false;
    case ScriptAtom::kTypeHandle:
    case ScriptAtom::kTypeObject:
        *out = value;
        return true;
    case ScriptAtom::kTypeInteger:
    case ScriptAtom::kTypeNumber:
        className = "Number";
        break;
    case ScriptAtom::kTypeString:
    case ScriptAtom::kTypeName:
        className = "String";
        break;
    case ScriptAtom::kTypeBoolean:
        className = "Boolean";
        break;
    default:
        return false;
    }
    ScriptObject* global = getGlobalObject(true);
    ScriptVariable* classRecord = global ? global->findVariableByCString(className) : nullptr;
    pushArgument(value.effective());
    constructNewObject(classRecord ? classRecord->m_value.atom().toScriptObject() : nullptr, 1);
    *out = popResult();
    if (value.isBound() && out->typeCode() == ScriptAtom::kTypeObject) {
        ScriptAtom bindingName;
        value.getBindingName(&bindingName);
        ScriptObject* wrapped = out->objectValue();
        out->bindToName(this, bindingName);
        wrapped->setBoundName(bindingName);
    }
    return out->typeCode() == ScriptAtom::kTypeObject;
}

ScriptObject* ClassicPlayer::atomToObject(ScriptAtom value) {
    switch (value.typeCode()) {
    case ScriptAtom::kTypeObject:
        return value.objectValue();
    case ScriptAtom::kTypeHandle: {
        ScriptThread* timeline = value.toDisplayObject();
        return timeline ? timelineScriptObject(timeline) : nullptr;
    }
    default: {
        ScriptAtom wrapped;
        if (!toObjectAtom(value, &wrapped)) {
            return nullptr;
        }
        return wrapped.toScriptObject();
    }
    }
}

namespace {

// A property of a geometry object read as a number; false when absent.
bool readNumberProperty(ClassicPlayer* player, ScriptObject* obj, const char* name, double* out) {
    ScriptVariable* record = obj->findVariableByCString(name);
    if (!record) {
        return false;
    }
    const ScriptAtom value = record->m_value.atom();
    *out = value.isNumberType() ? value.numberValue() : player->atomToNumber(value, false);
    return true;
}

}  // namespace

namespace {

// Reads properties in order, each truncated into its field after adding the
// value of an earlier field (or nothing); false at the first one missing,
// with the fields read so far written.
struct TruncatedField {
    const char* name;
    int32_t* out;
    const int32_t* plus;
};

bool readTruncatedFields(ClassicPlayer* player, ScriptAtom value, std::initializer_list<TruncatedField> fields) {
    if (value.typeCode() != ScriptAtom::kTypeObject) {
        return false;
    }
    for (const TruncatedField& field : fields) {
        double n = 0;
        if (!readNumberProperty(player, value.objectValue(), field.name, &n)) {
            return false;
        }
        *field.out = saturatingTruncateToInt32(field.plus ? n + *field.plus : n);
    }
    return true;
}

}  // namespace

bool ClassicPlayer::readPointObject(ScriptAtom value, SPOINT* point) {
    return readTruncatedFields(this, value, {{"x", &point->x, nullptr}, {"y", &point->y, nullptr}});
}

bool ClassicPlayer::readRectObject(ScriptAtom value, SRECT* rect) {
    return readTruncatedFields(this, value,
                               {{"x", &rect->xmin, nullptr},
                                {"y", &rect->ymin, nullptr},
                                {"width", &rect->xmax, &rect->xmin},
                                {"height", &rect->ymax, &rect->ymin}});
}

bool ClassicPlayer::readMatrixObject(ScriptAtom value, MATRIX* matrix) {
    if (value.typeCode() != ScriptAtom::kTypeObject) {
        return false;
    }
    ScriptObject* obj = value.objectValue();
    matrixSetIdentity(matrix, this);
    static constexpr struct {
        const char* name;
        void (*set)(MATRIX*, double);
    } kCoefficients[] = {{"a", matrixSetA}, {"b", matrixSetB}, {"c", matrixSetC}, {"d", matrixSetD}};
    double n = 0;
    for (const auto& coefficient : kCoefficients) {
        if (!readNumberProperty(this, obj, coefficient.name, &n)) {
            return false;
        }
        coefficient.set(matrix, n);
    }
    if (!readNumberProperty(this, obj, "tx", &n)) {
        return false;
    }
    matrix->tx = saturatingTruncateToInt32(n * kTwipsPerPixel);
    if (!readNumberProperty(this, obj, "ty", &n)) {
        return false;
    }
    matrix->ty = saturatingTruncateToInt32(n * kTwipsPerPixel);
    return true;
}
