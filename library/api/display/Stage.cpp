// The compiled members of Stage: the display-object properties a stage
// refuses (IllegalOperationError 2071), the container and dispatcher members
// that run the owner check first, the ones that run none, and the argument
// checks of assignFocus, setOrientation and setAspectRatio in front of their
// natives.
#include "library/api/events/EventPattern.h"

#include "api/display/StageObject.h"
#include "vm/values/errors/ErrorClass.h"
#include "vm/values/strings/String.h"
#include "vm/values/vectors/VectorClass.h"

#include <initializer_list>

namespace tolvane::aot::api {

namespace {

// Sits between script calls on a stage and the native StageObject, and decides how far each call
// gets. Every member opens a CompiledFrame and tests the receiver; after that a refused property
// throws without looking at its value, a guarded member runs the owner check and then the native,
// and the rest go on with a check of another kind or none. The text arguments of assignFocus,
// setOrientation and setAspectRatio are matched against fixed name lists before the native sees
// them. The two refusal helpers never return, so nothing after them runs.
constexpr int32_t kStageRefusedMember = 2071;

// IllegalOperationError 2071 for a member the stage does not implement.
[[noreturn]] void refuseStageMember(MethodEnv* env)
{
    // The error class belongs to the API block and is looked up by its class index at the moment
    // of the throw, whereas ArgumentError below comes ready from the toplevel.
    PlayerToplevel* top = PlayerToplevel::of(env->toplevel());
    ErrorClass::throwError(top->resolveClassById(int32_t(IllegalOperationError::kClassIndex)), kStageRefusedMember);
}

// Used only when the stage has no class object to read the id from.
constexpr int32_t kStageInvalidParam = 2004;

// ArgumentError with the id the class keeps as its invalid-parameter error.
[[noreturn]] void refuseStageArgument(::tolvane::StageObject* self, MethodEnv* env)
{
    ::tolvane::StageClass* cls = self->stageClass();
    // The id is read from the class's slot at each throw, so the slot's current value decides
    // which error number the script sees; a null class falls back to the constant above.
    ErrorClass::throwError(env->toplevel()->argumentErrorClass(),
                           cls ? int32_t(cls->slots.kInvalidParamError) : kStageInvalidParam);
}

// Whether the text is one of the names (null is none of them).
bool stageTextIsOneOf(String* text, std::initializer_list<const char*> names)
{
    // Null has to be sorted out before the loop, which calls a method on the text. Returning false
    // makes a null argument end in the same ArgumentError as an unknown name.
    if (!text)
        return false;
    // Tries the names in order and stops at the first match: with top, bottom, none, the text
    // "none" matches on the third comparison, while "left" fails all three and falls through to
    // false.
    for (const char* name : names) {
        if (text->equalsLatin1(name))
            return true;
    }
    // An empty name list would also end here, since the loop body would never run.
    return false;
}

}  // namespace

// Chains to the container's constructor with the env looked up for that constructor, not the one
// passed in here, and adds no state of the stage's own.
Atom Stage::iinit(::tolvane::StageObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    DisplayObjectContainer::iinit(self, apiDirectEnv(DisplayObjectContainer::kIinit));
    return kUndefinedAtom;
}

// ---- Refused members

void Stage::set_name(::tolvane::StageObject* self, ::tolvane::String* value, MethodEnv* env)
{
    // The frame and the receiver test come before the refusal here and in the setters that follow,
    // so a bad receiver is reported as such and not as an unimplemented member.
    CompiledFrame frame(env);
    requireReceiver(self, env);
    (void)value;
    // Nothing is stored before the throw, so the stage is unchanged when a script catches the
    // error and goes on.
    refuseStageMember(env);
}

// A null mask is refused like any other: the argument is never looked at, so clearing the property
// fails just as setting it does.
void Stage::set_mask(::tolvane::StageObject* self, ::tolvane::DisplayObject* value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    (void)value;
    refuseStageMember(env);
}

// Assigning the value the property already has still throws, because there is no comparison with
// the current state.
void Stage::set_visible(::tolvane::StageObject* self, bool value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    (void)value;
    refuseStageMember(env);
}

// No number gets through, be it 0, NaN or the present position.
void Stage::set_x(::tolvane::StageObject* self, double value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    (void)value;
    refuseStageMember(env);
}

void Stage::set_y(::tolvane::StageObject* self, double value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    (void)value;
    refuseStageMember(env);
}

void Stage::set_scaleX(::tolvane::StageObject* self, double value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    (void)value;
    refuseStageMember(env);
}

void Stage::set_scaleY(::tolvane::StageObject* self, double value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    (void)value;
    refuseStageMember(env);
}

void Stage::set_rotation(::tolvane::StageObject* self, double value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    (void)value;
    refuseStageMember(env);
}

void Stage::set_alpha(::tolvane::StageObject* self, double value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    (void)value;
    refuseStageMember(env);
}

void Stage::set_cacheAsBitmap(::tolvane::StageObject* self, bool value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    (void)value;
    refuseStageMember(env);
}

// The untyped value is not converted, so no conversion error can come ahead of the refusal.
void Stage::set_opaqueBackground(::tolvane::StageObject* self, Atom value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    (void)value;
    refuseStageMember(env);
}

void Stage::set_scrollRect(::tolvane::StageObject* self, ::tolvane::RectangleObject* value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    (void)value;
    refuseStageMember(env);
}

void Stage::set_filters(::tolvane::StageObject* self, ::tolvane::ArrayObject* value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    (void)value;
    refuseStageMember(env);
}

void Stage::set_blendMode(::tolvane::StageObject* self, ::tolvane::String* value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    (void)value;
    refuseStageMember(env);
}

void Stage::set_transform(::tolvane::StageObject* self, ::tolvane::TransformObject* value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    (void)value;
    refuseStageMember(env);
}

void Stage::set_accessibilityProperties(::tolvane::StageObject* self, ScriptObject* value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    (void)value;
    refuseStageMember(env);
}

void Stage::set_scale9Grid(::tolvane::StageObject* self, ::tolvane::RectangleObject* value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    (void)value;
    refuseStageMember(env);
}

// Differs from set_tabChildren, which the stage accepts after the owner check.
void Stage::set_tabEnabled(::tolvane::StageObject* self, bool value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    (void)value;
    refuseStageMember(env);
}

void Stage::set_tabIndex(::tolvane::StageObject* self, int32_t value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    (void)value;
    refuseStageMember(env);
}

void Stage::set_focusRect(::tolvane::StageObject* self, Atom value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    (void)value;
    refuseStageMember(env);
}

// Only the stage's own flag is refused; set_mouseChildren further down does take a value, after
// the owner check.
void Stage::set_mouseEnabled(::tolvane::StageObject* self, bool value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    (void)value;
    refuseStageMember(env);
}

void Stage::set_accessibilityImplementation(::tolvane::StageObject* self, ScriptObject* value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    (void)value;
    refuseStageMember(env);
}

// Only writing is refused: get_width still answers, behind the owner check. The same split holds
// for the height.
void Stage::set_width(::tolvane::StageObject* self, double value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    (void)value;
    refuseStageMember(env);
}

void Stage::set_height(::tolvane::StageObject* self, double value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    (void)value;
    refuseStageMember(env);
}

void Stage::set_contextMenu(::tolvane::StageObject* self, ::tolvane::MenuObject* value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    (void)value;
    refuseStageMember(env);
}

// The 3D properties from here to set_rotationZ are refused in the same way as x, y, scaleX and
// rotation.
void Stage::set_z(::tolvane::StageObject* self, double value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    (void)value;
    refuseStageMember(env);
}

void Stage::set_scaleZ(::tolvane::StageObject* self, double value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    (void)value;
    refuseStageMember(env);
}

void Stage::set_rotationX(::tolvane::StageObject* self, double value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    (void)value;
    refuseStageMember(env);
}

void Stage::set_rotationY(::tolvane::StageObject* self, double value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    (void)value;
    refuseStageMember(env);
}

void Stage::set_rotationZ(::tolvane::StageObject* self, double value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    (void)value;
    refuseStageMember(env);
}

::tolvane::TextSnapshotObject* Stage::get_textSnapshot(::tolvane::StageObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The one getter among the refused members. It needs no return statement because the helper is
    // marked noreturn; without that mark, control could run off the end of a function that must
    // return a value.
    refuseStageMember(env);
}

// ---- Behind the owner check

::tolvane::DisplayObject* Stage::addChild(::tolvane::StageObject* self, ::tolvane::DisplayObject* child, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The check hands back nothing that is tested here, so it can stop the call only by throwing.
    // It must stay ahead of the native call, or the child would already be added when the refusal
    // comes.
    self->requireOwnerPermissions();
    // The qualified name calls ContainerObject's version directly, with no virtual dispatch, so an
    // override further down the hierarchy is not entered.
    return self->ContainerObject::addChild(child);
}

::tolvane::DisplayObject* Stage::addChildAt(::tolvane::StageObject* self, ::tolvane::DisplayObject* child, int32_t index,
                                           MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Runs before the index is looked at, so a caller who is refused learns nothing about whether
    // the index was in range.
    self->requireOwnerPermissions();
    return self->ContainerObject::addChildAt(child, index);
}

void Stage::setChildIndex(::tolvane::StageObject* self, ::tolvane::DisplayObject* child, int32_t index, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Reordering is guarded like adding; the child and index are left for the container to judge
    // afterwards.
    self->requireOwnerPermissions();
    self->ContainerObject::setChildIndex(child, index);
}

void Stage::addEventListener(::tolvane::StageObject* self, String* type, ::tolvane::FunctionObject* listener,
                             bool useCapture, int32_t priority, bool useWeakReference, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Comes before the registration, so a refused call leaves no listener behind.
    self->requireOwnerPermissions();
    self->addEventListener(type, reinterpret_cast<ScriptObject*>(listener), useCapture, priority, useWeakReference);
}

bool Stage::dispatchEvent(::tolvane::StageObject* self, ::tolvane::EventObject* event, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    self->requireOwnerPermissions();
    // Goes through the compiled EventDispatcher method with that method's own env, unlike the
    // listener members around it, which call the native object directly.
    return EventDispatcher::dispatchEvent(self, event, apiDirectEnv(EventDispatcher::method::dispatchEvent));
}

bool Stage::hasEventListener(::tolvane::StageObject* self, String* type, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Even this plain query is guarded, so asking about listeners can be refused just as adding
    // one can.
    self->requireOwnerPermissions();
    return self->hasEventListener(type);
}

bool Stage::willTrigger(::tolvane::StageObject* self, String* type, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    self->requireOwnerPermissions();
    return self->willTrigger(type);
}

double Stage::get_width(::tolvane::StageObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Reading the size is guarded although it changes nothing; the native getter runs only once
    // the check has returned.
    self->requireOwnerPermissions();
    return self->get_width();
}

double Stage::get_height(::tolvane::StageObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    self->requireOwnerPermissions();
    return self->get_height();
}

bool Stage::get_mouseChildren(::tolvane::StageObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Getter and setter both carry the check, so a caller who may not set the flag cannot read it
    // either.
    self->requireOwnerPermissions();
    return self->get_mouseChildren();
}

void Stage::set_mouseChildren(::tolvane::StageObject* self, bool value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    self->requireOwnerPermissions();
    self->set_mouseChildren(value);
}

int32_t Stage::get_numChildren(::tolvane::StageObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The count is guarded while getChildAt and getChildIndex are not, so a caller may be refused
    // here and still reach children by index.
    self->requireOwnerPermissions();
    return self->get_numChildren();
}

bool Stage::get_tabChildren(::tolvane::StageObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    self->requireOwnerPermissions();
    return self->get_tabChildren();
}

void Stage::set_tabChildren(::tolvane::StageObject* self, bool value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    self->requireOwnerPermissions();
    self->set_tabChildren(value);
}

// ---- Without a check of the stage's own

::tolvane::DisplayObject* Stage::getChildAt(::tolvane::StageObject* self, int32_t index, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Passes the index on unchanged; handling one out of range is left to the container.
    return self->ContainerObject::getChildAt(index);
}

int32_t Stage::getChildIndex(::tolvane::StageObject* self, ::tolvane::DisplayObject* child, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return self->ContainerObject::getChildIndex(child);
}

::tolvane::DisplayObject* Stage::removeChild(::tolvane::StageObject* self, ::tolvane::DisplayObject* child, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Removing by reference has no stage check, but removing by index does; see removeChildAt.
    return self->ContainerObject::removeChild(child);
}

void Stage::swapChildren(::tolvane::StageObject* self, ::tolvane::DisplayObject* child1, ::tolvane::DisplayObject* child2,
                         MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Swapping by reference goes straight to the container, while swapChildrenAt asks for
    // permission first.
    self->ContainerObject::swapChildren(child1, child2);
}

// ---- Own logic

// A child without a script object is left in place.
::tolvane::DisplayObject* Stage::removeChildAt(::tolvane::StageObject* self, int32_t index, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Unlike the owner check, this one answers with a bool: false ends the call quietly with null
    // and the child list untouched, so a null result here means that nothing was removed.
    if (!self->requirePermissionForRemoveChildAt(index))
        return nullptr;
    return self->ContainerObject::removeChildAt(index);
}

void Stage::swapChildrenAt(::tolvane::StageObject* self, int32_t index1, int32_t index2, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Both indices go to the check before anything moves. No result is tested, so only a throw
    // from it prevents the swap.
    self->requirePermissionForSwapChildrenAt(index1, index2);
    self->ContainerObject::swapChildrenAt(index1, index2);
}

void Stage::set_displayState(::tolvane::StageObject* self, String* value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // No list of names is checked here, in contrast to setOrientation; the text reaches the native
    // as given, null included.
    self->set_displayState(value);
}

void Stage::assignFocus(::tolvane::StageObject* self, ::tolvane::InteractiveObject* objectToFocus, String* direction,
                        MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Only the direction is checked. The object to focus goes to the native as it came, even when
    // it is null.
    if (!stageTextIsOneOf(direction, {"top", "bottom", "none"}))
        refuseStageArgument(self, env);
    self->_assignFocus(objectToFocus, direction);
}

::tolvane::WindowObject* Stage::get_nativeWindow(::tolvane::StageObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The public name differs from the native's, which has a double underscore after get.
    return self->get__nativeWindow();
}

void Stage::setOrientation(::tolvane::StageObject* self, String* newOrientation, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The match must come before the native setter, so a rejected text never reaches it:
    // "upsideDown" is passed on, while "portrait", a name setAspectRatio takes, is refused here.
    if (!stageTextIsOneOf(newOrientation, {"default", "rotatedLeft", "rotatedRight", "upsideDown"}))
        refuseStageArgument(self, env);
    self->set__orientation(newOrientation);
}

void Stage::setAspectRatio(::tolvane::StageObject* self, String* newAspectRatio, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Null fails the match as well, so the native setter below receives only one of these two
    // texts.
    if (!stageTextIsOneOf(newAspectRatio, {"portrait", "landscape"}))
        refuseStageArgument(self, env);
    self->set__aspectRatio(newAspectRatio);
}

void Stage::set_autoOrients(::tolvane::StageObject* self, bool value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    self->setAutoOrients(value);
}

bool Stage::get_isTVSimulation(::tolvane::StageObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // A constant: no state of the stage is consulted, and the receiver test is all that can fail.
    return false;
}

// A new empty vector of fixed length on every call.
ScriptObject* Stage::__stageVideos(::tolvane::StageObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    Toplevel* top = env->toplevel();
    // The element class gives the vector its type even though it holds no elements.
    ClassClosure* element = PlayerToplevel::of(top)->resolveClassById(int32_t(StageVideo::kClassIndex));
    ObjectVectorObject* videos = VectorClass::of(top)->newVector(element, 0);
    // Fixing comes after creation at length 0, so script cannot grow the result; as each call
    // makes its own vector, callers share nothing through it.
    videos->set_fixed(true);
    return videos;
}

ScriptObject* Stage::_supportedOrientations_stubImpl(::tolvane::StageObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    Toplevel* top = env->toplevel();
    return VectorClass::of(top)->newVector(top->stringClass, 0);
}

}  // namespace tolvane::aot::api
