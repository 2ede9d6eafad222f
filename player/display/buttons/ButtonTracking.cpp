// The SWF button state machine of a display list: the pointer's moves and
// presses become transitions between the idle, over-up, over-down and
// out-down states; a transition shows the state's children, raises the clip
// event or frame label of a sprite in button mode, queues the button's
// condition actions and starts its sound.
#include "player/display/DisplayPlayer.h"
#include "player/display/DisplayPlayerServices.h"
#include "player/display/buttons/ButtonRecords.h"
#include "player/display/actions/ActionList.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/swf/CharacterDictionary.h"
#include "player/swf/PlaceInfo.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "player/swf/SwfPlayerServices.h"
#include "player/classic/model/ScriptObject.h"
#include "player/security/SecurityContext.h"

#include <cstring>

namespace {

// What each transition leads to and raises.
struct TransitionInfo {
    int32_t newState;
    uint32_t clipEvent;
    const char* frameLabel;
    int32_t soundSlot;  // -1: none
};
constexpr TransitionInfo kTransitions[] = {
    {ButtonTrack::kOverUp, 0x2000, "_over", 1},   {ButtonTrack::kIdle, 0x4000, "_up", 0},
    {ButtonTrack::kOverDown, 0x400, "_down", 2},  {ButtonTrack::kOverUp, 0x800, "_over", 3},
    {ButtonTrack::kOutDown, 0x10000, "_over", -1}, {ButtonTrack::kOverDown, 0x8000, "_down", -1},
    {ButtonTrack::kIdle, 0x1000, "_up", 0},       {ButtonTrack::kOverDown, 0x8000, "_down", 1},
    {ButtonTrack::kIdle, 0x10000, "_up", 0},
};
constexpr int32_t kTransitionCount = 9;
// The transitions raised as menu variants (the second flag of the event).
bool isMenuTransition(int32_t code) {
    return code == kIdleToOverDown || code == kOverDownToIdle;
}

// The button record bits a visual state shows.
uint8_t stateMask(int32_t state) {
    static constexpr uint8_t kMasks[] = {0, 1, 2, 4, 2};
    return state >= 0 && state <= 4 ? kMasks[state] : 0;
}

int32_t visualState(const SObject* node) {
    return static_cast<int32_t>((node->flags & SObject::ButtonState) >> SObject::kButtonStateShift);
}

bool isButtonNode(const SObject* node) {
    return node->character && node->character->m_type == SCharacter::kButton;
}

uint16_t readWord(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// A reader over a button character's record data.
struct ButtonData {
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    bool isButton2 = false;
};
ButtonData buttonData(const SCharacter* c) {
    ButtonData d;
    d.bytes = static_cast<const uint8_t*>(c->m_data);
    d.length = c->m_dataLength == SCharacter::kUnknownLength || c->m_dataLength < 0 ? 0 : c->m_dataLength;
    d.isButton2 = c->m_tagCode == 34;
    if (!d.bytes)
        d.length = 0;
    return d;
}

}  // namespace

ButtonTrack* DisplayList::trackFor(const SObject* node) {
    for (ButtonTrack& track : buttonTrack)
        if (track.names(node))
            return &track;
    return nullptr;
}

void DisplayList::forgetTrackedNode(SObject* node) {
    for (ButtonTrack& track : buttonTrack)
        if (track.names(node))
            track.node = nullptr;
}

bool DisplayList::updateButtonTracking(SObject* hit, bool pressed, int32_t selector) {
    // An ActionScript 3 node outside this list's tree is not ours.
    if (hit && (hit->flags & SObject::ScriptVersion3) && !hit->isDescendantOf(rootNode.value()))
        return false;
    // The secondary pointer (SWF 9 and later) has a track of its own; a track
    // whose button is gone starts again from idle.
    const bool secondary = selector == 1 && player && player->currentVersion() >= 9;
    ButtonTrack& track = buttonTrack[secondary ? 1 : 0];
    SObject* current = track.trackedNode();
    if (!current) {
        track.clear();
        track.state = ButtonTrack::kIdle;
    }
    // The player holds the hit node while the transition's script runs, so a
    // script that destroys it can be seen afterwards.
    if (player)
        player->setButtonUnderPointer(hit);
    // The transition the track's state, the node under the pointer and the
    // pressed state call for, and the button it applies to.
    SObject* target = nullptr;
    int32_t code = -1;
    switch (track.state) {
    case ButtonTrack::kIdle:
        if (hit && !pressed)
            target = hit, code = kIdleToOverUp;
        else if (hit && pressed && hit->getTrackAsMenu())
            target = hit, code = kIdleToOverDown;
        break;
    case ButtonTrack::kOverUp:
        if (current != hit)
            target = current, code = kOverUpToIdle;
        else if (pressed)
            target = hit, code = kOverUpToOverDown;
        break;
    case ButtonTrack::kOverDown:
        if (current == hit) {
            if (!pressed)
                target = hit, code = kOverDownToOverUp;
        } else if (current && current->getTrackAsMenu()) {
            target = current, code = kOverDownToIdle;
        } else {
            target = current, code = kOverDownToOutDown;
        }
        break;
    case ButtonTrack::kOutDown:
        if (current == hit)
            target = hit, code = kOutDownToOverDown;
        else if (!pressed)
            target = current, code = kOutDownToIdle;
        break;
    default:
        break;
    }
    const bool ran = target != nullptr;
    if (ran)
        buttonTransition(target, code, secondary);
    // A hit node destroyed by the transition's script reads as none, and so
    // does a disabled one.
    if (player) {
        if (hit && !player->buttonUnderPointer())
            hit = nullptr;
        player->setButtonUnderPointer(nullptr);
    }
    if (hit && !hit->getBooleanProperty("enabled", true))
        hit = nullptr;
    // Leaving one button and entering another take one call.
    if (ran && !track.trackedNode() && hit)
        return updateButtonTracking(hit, pressed, selector) || ran;
    return ran;
}

void DisplayList::buttonTransition(SObject* node, int32_t code, bool secondary) {
    // Whether the button is enabled, read before anything changes.
    const bool enabled = node->getBooleanProperty("enabled", true);
    if (!player)
        return;
    ButtonTrack& track = buttonTrack[secondary ? 1 : 0];
    const ButtonTrack& other = buttonTrack[secondary ? 0 : 1];
    // The state the transition leads to (the track's own for an unknown code).
    const int32_t newState = code >= 0 && code < kTransitionCount ? kTransitions[code].newState : track.state;
    if (!enabled) {
        // A disabled button goes idle and shows its idle state; no events run.
        track.state = ButtonTrack::kIdle;
        setButtonState(player, node, ButtonTrack::kIdle, false);
    } else {
        // The other pointer holding the same button decides whether this
        // transition shows and runs its events.
        bool suppressed = false;
        if (node->getVersion() >= 9 && other.names(node)) {
            if (code == kIdleToOverUp || code == kOverUpToIdle || code == kOutDownToIdle)
                suppressed = true;
            else if (other.state == ButtonTrack::kOverDown)
                suppressed = true;
        }
        track.state = newState;
        if (!suppressed) {
            setButtonState(player, node, newState, false);
            runButtonEvents(node, code);
        }
    }
    // An idle track forgets its button; any other remembers it weakly, with
    // the parent, character, depth and ratio that find it again.
    if (track.state == ButtonTrack::kIdle) {
        track.clear();
        return;
    }
    track.node = player->gc()->weakRefFor(node);
    track.parent = node->parent.value();
    track.character = node->character;
    track.depth = static_cast<uint16_t>(node->depth);
    track.ratio = node->ext().ratio;
}

void DisplayList::setButtonState(DisplayPlayer* player, SObject* node, int32_t state, bool force) {
    // Only a button character changes its children here (a sprite in button
    // mode moves its timeline in runButtonEvents), and only for a new state
    // unless forced.
    if (!player || node->actsAsButton() || !isButtonNode(node))
        return;
    if (visualState(node) == state && !force)
        return;
    SCharacter* button = node->character;
    ScriptPlayer* movie = button->m_player;
    if (movie && movie->m_isAS3) {
        // An ActionScript 3 button: the display object shows the state object.
        player->displayServices()->showButtonStateObject(node, state);
    } else {
        // A classic button: the old state's records removed, then the new one's placed.
        if (SwfPlayerServices* services = player->services(); services && services->actionsManagerBusy())
            return;
        const uint8_t oldMask = stateMask(visualState(node));
        const uint8_t newMask = stateMask(state);
        bool quit = false;
        for (int pass = 0; pass < 2 && !quit; ++pass) {
            forEachButtonRecord(player, button, [&](ButtonRecordView& record) {
                const int32_t childDepth = static_cast<int32_t>(record.depth) + node->depth;
                const bool inOld = (record.flags & oldMask) != 0;
                const bool inNew = (record.flags & newMask) != 0;
                if (pass == 0 && inOld && !inNew) {
                    // By depth: the first state's children were placed
                    // before the button had a timeline of its own, so they
                    // carry the enclosing one.
                    DisplayList::removeObject(player, node, childDepth, nullptr);
                } else if (pass == 1 && inNew && !inOld) {
                    SCharacter* child = movie ? CharacterDictionary::find(movie, record.characterId) : nullptr;
                    if (!child || child == button)
                        return true;
                    PlaceInfo& info = record.info;
                    info.flags |= PlaceInfo::kHasCharacter | PlaceInfo::kHasMatrix | PlaceInfo::kHasColorTransform;
                    info.character = child;
                    info.depth = childDepth;
                    info.visible = 1;
                    DisplayList::placeObject(player, node, info);
                    if (player->quitRequested()) {
                        quit = true;
                        return false;
                    }
                }
                return true;
            });
        }
        if (quit)
            return;
    }
    // The node records the state it now shows.
    node->flags = (node->flags & ~SObject::ButtonState) |
                  ((static_cast<uint32_t>(state) << SObject::kButtonStateShift) & SObject::ButtonState);
}

void DisplayList::runButtonEvents(SObject* node, int32_t code) {
    if (code < 0 || code >= kTransitionCount || !player)
        return;
    const TransitionInfo& t = kTransitions[code];
    // A text line runs no button events.
    const int32_t type = node->character ? static_cast<int32_t>(node->character->m_type) : node->kind;
    if (type == SCharacter::kTextLine)
        return;
    ScriptThread* own = node->thread;
    // A sprite or movie root in button mode: the frame label of the state
    // (ActionScript 3) or the clip event of the transition (classic).
    if ((node->kind == SCharacter::kSprite || node->kind == SCharacter::kLoadedMovie) && !isButtonNode(node)) {
        if (!own)
            return;
        ScriptPlayer* movie = own->m_movie;
        if (movie && movie->m_isAS3) {
            if (node->actsAsButton()) {
                const int32_t frame = own->findFrameLabel(t.frameLabel, 0, false);
                if (frame >= 0)
                    own->gotoFrameAndStop(frame);
            }
        } else {
            own->dispatchClipEvent(t.clipEvent, 0, isMenuTransition(code), false, nullptr);
        }
        return;
    }
    if (!isButtonNode(node))
        return;
    SCharacter* button = node->character;
    ScriptPlayer* movie = button->m_player;
    if (!movie || movie->m_isAS3)
        return;
    ActionList* frameList = player->actionList(DisplayPlayer::kFrameActionList);
    if (!frameList)
        return;
    SObject* parent = node->parent.value();
    ScriptThread* parentTimeline = parent ? static_cast<ScriptThread*>(parent->thread) : nullptr;
    SecurityContext* securityContext = movie->m_scriptObject ? movie->m_scriptObject->securityContext() : nullptr;
    const ButtonData data = buttonData(button);
    // The condition actions that name this transition (DefineButton: the release block).
    if (data.isButton2) {
        if (data.length >= 2) {
            const int32_t offset = readWord(data.bytes);
            int64_t pos = offset;
            // Every record needs its size and condition words inside the data.
            while (offset && pos + 4 <= data.length) {
                const uint16_t size = readWord(data.bytes + pos);
                const uint16_t condition = readWord(data.bytes + pos + 2);
                const int64_t block = pos + 4;
                if (condition & (1u << code))
                    frameList->queueAction(player, data.bytes + block, 0, parentTimeline, -1, securityContext,
                                           nullptr, static_cast<int32_t>(data.length - block));
                if (!size)
                    break;
                pos += size;
            }
        }
    } else if (code == kOverDownToOverUp) {
        // The records end at a zero flag byte; the actions follow it.
        const int32_t block = forEachButtonRecord(player, button, [](ButtonRecordView&) { return true; });
        if (block < data.length)
            frameList->queueAction(player, data.bytes + block, 0, parentTimeline, -1, securityContext, nullptr,
                                   data.length - block);
    }
    // The button's own handler of the clip event (SWF 6 and later).
    if (movie->getVersion() >= 6 && own && own->m_scriptObject.value() &&
        (own->m_scriptObject.value()->getEventMask() & t.clipEvent)) {
        int32_t bit = 0;
        while (!((t.clipEvent >> bit) & 1))
            ++bit;
        frameList->queueAction(player, nullptr, 0, own, bit, securityContext, nullptr, 0x7FFFFFFF);
    }
    // The transition's sound.
    if (t.soundSlot < 0 || !button->u.button.soundData)
        return;
    SwfPlayerServices* services = player->services();
    if (!services || !services->hasSoundMixer())
        return;
    SParser reader;
    reader.attachData(const_cast<uint8_t*>(button->u.button.soundData), 0, button->u.button.soundLength);
    for (int32_t slot = 0; slot <= t.soundSlot; ++slot) {
        if (reader.bytesLeftInTag() < 2)
            return;
        const uint16_t id = reader.getWord();
        if (slot < t.soundSlot) {
            if (id)
                movie->readSoundInfo(reader, nullptr);
            continue;
        }
        SCharacter* sound = id ? CharacterDictionary::find(movie, id) : nullptr;
        if (!sound || sound->m_type != SCharacter::kSound)
            return;
        CSoundChannel* channel = services->createSoundChannel(securityContext);
        if (!channel)
            return;
        services->setChannelSound(channel, &sound->u.sound, movie);
        movie->readSoundInfo(reader, channel);
        services->addChannelToMixer(channel, movie->getVersion());
    }
}
