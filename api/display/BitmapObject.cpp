// Bitmap: the node's bitmap link kept in step with the BitmapData shown.
#include "api/display/BitmapObject.h"

#include "api/display/BitmapDataObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "api/toplevel/SymbolClassTable.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/display/node/SObject.h"
#include "player/display/render/BitmapChangeAnswers.h"
#include "player/foundation/geometry/MATRIX.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "render/software/BitmapUserLink.h"
#include "render/software/SBitmapCore.h"

#include <unordered_map>

namespace tolvane {

namespace {

// The Bitmaps that show each BitmapData, for the change listener.
class BitmapShowRegistry final : public BitmapChangeListener {
public:
    void add(BitmapDataObject* shown, BitmapObject* viewer) { m_viewers.emplace(shown, viewer); }
    void remove(BitmapDataObject* shown, BitmapObject* viewer)
    {
        auto [first, last] = m_viewers.equal_range(shown);
        for (auto it = first; it != last; ++it) {
            if (it->second == viewer) {
                m_viewers.erase(it);
                return;
            }
        }
    }
    void bitmapChanged(BitmapDataObject* bitmap, const SRECT& rect) override
    {
        auto [first, last] = m_viewers.equal_range(bitmap);
        for (auto it = first; it != last; ++it)
            it->second->shownPixelsChanged(rect);
    }

private:
    std::unordered_multimap<BitmapDataObject*, BitmapObject*> m_viewers;
};

BitmapShowRegistry& bitmapShowRegistry()
{
    static BitmapShowRegistry registry;
    return registry;
}

// The transform pass's question for a bitmap node: the changed pixels of
// the Bitmap that owns it.
bool takeBitmapNodeChangedRect(SObject* node, SRECT* pixels)
{
    rectSetEmpty(pixels);
    auto* viewer = dynamic_cast<BitmapObject*>(node->getScriptObject());
    return viewer && viewer->node() == node && viewer->takeChangedPixels(pixels);
}

const BitmapChangeAnswers kBitmapChangeAnswers = {takeBitmapNodeChangedRect};

constexpr const char* kBitmapSnappingNames[] = {"never", "always", "auto"};

void setBitmapRecordBounds(SCharacter* record, SBitmapCore* bitmap)
{
    const int32_t w = bitmap ? bitmap->m_width : 0;
    const int32_t h = bitmap ? bitmap->m_height : 0;
    // Twips, saturated for the largest bitmaps.
    const auto twips = [](int32_t pixels) {
        const int64_t t = static_cast<int64_t>(pixels) * 20;
        return t > INT32_MAX ? INT32_MAX : static_cast<int32_t>(t);
    };
    record->m_bounds = {0, twips(w), 0, twips(h)};
    record->m_edgeBounds = record->m_bounds;
}

void destroyBitmapNodeLink(void* link)
{
    if (auto* userLink = static_cast<BitmapUserLink*>(link)) {
        userLink->release();
        delete userLink;
    }
}

}  // namespace

BitmapObject::BitmapObject(VTable* vtable, ScriptObject* delegate) : DisplayObject(vtable, delegate)
{
    m_bitmapData = nullptr;
    constructFromNodeOrSymbol();
}

BitmapObject::~BitmapObject()
{
    if (m_bitmapData)
        bitmapShowRegistry().remove(m_bitmapData, this);
    m_bitmapData = nullptr;
    releaseEmptyBitmap();
}

void BitmapObject::releaseEmptyBitmap()
{
    if (SBitmapCore* empty = m_emptyBitmap) {
        m_emptyBitmap = nullptr;
        if (empty->ref)
            empty->ref->release(false);
        else
            delete empty;
    }
}

BitmapUserLink* BitmapObject::link() const
{
    SObject* node = this->node();
    SCharacter* record = node ? node->character : nullptr;
    if (!record || record->m_type != SCharacter::kBitmapObject)
        return nullptr;
    return static_cast<BitmapUserLink*>(record->u.bitmapObject.userLink);
}

SBitmapCore* BitmapObject::loadedImageBitmap()
{
    BitmapUserLink* shown = link();
    return shown ? shown->bitmap() : nullptr;
}

void BitmapObject::shownPixelsChanged(const SRECT& rect)
{
    // A BitmapData that let go of its bitmap (disposed) is shown as empty,
    // and one that took pixels of its own in place of a shared library
    // image is shown from them; either repaints the whole node.
    BitmapUserLink* shown = link();
    if (m_bitmapData && shown) {
        SBitmapCore* wanted = m_bitmapData->bitmap();
        if (wanted ? shown->bitmap() != wanted : shown->bitmap() != m_emptyBitmap) {
            set_bitmapData(m_bitmapData);
            return;
        }
    }
    SObject* node = this->node();
    if (!node)
        return;
    if (!rectIsEmpty(&rect))
        rectUnion(&m_changedPixels, &rect, &m_changedPixels);
    // Only the changed part is repainted: the transform pass asks for it
    // (takeChangedPixels) when this is the node's only change.
    node->propagateInvalidation();
    node->setDirty(SObject::BitmapChanged);
}

bool BitmapObject::takeChangedPixels(SRECT* pixels)
{
    *pixels = m_changedPixels;
    rectSetEmpty(&m_changedPixels);
    SBitmapCore* shown = m_bitmapData ? m_bitmapData->bitmap() : nullptr;
    return shown && shown->hasPixelsOrExternal();
}

void BitmapObject::constructFromNodeOrSymbol()
{
    PlayerToplevel* top = playerToplevel();
    if (!top)
        return;
    ClassClosure* bitmapDataClass = top->resolveClassById(PlayerToplevel::kBitmapDataClassId);
    if (node()) {
        // Placed by a timeline: show the node's bitmap through a BitmapData.
        BitmapUserLink* current = link();
        SCharacter* source = current ? current->source() : nullptr;
        if (ClassClosure* bound = source ? top->classForCharacter(source) : nullptr) {
            set_bitmapData(static_cast<BitmapDataObject*>(top->constructWithSignature(bound, "ii", 1, 1)));
            return;
        }
        if (!bitmapDataClass)
            return;
        auto* data = static_cast<BitmapDataObject*>(top->constructWithSignature(bitmapDataClass, "ii", 1, 1));
        if (SBitmapCore* shown = current ? current->bitmap() : nullptr) {
            shown->addUser();
            data->setBitmap(shown);
        }
        set_bitmapData(data);
        return;
    }
    SCharacter* symbol = top->findLibrarySymbolForClass(traits(), SymbolClassTable::kAnyCharacterType);
    if (!symbol)
        return;
    if (symbol->m_type != SCharacter::kBitmap)
        throwPlayerError(top->typeErrorClass(), kNotABitmapSymbol);
    auto* data = static_cast<BitmapDataObject*>(top->constructWithSignature(bitmapDataClass, "ii", 1, 1));
    SBitmapCore* pixels = symbol->u.bitmap.bitmap;
    if (!pixels || !pixels->pixels)
        throwPlayerError(top->errorClass(), kOutOfMemory);
    pixels->addUser();
    data->setBitmap(pixels);
    set_bitmapData(data);
}

void BitmapObject::ctor(BitmapDataObject* bitmapData, String* pixelSnapping, bool smoothing)
{
    // A Bitmap that already shows library pixels keeps them for null.
    if (bitmapData || !m_bitmapData)
        set_bitmapData(bitmapData);
    set_pixelSnapping(pixelSnapping);
    set_smoothing(smoothing);
}

SCharacter* BitmapObject::newBitmapRecord(SBitmapCore* bitmap)
{
    PlayerToplevel* top = playerToplevel();
    PlayerAvmCore* core = playerCore();
    // The running code's movie, when code runs with one.
    ScriptPlayer* movie = nullptr;
    if (core && core->currentCodeContext())
        movie = top->getActiveScriptPlayer();
    auto* record = new SCharacter(movie, SCharacter::kIdScriptBitmap, SCharacter::kBitmapObject,
                                  SCharacter::kTagCodeScript);
    record->m_flags |= SCharacter::kFlagOwnedByNode;
    setBitmapRecordBounds(record, bitmap);
    return record;
}

void BitmapObject::relink(SBitmapCore* bitmap)
{
    SObject* node = this->node();
    SCharacter* record = node->character;
    setBitmapRecordBounds(record, bitmap);
    // The new link takes its use before the old one gives its own back, so
    // a bitmap shown by both is never left without a user in between.
    void* old = record->u.bitmapObject.userLink;
    record->u.bitmapObject.userLink = new BitmapUserLink(bitmap, node, nullptr, true);
    destroyBitmapNodeLink(old);
}

void BitmapObject::set_bitmapData(BitmapDataObject* value)
{
    if (m_bitmapData.value() != value) {
        if (m_bitmapData)
            bitmapShowRegistry().remove(m_bitmapData, this);
        if (value)
            bitmapShowRegistry().add(value, this);
        BitmapDataObject::setChangeListener(&bitmapShowRegistry());
        BitmapChangeAnswers::installed() = &kBitmapChangeAnswers;
    }
    m_bitmapData = value;
    SBitmapCore* shown = value ? value->bitmap() : nullptr;
    SBitmapCore* previousEmpty = m_emptyBitmap;
    m_emptyBitmap = nullptr;
    if (!shown) {
        // An empty bitmap stands for null (and for a disposed BitmapData).
        m_emptyBitmap = new SBitmapCore();
        new SBitmapCoreRef(m_emptyBitmap);
        shown = m_emptyBitmap;
    }
    SObject* node = this->node();
    if (node && node->character && node->character->m_type == SCharacter::kBitmapObject) {
        node->setDirty(SObject::Changed);
        node->propagateInvalidation();
        relink(shown);
    } else if (!node) {
        // A Bitmap made by script: a node and a record of its own.
        SCharacter* record = newBitmapRecord(shown);
        auto* made = new (gc()) SObject();
        made->character = record;
        // Its kind is that of its record, as a placement gives it.
        made->kind = SCharacter::kBitmapObject;
        made->flags |= SObject::Visible | SObject::PlacedByScript | SObject::OwnsCharacter;
        made->xScalePercent = made->yScalePercent = 100;
        matrixSet(&made->matrix, 1, 0, 0, 1, 0, 0);
        record->u.bitmapObject.userLink = new BitmapUserLink(shown, made, nullptr, true);
        setNode(made);
    }
    // The empty bitmap the old link showed goes once the new link is made.
    if (previousEmpty) {
        SBitmapCore* keep = m_emptyBitmap;
        m_emptyBitmap = previousEmpty;
        releaseEmptyBitmap();
        m_emptyBitmap = keep;
    }
}

String* BitmapObject::get_pixelSnapping()
{
    BitmapUserLink* current = link();
    if (!current || current->pixelSnapping > BitmapUserLink::kSnapAuto)
        return nullptr;
    return core()->internConstantCString(kBitmapSnappingNames[current->pixelSnapping]);
}

void BitmapObject::set_pixelSnapping(String* value)
{
    PlayerToplevel* top = playerToplevel();
    top->checkNullArgument(value ? value->toAtom() : kNullObjectAtom, "pixelSnapping");
    BitmapUserLink* current = link();
    if (!current)
        return;
    AvmCore* avm = core();
    String* name = avm->internString(value);
    if (current->pixelSnapping <= BitmapUserLink::kSnapAuto &&
        name == avm->internConstantCString(kBitmapSnappingNames[current->pixelSnapping]))
        return;
    for (uint8_t mode = 0; mode <= BitmapUserLink::kSnapAuto; ++mode) {
        if (name == avm->internConstantCString(kBitmapSnappingNames[mode])) {
            current->pixelSnapping = mode;
            markNodeChanged(true);
            return;
        }
    }
    throwPlayerError(top->argumentErrorClass(), kInvalidEnum, newText("pixelSnapping"));
}

bool BitmapObject::get_smoothing()
{
    BitmapUserLink* current = link();
    return current && current->smoothing;
}

void BitmapObject::set_smoothing(bool value)
{
    BitmapUserLink* current = link();
    if (!current || current->smoothing == value)
        return;
    current->smoothing = value;
    markNodeChanged(true);
}

BitmapClass::BitmapClass(VTable* cvtable) : DisplayObjectClassBase(cvtable)
{
    timelineOnly = 0;
}

ScriptObject* BitmapClass::createInstance(VTable* ivtable, ScriptObject* prototype)
{
    return ClassClosure::createSized<BitmapObject>(ivtable, prototype);
}

}  // namespace tolvane
