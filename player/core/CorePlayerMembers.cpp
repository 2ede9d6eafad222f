// The core player's classic member reads: the lookup along the prototype
// chain with the version visibility of variables and getter properties, the
// special names of timelines ("_root", "_global", "_parent" and the display
// properties), the display properties read and written by index, classic
// numbers, native functions of the dispatch tables, the capabilities object
// and the per-name tokens.
#include "player/core/CapabilitiesRecord.h"
#include "player/core/CorePlayer.h"
#include "player/foundation/numeric/SaturatingConversion.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptObjectInfo.h"
#include "player/classic/model/ScriptVariable.h"
#include "player/classic/model/WatchEntry.h"
#include "player/classic/natives/ClassicNativeHandler.h"
#include "player/display/node/SObject.h"
#include "player/display/node/SObjectExtension.h"
#include "player/foundation/platform/PlatformServices.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "vm/gc/SystemAlloc.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Both strings must end together: "_roo" against "_root" leaves the loop with one string
// unfinished, so the closing comparison is false.
bool sameTextIgnoringAsciiCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b) {
        // The casts keep bytes above 127 from reaching tolower as negative values, for which its
        // behaviour is undefined.
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    }
    return *a == *b;
}

}  // namespace

// Tells whether content of the given version may see a variable carrying these flags. Each flag
// names the lowest version that sees it, so a variable flagged kVersion8 is hidden from version 7
// and visible from version 8 on. Without any of these flags it is visible to every version.
bool CorePlayer::variableVisible(uint16_t flags, int version)
{
    // Version 0 is what getMember passes when no action context runs; nothing is hidden then.
    if (version == 0)
        return true;
    if ((flags & ScriptVariable::kVersion10) && version < 10)
        return false;
    if ((flags & ScriptVariable::kVersion9) && version < 9)
        return false;
    if ((flags & ScriptVariable::kVersion8) && version < 8)
        return false;
    if ((flags & ScriptVariable::kVersion7) && version < 7)
        return false;
    if ((flags & ScriptVariable::kVersion6) && version < 6)
        return false;
    return true;
}

// Looks the name up in three stages: variables along the prototype chain, then resolve handlers
// along the same chain, then the built-in names of a timeline. The first stage that answers wins,
// so a variable called "_x" shadows the display property. On failure out holds undefined.
bool CorePlayer::getMember(ScriptObject* obj, ScriptAtom name, ScriptAtom* out, bool exact)
{
    ScriptAtom ignored;
    // A caller that only asks whether the member exists may pass null; the local then takes the
    // value, and the code below can store without checking.
    if (!out)
        out = &ignored;
    *out = ScriptAtom::undefined();
    if (!obj)
        return false;
    const int version = hasRunningActionContext() ? runningActionContextVersion() : 0;
    int steps = 0;
    for (ScriptObject* o = obj; o; o = o->getProto()) {
        // Bounds the walk, so a prototype chain that loops back on itself ends here. The whole
        // lookup then fails and scripts are marked aborted.
        if (++steps > ScriptObject::kMaxPrototypeWalk) {
            m_scriptsAborted = true;
            reportStuckScript(true);
            return false;
        }
        ScriptVariable* record = exact ? o->findVariableExact(name) : o->findVariable(name);
        // A hidden record does not end the search: a prototype further along may hold a visible
        // variable of the same name.
        if (!record || !variableVisible(record->getFlags(), version))
            continue;
        if (record->hasFlag(ScriptVariable::kHasWatch)) {
            WatchEntry* entry = o->findWatchEntry(name);
            ScriptObject* getter = entry ? entry->getter.atom().toScriptObject() : nullptr;
            // The getter is skipped while its entry is busy or the nesting limits are reached. The
            // read then falls through to the value stored in the record, so a getter that reads
            // its own property does not recurse without end.
            if (getter && !entry->busy && entry->depth <= kMaxGetterNesting && m_getterNesting < kMaxGetterNesting) {
                WatchEntry::RunningMark mark(entry, version ? version : currentVersion());
                ++m_getterNesting;
                // Lowers the count on leaving the block, after the result has been popped, so the
                // early return below keeps m_getterNesting balanced.
                struct Lower {
                    int& nesting;
                    ~Lower() { --nesting; }
                } lower{m_getterNesting};
                // The call receives obj, where the lookup began, and not o, which may be a
                // prototype that merely holds the property.
                callFunctionAndRunActions(obj, ScriptAtom::undefined(), getter, 0, false);
                *out = popResult();
                return true;
            }
        }
        *out = record->m_value.atom().effective();
        return true;
    }
    // An object on the chain with a resolver answers for the name.
    steps = 0;
    for (ScriptObject* o = obj; o && ++steps <= ScriptObject::kMaxPrototypeWalk; o = o->getProto()) {
        if (!(o->objFlags() & ScriptObject::kHasResolveHandler))
            continue;
        // An object whose flag is set but whose handler is missing or is not an object is passed
        // over, and the walk goes on to its prototype.
        ScriptVariable* handler = o->findResolveHandler();
        ScriptObject* resolver = handler ? handler->m_value.atom().toScriptObject() : nullptr;
        if (!resolver)
            continue;
        // The wanted name is the handler's single argument; the pushes must match the count of 1
        // in the call.
        pushArgument(name);
        callFunctionAndRunActions(obj, ScriptAtom::undefined(), resolver, 1, false);
        *out = popResult();
        return true;
    }
    // Names that are no variables of a timeline.
    ScriptThread* timeline = obj->getTimeline();
    if (!timeline || name.kind() != ScriptAtom::kName)
        return false;
    const ScriptAtom root = constantName(kNameRoot);
    const bool exactNames = rootMovieMatchesNamesExactly();
    bool isRoot = name == root;
    // The text comparison is needed only when the root movie ignores case and the atoms differ, as
    // with "_ROOT". The exact parameter has no say here; it governs the variable search alone.
    if (!isRoot && !exactNames) {
        char* text = name.toNewCString();
        isRoot = sameTextIgnoringAsciiCase(text, "_root");
        // toNewCString hands over a system allocation, which must be freed on this path whatever
        // the comparison gave.
        Krgc::systemFree(text);
    }
    if (isRoot) {
        // Climbs from timeline to timeline until one names no root or names itself; that one is
        // the top.
        ScriptThread* top = timeline;
        while (top->m_rootThread.value() && top->m_rootThread.value() != top)
            top = top->m_rootThread.value();
        if (ScriptObject* rootObject = ensureTimelineScriptObject(top)) {
            *out = ScriptAtom::ofPointer(rootObject, ScriptAtom::kObject);
            return true;
        }
        return false;
    }
    // A negative index means the name is no display property.
    const int index = propertyIndexByName(name);
    if (index >= 0)
        return getTimelineProperty(timeline, index, out);
    return false;
}

bool CorePlayer::getMemberByCString(ScriptObject* obj, const char* name, ScriptAtom* out)
{
    return getMember(obj, internName(name), out, false);
}

// Extends getMember, with exact variable matching, by names that only timelines know: the global
// object, the parent and child instances. Variables and display properties are tried first and
// therefore win over a child of the same name. Here out must not be null, since the branches below
// store through it directly.
bool CorePlayer::getMemberWithPrototypes(ScriptObject* obj, ScriptAtom name, ScriptAtom* out, ScriptObject** holder)
{
    if (holder)
        *holder = nullptr;
    if (getMember(obj, name, out, true))
        return true;
    ScriptThread* timeline = obj ? obj->getTimeline() : nullptr;
    if (!timeline)
        return false;
    // This name and the parent's are compared as atoms, without the case folding that getMember
    // applies to the root name.
    if (name == constantName(kNameGlobal)) {
        if (ScriptObject* global = getGlobalObject(true)) {
            *out = ScriptAtom::ofPointer(global, ScriptAtom::kObject);
            return true;
        }
        return false;
    }
    if (name == constantName(kNameParent)) {
        SObject* node = timeline->rootNode();
        // Each link may be absent: a timeline without a parent node, or whose parent node has no
        // timeline, has no answer, and the name is not tried as a child's.
        SObject* parent = node ? node->parent.value() : nullptr;
        ScriptThread* parentTimeline = parent ? parent->thread.value() : nullptr;
        ScriptObject* parentObject = parentTimeline ? ensureTimelineScriptObject(parentTimeline) : nullptr;
        if (parentObject) {
            *out = ScriptAtom::ofPointer(parentObject, ScriptAtom::kObject);
            return true;
        }
        return false;
    }
    // A child instance of that name.
    SObject* node = timeline->rootNode();
    for (SObject* child = node ? node->firstChild.value() : nullptr; child; child = child->nextSibling.value()) {
        // Children without a timeline are passed over even when the name fits, so a later sibling
        // of the same name can still answer.
        if (child->name.atom() != name || !child->thread.value())
            continue;
        if (ScriptObject* childObject = ensureTimelineScriptObject(child->thread.value())) {
            *out = ScriptAtom::ofPointer(childObject, ScriptAtom::kObject);
            return true;
        }
    }
    return false;
}

void CorePlayer::storeNumberAtom(ScriptAtom* out, double value)
{
    out->setDouble(value, this);
}

// ---- Display properties by index

bool CorePlayer::getTimelineProperty(ScriptThread* timeline, int index, ScriptAtom* out)
{
    *out = ScriptAtom::undefined();
    SObject* node = timeline ? timeline->rootNode() : nullptr;
    if (!node || !timeline->m_movie.value())
        return false;
    // The indices are positions in kPropertyNames counted from 0: 0 is "_x", 4 "_currentframe", 10
    // "_rotation" and 18 "_soundbuftime".
    switch (index) {
    case 0:
        // Positions are kept in twips, 20 to the pixel: a tx of 250 reads as 12.5.
        storeNumberAtom(out, node->matrix.tx / 20.0);
        break;
    case 1:
        storeNumberAtom(out, node->matrix.ty / 20.0);
        break;
    case 2:
        storeNumberAtom(out, node->xScalePercent);
        break;
    case 3:
        storeNumberAtom(out, node->yScalePercent);
        break;
    case 4:
        // Frames are counted from 0 inside and from 1 in scripts, so the first frame reads as 1.
        storeNumberAtom(out, timeline->m_currentFrame + 1);
        break;
    case 5:
    case 12:
        storeNumberAtom(out, timeline->m_frameCount);
        break;
    case 6:
        // A multiplier of 256 is full opacity: 256 reads as 100 and 128 as 50.
        storeNumberAtom(out, node->ext().colorTransform.aMul * 100.0 / 256.0);
        break;
    case 7:
        *out = ScriptAtom::boolean((node->flags & SObject::Visible) != 0);
        break;
    case 10:
        storeNumberAtom(out, node->rotationDegrees);
        break;
    case kPropertyTarget: {
        ZinthString path;
        buildTargetPath(path, timeline, '/', false);
        out->setZinthString(this, path, currentVersion());
        break;
    }
    case kPropertyName:
        *out = node->name.atom().effective();
        break;
    case 16:
        // Reads 2 for best, 1 for high and 0 for anything lower, so medium and low look alike
        // here; the quality name tells them apart.
        storeNumberAtom(out, m_quality == kQualityHigh ? (m_bestQuality ? 2 : 1) : 0);
        break;
    case 18:
        storeNumberAtom(out, m_soundBufferTime);
        break;
    case kPropertyQuality: {
        const char* names[] = {"LOW", "MEDIUM", "HIGH", "BEST"};
        // Best is not a value of m_quality but high together with m_bestQuality. The clamp keeps
        // any other value inside the array of names.
        const int level = m_quality == kQualityHigh && m_bestQuality ? 3 : std::clamp(m_quality, 0, 2);
        out->setCString(this, names[level], currentVersion());
        break;
    }
    default:
        // Size, drop target, URL, focus rectangle and pointer position read
        // through the display list's views.
        break;
    }
    // True means that the node and movie exist, not that a value was stored: an index without a
    // case above leaves out undefined.
    return true;
}

void CorePlayer::setNodeProperty(SObject* node, int index, double value)
{
    if (!node)
        return;
    // NaN and the infinities store 0; other values saturate.
    const auto twips = [](double v) { return std::isfinite(v) ? saturatingTruncateToInt32(v * 20) : 0; };
    switch (index) {
    case 0: {
        // The matrix is copied, changed in one field and handed back through setMatrix, so the
        // other fields keep their values. Writing 12.5 stores 250 twips.
        MATRIX m = node->matrix;
        m.tx = twips(value);
        node->setMatrix(m);
        break;
    }
    case 1: {
        MATRIX m = node->matrix;
        m.ty = twips(value);
        node->setMatrix(m);
        break;
    }
    case 2:
    case 3:
    case 10:
        node->setScaleRotationOrSize(index, value);
        break;
    case 8:
    case 9:
        // Written as a negated comparison so that NaN is refused along with negative sizes.
        if (!(value >= 0))
            return;
        node->setScaleRotationOrSize(index, value);
        break;
    case 6: {
        // Works on a copy so that the colour channels and addends survive a change of alpha. An
        // alpha of 50 becomes a multiplier of 128, and 100 becomes 256.
        ColorTransform cx = node->ext().colorTransform;
        cx.aMul = static_cast<int16_t>(std::isnan(value) ? 0 : static_cast<int32_t>(value * 2.56));
        // The flags are worked out again from all eight fields, because this write may make the
        // transform neutral or end its neutrality. Setting alpha to 100 with the other multipliers
        // at 256 clears the multiplier flag.
        const bool multipliers = cx.aMul != 256 || cx.rMul != 256 || cx.gMul != 256 || cx.bMul != 256;
        const bool addends = cx.aAdd || cx.rAdd || cx.gAdd || cx.bAdd;
        cx.flags = (multipliers ? kColorTransformHasMultipliers : 0) | (addends ? kColorTransformHasAddends : 0);
        node->setColorTransform(cx);
        break;
    }
    case 7:
        // Any number but 0 shows the node, negative ones included; NaN hides it.
        if (value != 0 && !std::isnan(value))
            node->flags |= SObject::Visible;
        else
            node->flags &= ~SObject::Visible;
        break;
    case 16:
        // Changes the quality of the whole player, not of the node. 0 gives low, 1 high and 2
        // best, and the same numbers are read back by getTimelineProperty.
        m_quality = value != 0 ? kQualityHigh : kQualityLow;
        m_bestQuality = value > 1.5;
        // An explicit choice ends automatic quality.
        m_autoQuality = false;
        relayoutViews(2);
        break;
    case 18:
        m_soundBufferTime = std::isnan(value) ? 0 : static_cast<int32_t>(value);
        break;
    default:
        return;
    }
}

void CorePlayer::setTimelineProperty(ScriptThread* timeline, int index, double value)
{
    // NaN is dropped here and leaves the property as it was, whereas a direct call of
    // setNodeProperty stores 0 for a NaN position.
    if (std::isnan(value) || !timeline || !timeline->m_movie.value())
        return;
    setNodeProperty(timeline->rootNode(), index, value);
}

void CorePlayer::setNumericProperty(ScriptThread* timeline, int index, double value)
{
    setTimelineProperty(timeline, index, value);
}

// ---- Natives

void CorePlayer::newNativeFunction(int32_t table, int32_t index, bool constructor, RCScriptAtom* out)
{
    // The table number selects the handler; the index within the table travels with the function
    // object as its native data.
    const NativeFunction handler = classicNativeHandler(table);
    if (!out)
        return;
    if (!handler) {
        out->setUndefined();
        return;
    }
    ScriptObject* function = newScriptObject(0);
    function->setNativeFunction(handler);
    // Going through uint32_t keeps a negative index from being sign-extended to pointer width: -1
    // is stored as 0xFFFFFFFF.
    function->setNativeData(static_cast<uintptr_t>(static_cast<uint32_t>(index)));
    setObjectClassByCString(function, "Function", true);
    if (constructor) {
        // A constructor gets a fresh prototype object, and the two point at each other through
        // "constructor" and "prototype", both stored with the same flags.
        ScriptObject* proto = newScriptObject(0);
        setObjectClassByCString(proto, "Object", false);
        constexpr uint16_t kFlags = ScriptVariable::kHidden | ScriptVariable::kNotDeletable;
        proto->setVariable(constantName(kNameConstructor), ScriptAtom::ofPointer(function, ScriptAtom::kObject),
                           kFlags);
        function->setVariable(constantName(kNamePrototype), ScriptAtom::ofPointer(proto, ScriptAtom::kObject), kFlags);
    }
    *out = ScriptAtom::ofPointer(function, ScriptAtom::kObject);
}

// ---- Capabilities

void CorePlayer::fillCapabilitiesObject(CapabilitiesRecord& record, ScriptObject* object)
{
    record.avHardwareDisable = avHardwareDisabled();
    record.localFileReadDisable = localFileReadDisabled();
    record.screenDPI = screenDpi();
    // The record has been refreshed by now, so a caller may pass a null object to update the
    // record alone.
    if (!object)
        return;
    object->setStringByCString("serverString", m_serverString.c_str());
    object->setStringByCString("version", record.version);
    const struct {
        const char* name;
        bool value;
    } first[] = {
        {"hasAudio", record.hasAudio},
        {"hasStreamingAudio", record.hasStreamingAudio},
        {"hasStreamingVideo", record.hasStreamingVideo},
        {"hasEmbeddedVideo", record.hasEmbeddedVideo},
        {"hasMP3", record.hasMP3},
        {"hasAudioEncoder", record.hasAudioEncoder},
        {"hasVideoEncoder", record.hasVideoEncoder},
        {"hasAccessibility", record.hasAccessibility},
        {"hasPrinting", record.hasPrinting},
        {"hasScreenPlayback", record.hasScreenPlayback},
        {"hasScreenBroadcast", record.hasScreenBroadcast},
        {"isDebugger", record.isDebugger},
    };
    for (const auto& entry : first)
        object->setBooleanByCString(entry.name, entry.value);
    object->setStringByCString("playerType", record.playerType);
    object->setBooleanByCString("avHardwareDisable", record.avHardwareDisable);
    object->setBooleanByCString("localFileReadDisable", record.localFileReadDisable);
    object->setBooleanByCString("windowlessDisable", record.windowlessDisable);
    object->setBooleanByCString("hasTLS", record.hasTLS);
    object->setStringByCString("maxLevelIDC", record.maxLevelIDC);
    object->setBooleanByCString("isEmbeddedInVistrel", record.isEmbeddedInVistrel);
    object->setNumberByCString("screenDPI", record.screenDPI);
}

// ---- Name tokens

const std::string& CorePlayer::getNameToken(const char* name)
{
    // Null and the empty string share one token.
    const char* key = name ? name : "";
    for (const auto& entry : m_nameTokens) {
        // Names that differ only in ASCII case get the same token, and the entry keeps the
        // spelling that came first.
        if (sameTextIgnoringAsciiCase(entry.first.c_str(), key))
            return entry.second;
    }
    // A 31-bit number from the platform's random source, written from its
    // lowest byte up, each byte high digit first.
    uint8_t bytes[4] = {};
    fillRandomBytes(bytes, sizeof bytes);
    // The mask clears the top bit, so the last pair of digits is at most 7F. Bytes 12 34 56 F8
    // (hex) become 0x78563412 and are written as "_zinth12345678".
    const uint32_t number = (uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
                             uint32_t{bytes[3]} << 24) & 0x7FFFFFFFu;
    char token[16];
    std::snprintf(token, sizeof token, "_zinth%02X%02X%02X%02X", number & 0xFF, (number >> 8) & 0xFF,
                  (number >> 16) & 0xFF, (number >> 24) & 0xFF);
    // Inserting at the front moves the existing entries, so a reference returned earlier must not
    // be used after a call that adds a new name.
    m_nameTokens.insert(m_nameTokens.begin(), {key, token});
    return m_nameTokens.front().second;
}
