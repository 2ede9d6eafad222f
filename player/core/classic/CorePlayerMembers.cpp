// The core player's classic member reads: the lookup along the prototype
// chain with the version visibility of variables and getter properties, the
// special names of timelines ("_root", "_global", "_parent" and the display
// properties), the display properties read and written by index, classic
// numbers, native functions of the dispatch tables, the capabilities object
// and the per-name tokens.
#include "player/core/globals/CapabilitiesRecord.h"
#include "player/core/CorePlayer.h"
#include "player/core/text/ClassicTextRenderer.h"
#include "player/core/input/DisplayListFocus.h"
#include "player/foundation/numeric/SaturatingConversion.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptObjectInfo.h"
#include "player/classic/model/ScriptVariable.h"
#include "player/classic/model/WatchEntry.h"
#include "player/core/ClassicNativeTable.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/display/node/SObjectExtension.h"
#include "player/foundation/geometry/FixedPoint.h"
#include "player/foundation/geometry/MatrixTransform.h"
#include "player/foundation/geometry/VectorLength.h"
#include "player/foundation/numeric/FixedTrig.h"
#include "player/foundation/numeric/FloatingPointHelpers.h"
#include "player/foundation/platform/PlatformServices.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptThread.h"
#include "vm/gc/SystemAlloc.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <string>

namespace {

// The casts to unsigned char are needed because tolower is undefined for negative char values. The
// loop stops when either text ends, so the last comparison holds only if both ended together:
// "_ROOT" equals "_root", but "_root" does not equal "_rootx".
bool sameTextIgnoringAsciiCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b) {
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    }
    return *a == *b;
}

}  // namespace

// Each flag sets a lowest version, and with several flags the highest one decides: a variable
// flagged for 6 and 8 is hidden from version 7. Version 0, which getMember passes when no action
// context is running, sees everything.
bool CoreClassicPart::variableVisible(uint16_t flags, int version)
{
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

// Looks in a fixed order, and the first source that answers wins: variables along the prototype
// chain, resolve handlers along the same chain, the scroll names, "_root", then the display
// properties. A script variable therefore shadows a display property of the same name. The result
// tells whether the name was found; *out may still be undefined on success, and it is set to
// undefined before any lookup.
bool CoreClassicAnswers::getMember(ScriptObject* obj, ScriptAtom name, ScriptAtom* out, bool exact)
{
    ScriptAtom ignored;
    if (!out)
        out = &ignored;
    *out = ScriptAtom::undefined();
    if (!obj)
        return false;
    const int version = hasRunningActionContext() ? runningActionContextVersion() : 0;
    int steps = 0;
    for (ScriptObject* o = obj; o; o = o->getProto()) {
        // A prototype chain can be made to loop back on itself, which would keep this walk going
        // for ever. Passing the bound counts as a stuck script: scripts are aborted and the read
        // fails without trying the later sources.
        if (++steps > ScriptObject::kMaxPrototypeWalk) {
            m_scriptsAborted = true;
            reportStuckScript(true);
            return false;
        }
        ScriptVariable* record = exact ? o->findVariableExact(name) : o->findVariable(name);
        // A record hidden from the running version does not end the search. The walk goes on up
        // the chain, so an older movie can still find a visible variable of that name on a
        // prototype.
        if (!record || !variableVisible(record->getFlags(), version))
            continue;
        if (record->hasFlag(ScriptVariable::kHasWatch)) {
            WatchEntry* entry = o->findWatchEntry(name);
            ScriptObject* getter = entry ? entry->getter.atom().toScriptObject() : nullptr;
            // If the entry is busy, or either nesting bound is reached, the getter is not run and
            // control falls through to the record's stored value. This keeps getters that read one
            // another from recursing without end.
            if (getter && !entry->busy && entry->depth <= kMaxGetterNesting && m_getterNesting < kMaxGetterNesting) {
                WatchEntry::RunningMark mark(entry, version ? version : currentVersion());
                ++m_getterNesting;
                // Lowers the nesting count when the scope is left, by whatever path, so the count
                // cannot drift upwards and block later getters.
                struct Lower {
                    int& nesting;
                    ~Lower() { --nesting; }
                } lower{m_getterNesting};
                // The call is given obj, where the read began, and not the prototype o that holds
                // the property, so an inherited getter works on the object that was asked.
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
    // The second walk has the same bound but just ends there without aborting. An object flagged
    // as having a handler whose value is not an object is passed over, and the search goes on with
    // its prototype.
    for (ScriptObject* o = obj; o && ++steps <= ScriptObject::kMaxPrototypeWalk; o = o->getProto()) {
        if (!(o->objFlags() & ScriptObject::kHasResolveHandler))
            continue;
        ScriptVariable* handler = o->findResolveHandler();
        ScriptObject* resolver = handler ? handler->m_value.atom().toScriptObject() : nullptr;
        if (!resolver)
            continue;
        // The name must be pushed before the call, since the call takes its one argument from
        // there. Whatever the resolver returns counts as found, undefined included.
        pushArgument(name);
        callFunctionAndRunActions(obj, ScriptAtom::undefined(), resolver, 1, false);
        *out = popResult();
        return true;
    }
    // "scroll" and "maxscroll" of a value bound to a text field.
    if (boundFieldScrollMember(obj, name, out))
        return true;
    // Names that are no variables of a timeline.
    ScriptThread* timeline = obj->getTimeline();
    if (!timeline || name.kind() != ScriptAtom::kName)
        return false;
    const ScriptAtom root = constantName(kNameRoot);
    const bool exactNames = rootMovieMatchesNamesExactly();
    bool isRoot = name == root;
    // The spelling is compared without case only if the root movie does not match names exactly;
    // the atom comparison before it spares the string copy in the common case.
    if (!isRoot && !exactNames) {
        char* text = name.toNewCString();
        isRoot = sameTextIgnoringAsciiCase(text, "_root");
        Krgc::systemFree(text);
    }
    if (isRoot) {
        ScriptThread* top = timeline;
        // Climbs from root to root until a timeline has no root thread or is its own. The second
        // test is what ends the loop for a top timeline that points to itself.
        while (top->m_rootThread.value() && top->m_rootThread.value() != top)
            top = top->m_rootThread.value();
        if (ScriptObject* rootObject = ensureTimelineScriptObject(top)) {
            *out = ScriptAtom::ofPointer(rootObject, ScriptAtom::kObject);
            return true;
        }
        return false;
    }
    const int index = propertyIndexByName(name);
    if (index >= 0)
        return getTimelineProperty(timeline, index, out);
    return false;
}

bool CoreClassicPart::getMemberByCString(ScriptObject* obj, const char* name, ScriptAtom* out)
{
    return getMember(obj, internName(name), out, false);
}

bool CoreClassicPart::getMemberForNewerContent(ScriptObject* obj, ScriptAtom name, ScriptAtom* out)
{
    return getMember(obj, name, out, true);
}

// Returns null for a negative count, for a size beyond 32 bits, or when the allocation fails. A
// count of 0 still allocates room for one element, so callers can tell an empty array from a
// failure. Each of the count elements is constructed in place, and freeAtomArray must undo that.
RCScriptAtom* CoreClassicPart::newAtomArray(int64_t count)
{
    if (count < 0 || uint64_t(count) * sizeof(RCScriptAtom) > std::numeric_limits<uint32_t>::max())
        return nullptr;
    const size_t bytes = std::max<size_t>(size_t(count) * sizeof(RCScriptAtom), sizeof(RCScriptAtom));
    void* memory = m_gc->alloc(bytes, Krgc::GC::kZero | Krgc::GC::kContainsPointers | Krgc::GC::kCanFail);
    if (!memory)
        return nullptr;
    auto* array = static_cast<RCScriptAtom*>(memory);
    for (int64_t i = 0; i < count; ++i)
        new (&array[i]) RCScriptAtom();
    return array;
}

// The count must be the one given to newAtomArray: it decides how many destructors run before the
// memory is released. A null array is ignored.
void CoreClassicPart::freeAtomArray(RCScriptAtom* array, int64_t count)
{
    if (!array)
        return;
    for (int64_t i = 0; i < count; ++i)
        array[i].~RCScriptAtom();
    Krgc::GC::freeObject(array);
}

// Tries getMember with exact names first, then three things it does not cover: "_global",
// "_parent" and the child instances of a timeline. Because these come last, a variable called
// "_parent" hides the real parent. The later stores write through out directly, so unlike
// getMember this method needs a non-null out.
bool CoreClassicPart::getMemberWithPrototypes(ScriptObject* obj, ScriptAtom name, ScriptAtom* out, ScriptObject** holder)
{
    if (holder)
        *holder = nullptr;
    if (getMember(obj, name, out, true))
        return true;
    ScriptThread* timeline = obj ? obj->getTimeline() : nullptr;
    if (!timeline)
        return false;
    if (name == constantName(kNameGlobal)) {
        if (ScriptObject* global = getGlobalObject(true)) {
            *out = ScriptAtom::ofPointer(global, ScriptAtom::kObject);
            return true;
        }
        return false;
    }
    // Looks at the direct parent node alone. If that node has no timeline, or no script object can
    // be had for it, the read fails here and does not go on to a child that happens to bear the
    // name.
    if (name == constantName(kNameParent)) {
        SObject* node = timeline->rootNode();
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
    // Children are tried in sibling order and the first usable one wins. A child of the right name
    // without a timeline, or without a script object, is skipped, so a later sibling of the same
    // name can still answer.
    for (SObject* child = node ? node->firstChild.value() : nullptr; child; child = child->nextSibling.value()) {
        if (child->name.atom() != name || !child->thread.value())
            continue;
        if (ScriptObject* childObject = ensureTimelineScriptObject(child->thread.value())) {
            *out = ScriptAtom::ofPointer(childObject, ScriptAtom::kObject);
            return true;
        }
    }
    return false;
}

void CoreClassicPart::storeNumberAtom(ScriptAtom* out, double value)
{
    out->setDouble(value, this);
}

// ---- Display properties by index

namespace {

// The classic property indices this file treats apart.
constexpr int kPropX = 0;
constexpr int kPropY = 1;
constexpr int kPropXScale = 2;
constexpr int kPropYScale = 3;
constexpr int kPropCurrentFrame = 4;
constexpr int kPropTotalFrames = 5;
constexpr int kPropAlpha = 6;
constexpr int kPropVisible = 7;
constexpr int kPropWidth = 8;
constexpr int kPropHeight = 9;
constexpr int kPropRotation = 10;
constexpr int kPropFramesLoaded = 12;
constexpr int kPropDropTarget = 14;
constexpr int kPropUrl = 15;
constexpr int kPropHighQuality = 16;
constexpr int kPropFocusRect = 17;
constexpr int kPropSoundBufTime = 18;
constexpr int kPropXMouse = 20;
constexpr int kPropYMouse = 21;

// A scale or rotation change smaller than this (16.16 units of a fixed
// matrix, or 1/4096 of a float one) leaves the matrix as it is.
constexpr int32_t kFixedMatrixTolerance = 16;
// This equals 16/65536, so both matrix forms ignore changes up to the same size, about 0.00024.
constexpr float kFloatMatrixTolerance = 1.0f / 4096;

// The four coefficients of a node matrix in 16.16, whatever its form.
struct FixedColumns {
    int32_t a, b, c, d;
};

// Lets the scale and rotation code work in one number format. A float coefficient is rounded to
// the nearest 1/65536 and saturated, so 1.5 becomes 98304 and a huge value stops at the int32
// limit.
FixedColumns fixedColumnsOf(const MATRIX& m)
{
    if (!matrixIsFloat(&m))
        return {m._fixed.a, m._fixed.b, m._fixed.c, m._fixed.d};
    const auto fixed = [](float v) { return saturatingTruncateToInt32(std::rint(static_cast<double>(v) * 65536)); };
    return {fixed(m._fp.a), fixed(m._fp.b), fixed(m._fp.c), fixed(m._fp.d)};
}

// Stores 16.16 coefficients back in the matrix's own form.
void storeFixedColumns(MATRIX& m, const FixedColumns& f)
{
    if (matrixIsFloat(&m)) {
        constexpr float kUnit = 1.0f / 65536;
        m._fp = MatrixFloatCoefficients{f.a * kUnit, f.b * kUnit, f.c * kUnit, f.d * kUnit};
    } else {
        m._fixed = MatrixFixedCoefficients{f.a, f.b, f.c, f.d};
    }
}

// Whether two matrices of one form differ by no more than the form's
// tolerance in any of the four coefficients.
bool coefficientsWithinTolerance(const MATRIX& x, const MATRIX& y)
{
    // The form is read from x alone, so y must have the same form. setClassicRotation meets this
    // by comparing a node's matrix with an altered copy of it.
    if (matrixIsFloat(&x)) {
        const float dx[] = {x._fp.a - y._fp.a, x._fp.b - y._fp.b, x._fp.c - y._fp.c, x._fp.d - y._fp.d};
        for (float v : dx) {
            if (std::fabs(v) > kFloatMatrixTolerance)
                return false;
        }
        return true;
    }
    // Widened to 64 bits because the difference of two int32 values may not fit in 32.
    const int64_t dx[] = {int64_t{x._fixed.a} - y._fixed.a, int64_t{x._fixed.b} - y._fixed.b,
                          int64_t{x._fixed.c} - y._fixed.c, int64_t{x._fixed.d} - y._fixed.d};
    for (int64_t v : dx) {
        if (v > kFixedMatrixTolerance || v < -kFixedMatrixTolerance)
            return false;
    }
    return true;
}

// A column (u, v) turned to the angle (16.16 degrees) at the length (16.16),
// each product rounded by the half bit.
void columnAt(int32_t length, int32_t angle, int32_t* u, int32_t* v)
{
    *u = fixedMul(length, fixedCosDeg(angle, 16, 16));
    *v = fixedMul(length, fixedSinDeg(angle, 16, 16));
}

// The counterpart of columnAt: u is the cosine part and v the sine part, hence v goes first into
// the arctangent. The column (0, 65536) gives 90 degrees, which is 5898240 in 16.16.
int32_t columnAngle(int32_t u, int32_t v)
{
    return fixedAtan2Deg(v, u, 16, 16);
}

// The scheme and host of a URL ("http://host"), or "" when it has no host.
std::string schemeAndHost(const char* url)
{
    const char* text = url ? url : "";
    const char* mark = std::strstr(text, "://");
    if (!mark)
        return {};
    const char* host = mark + 3;
    const char* hostEnd = host;
    // The host runs up to the first '/', '?', '#' or the end of the text, so a port number stays
    // in the result. If one of these follows "://" at once, as in a local file URL with three
    // slashes, the host is empty and so is the result.
    while (*hostEnd && *hostEnd != '/' && *hostEnd != '?' && *hostEnd != '#')
        ++hostEnd;
    if (hostEnd == host)
        return {};
    return std::string(text, hostEnd);
}

}  // namespace

// False means that the timeline has no node or no movie. In all other cases the result is true,
// even for an index that no case handles; *out then stays undefined.
bool CoreClassicPart::getTimelineProperty(ScriptThread* timeline, int index, ScriptAtom* out)
{
    *out = ScriptAtom::undefined();
    SObject* node = timeline ? timeline->rootNode() : nullptr;
    ScriptPlayer* movie = timeline ? timeline->m_movie.value() : nullptr;
    if (!node || !movie)
        return false;
    // Buttons and text fields have no frames and no drop target.
    const bool buttonOrText = node->kind == SCharacter::kButton || node->kind == SCharacter::kEditText;
    // These reads succeed with undefined instead of failing, so the name still counts as a member.
    if (buttonOrText && (index == kPropCurrentFrame || index == kPropTotalFrames || index == kPropFramesLoaded ||
                         index == kPropDropTarget))
        return true;
    switch (index) {
    case kPropX:
    case kPropY:
    case kPropXScale:
    case kPropYScale:
    case kPropAlpha:
    case kPropWidth:
    case kPropHeight:
    case kPropRotation:
    case kPropXMouse:
    case kPropYMouse:
        storeNumberAtom(out, getNodeProperty(node, index, false));
        break;
    case kPropCurrentFrame:
        // m_currentFrame counts from 0 and scripts count from 1, so a stored 0 reads as 1.
        storeNumberAtom(out, timeline->m_currentFrame + 1);
        break;
    case kPropTotalFrames:
        storeNumberAtom(out, timeline->m_frameCount);
        break;
    case kPropFramesLoaded: {
        // A nested clip reports its whole frame count. For the main timeline of a 10-frame movie,
        // 4 loaded frames read 4, and the minimum keeps a larger loaded count from reading more
        // than 10.
        int32_t frames = timeline->m_frameCount;
        // A movie's main timeline counts what has arrived (nothing yet
        // reads 0, never the intake's -1).
        if (static_cast<ScriptThread*>(movie) == timeline)
            frames = std::min(std::max(movie->m_framesLoaded, 0), frames);
        storeNumberAtom(out, frames);
        break;
    }
    case kPropVisible:
        *out = ScriptAtom::boolean((node->flags & SObject::Visible) != 0);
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
    case kPropDropTarget: {
        const char* path = node->ext().dropTargetPath;
        out->setCString(this, path ? path : "", currentVersion());
        break;
    }
    case kPropUrl: {
        const char* url = movie->m_url.m_url.hasBuffer() ? movie->m_url.url() : "";
        // A caller of another domain that may not reach the movie sees only
        // where it came from.
        ScriptObject* object = timelineScriptObject(timeline);
        if (object && !passesSameDomainTest(object, ScriptObject::kAccessVariable)) {
            out->setCString(this, schemeAndHost(url).c_str(), currentVersion());
            break;
        }
        out->setCString(this, url, currentVersion());
        break;
    }
    case kPropHighQuality:
        // Reads 2 for best, 1 for high and 0 for anything lower, so medium and low look alike
        // here. The kPropertyQuality case tells them apart.
        storeNumberAtom(out, m_quality == kQualityHigh ? (m_bestQuality ? 2 : 1) : 0);
        break;
    case kPropFocusRect: {
        DisplayList* list = displayListOfNode(node);
        // A node without a display list reads as if the flag were on. Content below version 6 gets
        // the list's flag as a number. From version 6 on, the root gets it as a boolean, while
        // other nodes give their own setting, with null for a negative value.
        const int listFlag = list ? list->stageFocusRect : 1;
        if (currentVersion() < 6) {
            storeNumberAtom(out, listFlag);
        } else if (node->kind == kCharacterPlayerRoot) {
            *out = ScriptAtom::boolean(listFlag != 0);
        } else {
            const int own = node->getFocusRect();
            if (own < 0)
                out->setNull();
            else
                *out = ScriptAtom::boolean(own != 0);
        }
        break;
    }
    case kPropSoundBufTime:
        storeNumberAtom(out, m_soundBufferTime);
        break;
    case kPropertyQuality: {
        const char* names[] = {"LOW", "MEDIUM", "HIGH", "BEST"};
        // The best level exists only as high quality plus m_bestQuality. The clamp keeps any other
        // value of m_quality inside the name table.
        const int level = m_quality == kQualityHigh && m_bestQuality ? 3 : std::clamp(m_quality, 0, 2);
        out->setCString(this, names[level], currentVersion());
        break;
    }
    default:
        break;
    }
    return true;
}

// Gives one matrix column a new length and keeps its direction, so rotation and skew survive. The
// x axis is the column (a, b), the y axis (c, d). A value of 50 asks for length 32768; on a column
// of length 65536 that is a change of -32768, so the column is rebuilt. The result is false if
// nothing was changed.
bool CoreClassicPart::setClassicScale(SObject* node, bool xAxis, double value)
{
    MATRIX m = node->matrix;
    FixedColumns f = fixedColumnsOf(m);
    int32_t* u = xAxis ? &f.a : &f.c;
    int32_t* v = xAxis ? &f.b : &f.d;
    const int32_t length = saturatingTruncateToInt32(value / 100 * 65536);
    const int64_t change = int64_t{length} - fixedVectorLength(*u, *v);
    // A change within the tolerance leaves the stored percentage alone too: on an unscaled node,
    // 100.02 asks for 65549, just 13 units more, and is dropped.
    if (change <= kFixedMatrixTolerance && change >= -kFixedMatrixTolerance)
        return false;
    // The angle is taken from the old coefficients as an argument, before columnAt overwrites them
    // through the same pointers.
    columnAt(length, columnAngle(*u, *v), u, v);
    storeFixedColumns(m, f);
    node->matrix = m;
    (xAxis ? node->xScalePercent : node->yScalePercent) = value;
    return true;
}

// Rebuilds both columns at the new angle with their old lengths, so scale is kept. With columns at
// 0 and 90 degrees the skew is 90, and a rotation of 30 puts them at 30 and 120. False means that
// the matrix and rotationDegrees were left as they were.
bool CoreClassicPart::setClassicRotation(SObject* node, double value)
{
    MATRIX m = node->matrix;
    FixedColumns f = fixedColumnsOf(m);
    const int32_t xLength = fixedVectorLength(f.a, f.b);
    const int32_t yLength = fixedVectorLength(f.c, f.d);
    // The y column keeps its angle to the x column (the skew).
    const uint32_t skew = static_cast<uint32_t>(columnAngle(f.c, f.d)) - static_cast<uint32_t>(columnAngle(f.a, f.b));
    // Reducing the angle first keeps the 16.16 value well within 32 bits: 370 becomes 10, which is
    // 655360. The value stored in rotationDegrees further down is the unreduced 370.
    const int32_t angle = saturatingTruncateToInt32(safeFmod(value, 360.0) * 65536);
    columnAt(xLength, angle, &f.a, &f.b);
    columnAt(yLength, static_cast<int32_t>(static_cast<uint32_t>(angle) + skew), &f.c, &f.d);
    storeFixedColumns(m, f);
    // Compared after storing back, so both matrices are in the node's own form and rounding in the
    // conversion is taken into account.
    if (coefficientsWithinTolerance(m, node->matrix))
        return false;
    node->matrix = m;
    node->rotationDegrees = value;
    return true;
}

void CoreClassicPart::clearFocusInside(SObject* node)
{
    DisplayList* list = displayListOfNode(node);
    if (!list)
        return;
    // A hidden node keeps neither the text-editing focus nor the tab focus.
    DisplayListFocus focus(&self(), list);
    SObject* text = focus.textFocus();
    if (text && text->isDescendantOf(node))
        focus.setTextFocus(nullptr, false);
    FocusRecord* record = focusRecord(list);
    SObject* tab = record ? record->tabFocusNode.value() : nullptr;
    SObject* focused = list->focusNode.value();
    // The recorded tab focus and the list's focus node are tested separately, and either one
    // inside the hidden part clears both. The record is emptied before setFocus runs.
    if ((tab && tab->isDescendantOf(node)) || (focused && focused->isDescendantOf(node))) {
        if (record)
            record->tabFocusNode = nullptr;
        focus.setFocus(nullptr, DisplayListFocus::kReasonScript, true, 0);
    }
}

// Leaving the switch with break means that the node was changed: it is then marked dirty and as
// moved by script. Cases that return skip both marks, because nothing changed, the value was
// refused, or the setting belongs to the player or the display list and not to the node.
void CoreDisplayAnswers::setNodeProperty(SObject* node, int index, double value)
{
    if (!node)
        return;
    // NaN and the infinities store 0; other values saturate.
    const auto twips = [](double v) { return std::isfinite(v) ? saturatingTruncateToInt32(v * 20) : 0; };
    // While classic actions run, scale and rotation are worked out on the matrix with its
    // tolerance. Otherwise they go through setScaleRotationOrSize and are skipped only when the
    // stored value is exactly equal.
    const bool classicContext = hasRunningActionContext();
    switch (index) {
    case kPropX:
    case kPropY: {
        MATRIX m = node->matrix;
        int32_t offset = 0;
        // A text field is placed by the corner of its text box.
        if (node->kind == SCharacter::kEditText) {
            SRECT bounds;
            node->calcCharacterBounds(true, &bounds);
            if (!rectIsEmpty(&bounds)) {
                MATRIX linear = m;
                // With the translation removed, the transformed corner is just its distance from
                // the node's origin. For x = 10 the target is 200 twips; a corner at -40 under an
                // unscaled matrix gives offset -40, so tx becomes 240 and the corner lands on 200.
                linear.tx = 0;
                linear.ty = 0;
                const SPOINT origin{bounds.xmin, bounds.ymin};
                SPOINT moved;
                matrixTransformPoint(&linear, &origin, &moved);
                offset = index == kPropX ? moved.x : moved.y;
            }
        }
        // Subtracted as doubles and then saturated, since two extreme int32 values could overflow.
        const int32_t position = saturatingTruncateToInt32(static_cast<double>(twips(value)) - offset);
        (index == kPropX ? m.tx : m.ty) = position;
        node->setMatrix(m);
        break;
    }
    case kPropXScale:
    case kPropYScale:
        if (classicContext) {
            if (!setClassicScale(node, index == kPropXScale, value))
                return;
            break;
        }
        if ((index == kPropXScale ? node->xScalePercent : node->yScalePercent) == value)
            return;
        node->setScaleRotationOrSize(index, value);
        break;
    case kPropRotation:
        if (classicContext) {
            if (!setClassicRotation(node, value))
                return;
            break;
        }
        if (node->rotationDegrees == value)
            return;
        node->setScaleRotationOrSize(index, value);
        break;
    case kPropWidth:
    case kPropHeight:
        // Written as a negated test so that it refuses NaN along with negative numbers; value < 0
        // would let NaN through.
        if (!(value >= 0))
            return;
        node->setScaleRotationOrSize(index, value);
        break;
    case kPropAlpha: {
        ColorTransform cx = node->ext().colorTransform;
        // Alpha comes in percent and is stored in units of 1/256: 100 gives 256 and 50 gives 128,
        // with fractions cut off.
        cx.aMul = static_cast<int16_t>(std::isnan(value) ? 0 : static_cast<int32_t>(value * 2.56));
        const bool multipliers = cx.aMul != 256 || cx.rMul != 256 || cx.gMul != 256 || cx.bMul != 256;
        const bool addends = cx.aAdd || cx.rAdd || cx.gAdd || cx.bAdd;
        // The flags must be worked out again from all eight fields, as 256 is the neutral
        // multiplier and 0 the neutral addend. Setting alpha back to 100 on an otherwise neutral
        // transform thus clears both flags.
        cx.flags = (multipliers ? kColorTransformHasMultipliers : 0) | (addends ? kColorTransformHasAddends : 0);
        node->setColorTransform(cx);
        break;
    }
    case kPropVisible:
        if (value != 0 && !std::isnan(value)) {
            node->flags |= SObject::Visible;
        } else {
            node->flags &= ~SObject::Visible;
            clearFocusInside(node);
        }
        break;
    case kPropHighQuality:
        m_quality = value != 0 ? kQualityHigh : kQualityLow;
        // 0 selects low, 1 high and 2 best, matching what getTimelineProperty reads back.
        // Automatic quality is switched off so that the script's choice stands, and the views are
        // laid out again because the setting is player-wide.
        m_bestQuality = value > 1.5;
        m_autoQuality = false;
        relayoutViews(2);
        return;
    case kPropFocusRect:
        if (DisplayList* list = displayListOfNode(node))
            list->stageFocusRect = value != 0 && !std::isnan(value) ? 1 : 0;
        return;
    case kPropSoundBufTime:
        m_soundBufferTime = std::isnan(value) ? 0 : static_cast<int32_t>(value);
        return;
    default:
        return;
    }
    node->setDirty(SObject::Changed);
    node->flags |= SObject::MovedByScript;
}

void CoreClassicPart::setTimelineProperty(ScriptThread* timeline, int index, double value)
{
    // NaN is dropped here, so a script's NaN leaves the property unchanged by this route. The NaN
    // handling in setNodeProperty serves callers that reach it directly.
    if (std::isnan(value) || !timeline || !timeline->m_movie.value())
        return;
    setNodeProperty(timeline->rootNode(), index, value);
}

void CoreClassicAnswers::setNumericProperty(ScriptThread* timeline, int index, double value)
{
    setTimelineProperty(timeline, index, value);
}

// ---- Natives

void CoreClassicAnswers::newNativeFunction(uint32_t classId, uint32_t methodIndex, bool withPrototype,
                                           RCScriptAtom* result)
{
    if (!result)
        return;
    // The loop runs through the whole table, so if several entries share the class id, the last
    // one stays in result. Without a match, result is left untouched.
    for (const ClassicNativeEntry& entry : classicNativeTable()) {
        if (entry.classId != classId)
            continue;
        result->setNewObject(this);
        ScriptObject* function = result->atom().toScriptObject();
        if (!function)
            continue;
        if (withPrototype) {
            // Links the two objects both ways: the prototype's constructor is the function, and
            // the function's prototype is this object. Both links are hidden from enumeration and
            // cannot be deleted.
            RCScriptAtom prototype;
            prototype.setNewObject(this);
            if (ScriptObject* proto = prototype.atom().toScriptObject()) {
                setObjectClassByCString(proto, "Object", false);
                constexpr uint16_t kFlags = ScriptVariable::kHidden | ScriptVariable::kNotDeletable;
                proto->setVariable(constantName(kNameConstructor), result->atom(), kFlags);
                function->setVariable(constantName(kNamePrototype), prototype.atom(), kFlags);
            }
        }
        function->setNativeFunction(entry.handler);
        // The handler is chosen by class id alone, so the method index is kept with the function
        // to tell its methods apart.
        function->setNativeData(methodIndex);
        setObjectClassByCString(function, "Function", true);
    }
}

// ---- Capabilities

void CoreClassicPart::fillCapabilitiesObject(CapabilitiesRecord& record, ScriptObject* object)
{
    // These three record fields are refreshed before the null test, so a caller without an object
    // still gets them up to date.
    record.avHardwareDisable = avHardwareDisabled();
    record.localFileReadDisable = localFileReadDisabled();
    record.screenDPI = screenDpi();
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
    // The remaining capabilities depend on the version of the root movie; without a root movie,
    // version 0 is passed.
    ScriptPlayer* root = rootMovie();
    fillCapabilities(object, root ? root->m_version : 0);
}

// ---- Name tokens

const std::string& CoreClassicPart::getNameToken(const char* name)
{
    // A null name shares the token of the empty name. Names that differ only in case share one
    // token as well, which stays the same for as long as its entry is kept.
    const char* key = name ? name : "";
    for (const auto& entry : m_nameTokens) {
        if (sameTextIgnoringAsciiCase(entry.first.c_str(), key))
            return entry.second;
    }
    // A 31-bit number from the platform's random source, written from its
    // lowest byte up, each byte high digit first.
    uint8_t bytes[4] = {};
    fillRandomBytes(bytes, sizeof bytes);
    // The mask clears the top bit, so the last byte written is at most 7F. Random bytes 12 34 56
    // F8 make the number 78563412 and the token "_zinth12345678".
    const uint32_t number = (uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
                             uint32_t{bytes[3]} << 24) & 0x7FFFFFFFu;
    // Six characters of prefix, eight hex digits and the closing zero make 15, which fits.
    char token[16];
    std::snprintf(token, sizeof token, "_zinth%02X%02X%02X%02X", number & 0xFF, (number >> 8) & 0xFF,
                  (number >> 16) & 0xFF, (number >> 24) & 0xFF);
    // New entries go to the front, which is why front() is the one just added. The caller receives
    // a reference into m_nameTokens, so it is valid no longer than the entry itself.
    m_nameTokens.insert(m_nameTokens.begin(), {key, token});
    return m_nameTokens.front().second;
}
