// SimpleButton: the four state objects, their construction from a button
// character's records, the switch of the shown state, and the sound
// transform all buttons share.
#include "api/display/SimpleButtonObject.h"

#include "api/display/ContainerObject.h"
#include "api/media/SoundTransformObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/display/buttons/ButtonRecords.h"
#include "player/display/list/ChildArray.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/swf/CharacterDictionary.h"
#include "player/swf/PlaceInfo.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "vm/core/Exception.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/core/MethodFrame.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/strings/StringBuffer.h"

#include <vector>

namespace tolvane {

namespace {

constexpr int32_t kButtonSpriteClassId = 431;

// The objects of one state with their depths, in ascending depth order
// (equal depths keep the order of their records). The objects live in a
// script array, which keeps them alive while the states are built.
struct ButtonStateList {
    ArrayObject* objects = nullptr;
    std::vector<int32_t> depths;

    void insert(DisplayObject* object, int32_t depth)
    {
        size_t at = depths.size();
        while (at > 0 && depths[at - 1] > depth)
            --at;
        const uint32_t count = static_cast<uint32_t>(depths.size());
        for (uint32_t i = count; i > at; --i)
            objects->setUintProperty(i, objects->getUintProperty(i - 1));
        objects->setUintProperty(static_cast<uint32_t>(at), object->toAtom());
        depths.insert(depths.begin() + static_cast<std::ptrdiff_t>(at), depth);
    }
    uint32_t count() const { return static_cast<uint32_t>(depths.size()); }
    DisplayObject* at(uint32_t i) const
    {
        return static_cast<DisplayObject*>(atomToObject(objects->getUintProperty(i)));
    }
};

}  // namespace

SimpleButtonObject::SimpleButtonObject(VTable* vtable, ScriptObject* delegate) : InteractiveObject(vtable, delegate)
{
    m_upState = nullptr;
    m_overState = nullptr;
    m_downState = nullptr;
    m_hitTestState = nullptr;
    SObject* placed = node();
    if (placed) {
        // A named button a timeline placed is its parent's property.
        SObject* parent = placed->parent;
        ScriptObject* parentObject = parent ? parent->getScriptObject() : nullptr;
        const ::ScriptAtom name = placed->name.atom();
        if (parentObject && !(placed->flags & SObject::GeneratedName) && name.isStringType() && name.stringValue()) {
            PlayerAvmCore* core = playerCore();
            String* text = core->newStringFromStringRep16(name.stringValue());
            StringBuffer utf8(core);
            utf8.writeString(text);
            PlayerToplevel::of(parentObject->toplevel())->setPublicProperty(parentObject, utf8.c_str(), toAtom());
        }
    } else {
        // A button script constructs has no node yet: it gets one.
        ensureButtonNode();
    }
    // The state objects from the button's records.
    buildStates();
}

SimpleButtonObject::~SimpleButtonObject()
{
    m_hitTestState = nullptr;
    m_downState = nullptr;
    m_overState = nullptr;
    m_upState = nullptr;
}

void SimpleButtonObject::ensureButtonNode()
{
    CorePlayer* player = corePlayer();
    PlayerToplevel* toplevel = playerToplevel();
    if (node() || !player || !toplevel)
        return;
    SCharacter* symbol = toplevel->findLibrarySymbolForClass(traits(), kButtonCharacterType);
    if (!symbol) {
        auto* context = static_cast<PlayerCodeContext*>(playerCore()->currentCodeContext());
        ScriptPlayer* running = context ? context->movie() : nullptr;
        if (!running)
            return;
        symbol = CharacterDictionary::find(running, kPlaceholderButtonId);
        if (!symbol) {
            // An empty button without records, kept by the movie's dictionary.
            symbol = running->createCharacter(kPlaceholderButtonId);
            if (!symbol)
                return;
            symbol->m_type = kButtonCharacterType;
            symbol->m_data = nullptr;
            symbol->m_dataLength = 0;
        }
    }
    // The node waits without a parent until a container adopts the button.
    if (SObject* made = player->createDisplayNode(this, symbol, nullptr, toplevel))
        setNode(made);
}

void SimpleButtonObject::buildStates()
{
    SObject* buttonNode = node();
    SCharacter* button = buttonNode ? buttonNode->character : nullptr;
    CorePlayer* player = corePlayer();
    if (!button || !button->m_data || !player)
        return;
    const int32_t length = button->m_dataLength == SCharacter::kUnknownLength ? 0 : button->m_dataLength;
    ScriptPlayer* movie = button->m_player;
    if (length <= 0 || !movie)
        return;
    PlayerAvmCore* core = playerCore();
    PlayerToplevel* toplevel = playerToplevel();
    // The records are read, and their objects made, as code of the button's
    // movie.
    MethodFrameGuard running(core, core->setCodeContextFields(movie, movie->m_domainEnv.value()));

    // One list of objects a state, kept in depth order.
    auto* arrays = static_cast<ArrayClass*>(toplevel->arrayClass.value());
    ButtonStateList lists[4];
    for (ButtonStateList& list : lists) {
        list.objects = arrays->newArray(4);
        list.depths.reserve(4);
    }

    // The records come from the shared reader: it skips DefineButton2's
    // action offset, takes DefineButton's transforms from the separate
    // colour-transform data, reads a record's filter list and blend mode only
    // where the movie's version has them, and frees the filter list after
    // each record.
    forEachButtonRecord(player, button, [&](ButtonRecordView& record) {
        // A record naming the button itself would nest it in itself.
        if (record.characterId == button->m_id)
            return true;
        SCharacter* child = CharacterDictionary::find(movie, record.characterId);
        if (!child || child == button)
            return true;
        const int32_t depth = static_cast<int32_t>(record.depth) + buttonNode->depth;
        PlaceInfo& info = record.info;
        info.flags |= PlaceInfo::kHasCharacter | PlaceInfo::kHasMatrix | PlaceInfo::kHasColorTransform;
        info.character = child;
        info.depth = depth;
        info.visible = 1;
        static constexpr uint8_t kStateBits[4] = {kButtonRecordUp, kButtonRecordOver, kButtonRecordDown,
                                                  kButtonRecordHitTest};
        for (int s = 0; s < 4; ++s) {
            if (!(record.flags & kStateBits[s]))
                continue;
            SObject* placed = DisplayList::placeObject(player, buttonNode, info);
            if (!placed)
                continue;
            ScriptObject* made = placed->getScriptObject();
            if (!made)
                made = player->createScriptObjectForNode(placed, false);
            DisplayObject* object = made ? DisplayObject::ofNode(placed) : nullptr;
            if (object)
                lists[s].insert(object, depth);
            DisplayList::removeChild(player, placed, false);
        }
        return true;
    });

    DisplayObject* built[4] = {};
    for (int s = 0; s < 4; ++s)
        built[s] = makeStateObject(lists[s].objects);
    m_upState = built[0];
    m_overState = built[1];
    m_downState = built[2];
    m_hitTestState = built[3];
    // The placement marked the node as up without showing anything: the up
    // object goes in now.
    DisplayList::setButtonState(player, buttonNode, kUp, true);
}

DisplayObject* SimpleButtonObject::makeStateObject(ArrayObject* objects)
{
    // A state with exactly one object shows that object; any other list
    // (none included) shows a new sprite holding them all, in list order.
    const uint32_t count = objects ? objects->getLength() : 0;
    auto objectAt = [&](uint32_t i) { return static_cast<DisplayObject*>(atomToObject(objects->getUintProperty(i))); };
    if (count == 1)
        return objectAt(0);
    PlayerToplevel* toplevel = playerToplevel();
    CorePlayer* player = corePlayer();
    ClassClosure* spriteClass = toplevel->resolveClassById(kButtonSpriteClassId);
    auto* sprite = static_cast<ContainerObject*>(toplevel->constructWithSignature(spriteClass, ""));
    if (!sprite || count == 0 || !player)
        return sprite;
    // A sprite made here has no parent yet: its node is placed under the
    // button while the objects go in, then taken off again. The objects move
    // node by node, as the timeline places them: no display events reach
    // script while a button is being constructed.
    SObject* buttonNode = node();
    SObject* spriteNode = sprite->node();
    if (!spriteNode && buttonNode) {
        spriteNode = player->createDisplayNode(sprite, nullptr, buttonNode, toplevel);
        if (spriteNode)
            sprite->setNode(spriteNode);
    }
    if (spriteNode) {
        for (uint32_t i = 0; i < count; ++i) {
            DisplayObject* object = objectAt(i);
            if (SObject* objectNode = object ? object->node() : nullptr)
                DisplayList::moveChildToIndex(player, objectNode, spriteNode, static_cast<int32_t>(i), false);
        }
        DisplayList::removeChild(player, spriteNode, false);
    }
    return sprite;
}

bool SimpleButtonObject::getTabEnabled()
{
    return getClassicBoolean("tabEnabled", true);
}

ScriptObject* SimpleButtonObject::buttonStateObjectAt(int32_t index)
{
    switch (index) {
    case 0:
        return m_upState;
    case 1:
        return m_overState;
    case 2:
        return m_downState;
    case 3:
        return m_hitTestState;
    default:
        return nullptr;
    }
}

int32_t SimpleButtonObject::currentState() const
{
    SObject* buttonNode = node();
    return buttonNode ? static_cast<int32_t>((buttonNode->flags & SObject::ButtonState) >> SObject::kButtonStateShift)
                      : 0;
}

void SimpleButtonObject::reshowIfShowing(int32_t state)
{
    SObject* buttonNode = node();
    CorePlayer* player = corePlayer();
    if (buttonNode && player && currentState() == state)
        DisplayList::setButtonState(player, buttonNode, state, true);
}

void SimpleButtonObject::setUpState(DisplayObject* object)
{
    m_upState = object;
    reshowIfShowing(kUp);
}

void SimpleButtonObject::setOverState(DisplayObject* object)
{
    m_overState = object;
    reshowIfShowing(kOver);
    reshowIfShowing(kTracking);
}

void SimpleButtonObject::setDownState(DisplayObject* object)
{
    m_downState = object;
    reshowIfShowing(kDown);
}

void SimpleButtonObject::updateButton()
{
    SObject* buttonNode = node();
    CorePlayer* player = corePlayer();
    if (buttonNode && player)
        DisplayList::setButtonState(player, buttonNode, kUp, false);
}

DisplayObject* SimpleButtonObject::stateObject(int32_t state) const
{
    switch (state) {
    case kOver:
    case kTracking: return m_overState;
    case kDown: return m_downState;
    default: return m_upState;
    }
}

void SimpleButtonObject::showState(int32_t state)
{
    SObject* buttonNode = node();
    if (!buttonNode)
        return;
    int32_t count = 0;
    for (SObject* child = buttonNode->firstChild; child; child = child->nextSibling)
        ++count;
    for (int32_t i = 0; i < count; ++i)
        removeStateChild(0, true);
    DisplayObject* shown = stateObject(state);
    if (!shown)
        return;
    addStateChild(shown);
    if (shown->isInstanceOfClass(kContainerClassId))
        static_cast<ContainerObject*>(shown)->replayClipsFromFirstFrame();
}

namespace {

// Runs the body; what it raises becomes an uncaught-error event of the
// button instead of unwinding.
template <class Body>
void trapForButton(PlayerAvmCore* core, SimpleButtonObject* button, Body body)
{
    ExceptionFrame guard;
    guard.run(
        core,
        [&] {
            guard.catchAction = ExceptionFrame::kReportAsUncaught;
            body();
        },
        [&](Exception* thrown) { core->reportUncaughtError(thrown, button->toplevel()); });
}

}  // namespace

void SimpleButtonObject::removeStateChild(int32_t index, bool dispatchEvents)
{
    trapForButton(playerCore(), this, [&] {
        SObject* buttonNode = node();
        if (!buttonNode)
            return;
        if ((buttonNode->flags & SObject::ChildArrayStale) || !buttonNode->childArray.value())
            buttonNode->getChildArray();
        ChildArray* children = buttonNode->childArray;
        const int32_t count = children ? static_cast<int32_t>(children->count) : 0;
        if (index < 0 || index >= count)
            throwPlayerError(playerToplevel()->rangeErrorClass(), ContainerObject::kIndexOutOfBounds);
        CorePlayer* player = corePlayer();
        if (player)
            DisplayList::removeChild(player, children->at(static_cast<uint32_t>(index)), dispatchEvents);
    });
}

void SimpleButtonObject::addStateChild(DisplayObject* child)
{
    trapForButton(playerCore(), this, [&] {
        PlayerToplevel* toplevel = playerToplevel();
        toplevel->checkNullArgument(child ? child->toAtom() : kNullObjectAtom, "child");
        if (child == this)
            throwPlayerError(toplevel->argumentErrorClass(), ContainerObject::kAddSelf);
        SObject* buttonNode = node();
        SObject* childNode = child->node();
        for (SObject* ancestor = buttonNode ? buttonNode->parent.value() : nullptr; ancestor;
             ancestor = ancestor->parent) {
            if (ancestor == childNode)
                throwPlayerError(toplevel->argumentErrorClass(), ContainerObject::kAddAncestor);
        }
        CorePlayer* player = corePlayer();
        if (buttonNode && childNode && player)
            DisplayList::moveChildToIndex(player, childNode, buttonNode, 0, true);
    });
}

SoundTransformObject* SimpleButtonObject::get_soundTransform()
{
    PlayerToplevel* toplevel = playerToplevel();
    ClassClosure* cls = toplevel->resolveClassById(kSoundTransformClassId);
    auto* made = static_cast<SoundTransformObject*>(toplevel->constructWithSignature(cls, ""));
    CorePlayer* player = corePlayer();
    if (made && player)
        SoundTransformObject::fromSoundXform(made, player->buttonSoundTransform());
    return made;
}

void SimpleButtonObject::set_soundTransform(SoundTransformObject* sndTransform)
{
    playerToplevel()->checkNullArgument(sndTransform ? sndTransform->toAtom() : kNullObjectAtom, "sndTransform");
    if (CorePlayer* player = corePlayer())
        SoundTransformObject::toSoundXform(sndTransform, &player->buttonSoundTransform());
}

}  // namespace tolvane
