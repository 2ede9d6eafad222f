// The classic globals of a security domain, the native classes built with
// them, instances of global classes, and the class of a new display object.
#include "player/classic/model/ClassicPlayer.h"

#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptObjectInfo.h"
#include "player/classic/model/ScriptObjectStrongHandle.h"
#include "player/foundation/numeric/SaturatingConversion.h"
#include "vm/gc/RCPtr.h"

#include <limits>

using Krgc::RCPtr;

namespace {

// Dispatch tables and entries the globals are made of.
constexpr int32_t kObjectTable = 101;
// Used for both the Object and the Function class: createGlobalObjects makes two separate function
// objects from this one entry.
constexpr int32_t kObjectConstructorIndex = 9;
constexpr int32_t kDateTable = 103;
// Passed to newNativeFunction in the place of the entry index, despite its name.
constexpr int32_t kDateConstructorData = 256;
constexpr int32_t kCapabilitiesTable = 11;
constexpr int32_t kCapabilitiesQueryIndex = 0;
constexpr int32_t kNetConnectionTable = 2100;
// The accessor numbers of "privateBytes".
constexpr uint32_t kPrivateBytesGetter = 0;
constexpr uint32_t kPrivateBytesSetter = 1;

// For properties that must stay in place, such as the constructor and prototype links and the
// capability values. The temporary "Query" method must not carry it, since it is deleted again.
constexpr uint16_t kHiddenPermanent = ScriptVariable::kHidden | ScriptVariable::kNotDeletable;

// The NetConnection methods, native indexes 0 to 10 in this order.
constexpr const char* kNetConnectionMethods[] = {
    "connect",  "close",  "call",      "addHeader", "connectedProxyType", "usingTLS",
    "protocol", "nearID", "farID",     "nearNonce", "farNonce",
};

// "ASnative" (table, index) and "ASconstructor" (table, index): the native
// function of a dispatch-table entry; exactly two arguments. The called
// definer's own method index tells them apart: 1 ("ASconstructor") makes the
// function with its prototype object, 0 ("ASnative") without.
constexpr uintptr_t kAsConstructorIndex = 1;

// Shared by both definers. With any other number of arguments it returns before touching the
// result.
void asnativeNative(NativeCallInfo* call) {
    if (call->argc != 2) {
        return;
    }
    ClassicPlayer* player = call->player;
    const uint32_t table = saturatingTruncateToUint32(player->atomToNumber(call->argv[0], false));
    const uint32_t index = saturatingTruncateToUint32(player->atomToNumber(call->argv[1], false));
    // The counted local holds the new function until its atom has been handed to the result.
    RCScriptAtom function;
    player->newNativeFunction(table, index, call->methodIndex == kAsConstructorIndex, &function);
    call->result = function.atom();
}

// Keeps the building-globals byte set for a scope.
class BuildingGlobals {
public:
    explicit BuildingGlobals(ClassicPlayer* player) : m_player(player) { m_player->setBuildingGlobals(true); }
    // Writes false rather than the earlier value, so two of these scopes must not be nested: the
    // inner one would clear the flag while the outer one is still building.
    ~BuildingGlobals() { m_player->setBuildingGlobals(false); }
    BuildingGlobals(const BuildingGlobals&) = delete;
    BuildingGlobals& operator=(const BuildingGlobals&) = delete;

private:
    ClassicPlayer* m_player;
};

}  // namespace

// Returns the global object of the current security context's domain, or null when there is no
// context. With create set, a missing object is built on the spot, so a plain lookup can run the
// whole set-up.
ScriptObject* ClassicPlayer::getGlobalObject(bool create) {
    SecurityContext* context = currentSecurityContext();
    if (!context) {
        return nullptr;
    }
    ScriptObject* global = domainGlobalObject(context);
    // While the globals are built the domain already has its object; a slot
    // that stays empty is not built a second time from inside the set-up.
    if (!global && create && !buildingGlobals()) {
        createGlobalObjects();
        // The slot is read again because createGlobalObjects returns nothing and may give up
        // before it has stored an object.
        global = domainGlobalObject(context);
    }
    return global;
}

// Builds a domain's global object in a fixed order: the empty object is put into the domain first,
// then come the definers, Object and Function, and the other classes, and last the passes over the
// finished records. The later steps look classes up by name through the domain, so they depend on
// what the earlier ones stored.
void ClassicPlayer::createGlobalObjects() {
    // Declared before the first return, so the flag is cleared on every way out, including the one
    // without a context.
    const BuildingGlobals building(this);
    ScriptThread* holder = createGlobalsHolder();
    SecurityContext* context = createHolderSecurityContext(holder);
    if (!context) {
        deleteGlobalsHolder(holder);
        return;
    }
    inSecurityContextScope(context, [&] {
        // Keeps the object alive to the end of the set-up, whatever happens to the variables that
        // refer to it.
        const RCPtr<ScriptObject*> held(newScriptObject(0));
        ScriptObject* global = held;
        // Must come before any class is applied. findClassOf reaches the global through
        // getGlobalObject, which does not build one while the flag is set, so with an empty slot
        // each class lookup would fail silently.
        setDomainGlobalObject(context, global);
        // A reference of the object to itself, present only during the set-up and deleted before
        // the records are hidden and named.
        global->setVariable(constantName(kNameGlobal), ScriptAtom::object(global), 0);
        constexpr std::pair<const char*, uintptr_t> kDefiners[] = {{"ASnative", 0},
                                                              {"ASconstructor", kAsConstructorIndex}};
        for (const auto& [name, methodIndex] : kDefiners) {
            RCScriptAtom definer;
            definer.setNewObject(this);
            if (ScriptObject* function = definer.atom().toScriptObject()) {
                function->setNativeFunction(asnativeNative);
                // This number comes back as the call's methodIndex, by which asnativeNative tells
                // the two definers apart.
                function->setNativeData(methodIndex);
            }
            global->setVariableByCString(name, definer.atom(), 0);
        }

        RCScriptAtom objectClass;
        RCScriptAtom functionClass;
        newNativeFunction(kObjectTable, kObjectConstructorIndex, true, &objectClass);
        newNativeFunction(kObjectTable, kObjectConstructorIndex, true, &functionClass);
        global->setVariable(constantName(kNameObjectClass), objectClass.atom(), 0);
        global->setVariable(constantName(kNameFunctionClass), functionClass.atom(), ScriptVariable::kVersion6);
        // Runs after both classes are stored because it finds "Function" by name on the global.
        // The Function class thereby becomes an instance of itself.
        for (const RCScriptAtom* made : {&objectClass, &functionClass}) {
            if (ScriptObject* function = made->atom().toScriptObject()) {
                setObjectClass(function, constantName(kNameFunctionClass), true);
            }
        }

        buildCapabilitiesQuery();
        global->setNumberByCString("NaN", std::numeric_limits<double>::quiet_NaN());
        global->setNumberByCString("Infinity", std::numeric_limits<double>::infinity());

        // Needs Object and Function in place: newNativeClass looks both up by name and would leave
        // its objects without a class if they were absent.
        createGlobalClasses(holder, global);

        global->deleteVariable(constantName(kNameGlobal));
        ScriptVariable* records = global->records();
        // Only the global's own records are changed here. Properties further down, such as those
        // of System.capabilities, keep the flags they were created with.
        for (uint32_t i = 0; i < global->recordCount(); ++i) {
            if (records[i].isLive()) {
                records[i].setFlags(gc(), ScriptVariable::kHidden);
            }
        }
        deleteGlobalsHolder(holder);
        global->setRegistrationWord(kGlobalRegistration);
        // The record array is fetched afresh, so that this pass does not rely on an address taken
        // before the holder was deleted.
        records = global->records();
        for (uint32_t i = 0; i < global->recordCount(); ++i) {
            const ScriptAtom value = records[i].m_value.atom();
            if (records[i].isLive() && value.typeCode() == ScriptAtom::kTypeObject) {
                // Each object takes the name of the variable that holds it, so the Date function
                // is named "Date". The self reference is already gone, so the global object does
                // not get a name from it.
                value.objectValue()->setNameAtom(records[i].getName());
            }
        }

        // System is looked up by name because createGlobalClasses does not hand it back. If it is
        // absent or no longer an object, the accessor is left out.
        ScriptVariable* system = global->findVariableByCString("System");
        if (system && system->m_value.atom().typeCode() == ScriptAtom::kTypeObject) {
            system->m_value.atom().objectValue()->addPropertyByCString("privateBytes", privateBytesAccessor(),
                                                                        kPrivateBytesGetter, kPrivateBytesSetter, 0);
        }
    });
}

// Adds Date, System with its capabilities, NetConnection and SharedObject to the global. Each new
// object sits in a counted local until a variable refers to it. The holder argument is not used.
void ClassicPlayer::createGlobalClasses(ScriptThread* /*holder*/, ScriptObject* global) {
    // The Date class is the constructor entry of the Date natives.
    RCScriptAtom date;
    newNativeFunction(kDateTable, kDateConstructorData, true, &date);
    global->setVariableByCString("Date", date.atom(), 0);

    const RCPtr<ScriptObject*> system(newScriptObject(0));
    // Stored while still empty; the properties added below reach the same object.
    global->setVariableByCString("System", ScriptAtom::object(system), 0);
    const RCPtr<ScriptObject*> capabilities(newScriptObject(0));
    system->setVariableByCString("capabilities", ScriptAtom::object(capabilities), 0);
    for (const char* name : {"hasAudio", "hasMP3", "hasAudioEncoder", "hasVideoEncoder", "hasAccessibility"}) {
        capabilities->setVariableByCString(name, ScriptAtom::boolean(true), kHiddenPermanent);
    }
    capabilities->setVariableByCString("hasTLS", ScriptAtom::boolean(false), kHiddenPermanent);
    // Fixed starting values, set before the query native runs.
    constexpr std::pair<const char*, int32_t> kScreen[] = {
        {"screenResolutionX", 800}, {"screenResolutionY", 600}, {"screenDPI", 72}};
    for (const auto& [name, value] : kScreen) {
        capabilities->setVariableByCString(name, ScriptAtom::integer(value), kHiddenPermanent);
    }
    ScriptAtom color;
    color.setCString(this, "color", currentVersion());
    capabilities->setVariableByCString("screenColor", color, kHiddenPermanent);
    capabilities->setVariableByCString("pixelAspectRatio", ScriptAtom::integer(1), kHiddenPermanent);

    // The query native sets the remaining capabilities, then goes.
    RCScriptAtom query;
    newNativeFunction(kCapabilitiesTable, kCapabilitiesQueryIndex, false, &query);
    // Stored with no flags, unlike its neighbours, so that the delete below can remove it.
    capabilities->setVariableByCString("Query", query.atom(), 0);
    callMethodByName(capabilities, "Query", 0);
    // The call leaves a result on the argument stack, and nobody reads it. Without this pop the
    // stack would grow by one atom for each set of globals built.
    popResult();
    capabilities->deleteVariable(internName("Query"));

    RCScriptAtom netConnection;
    ScriptObject* connectionClass = nullptr;
    ScriptObject* connectionPrototype = nullptr;
    // The prototype pointer is set only when the call returns true, so everything that uses it
    // stays inside this branch.
    if (newNativeClass(&netConnection, netConnectionConstructor(), 0, &connectionClass, &connectionPrototype)) {
        global->setVariableByCString("NetConnection", netConnection.atom(), 0);
        ScriptAtom none;
        none.setCString(this, "none", currentVersion());
        connectionPrototype->setVariableByCString("proxyType", none, kHiddenPermanent);
        int32_t index = 0;
        for (const char* method : kNetConnectionMethods) {
            RCScriptAtom function;
            // The index follows the position in kNetConnectionMethods: "connect" gets 0 and
            // "farNonce" 10. Moving or inserting a name there would bind the names after it to
            // different natives.
            newNativeFunction(kNetConnectionTable, index++, false, &function);
            connectionPrototype->setVariableByCString(method, function.atom(), kHiddenPermanent);
        }
    }

    RCScriptAtom sharedObject;
    ScriptObject* sharedClass = nullptr;
    ScriptObject* sharedPrototype = nullptr;
    // The two pointers are needed only to satisfy the call; no methods are added to this prototype
    // here.
    if (newNativeClass(&sharedObject, sharedObjectConstructor(), 0, &sharedClass, &sharedPrototype)) {
        global->setVariableByCString("SharedObject", sharedObject.atom(), 0);
    }
}

// Makes a native function and a prototype object that refer to each other. On success outClass
// holds a reference to the function, whose prototype variable in turn holds the prototype; the two
// plain pointers are borrowed and last only as long as those references. On failure none of the
// outputs is written.
bool ClassicPlayer::newNativeClass(RCScriptAtom* outClass, ClassicNativeHandler handler, uintptr_t data,
                                   ScriptObject** classObject, ScriptObject** prototype) {
    RCScriptAtom function;
    RCScriptAtom proto;
    function.setNewObject(this);
    proto.setNewObject(this);
    ScriptObject* f = function.atom().toScriptObject();
    ScriptObject* p = proto.atom().toScriptObject();
    if (!f || !p) {
        return false;
    }
    // Goes before the next line on purpose: applying a class also sets the constructor variable,
    // here to Object, and the next line replaces it with the new function. In the other order the
    // prototype would name Object as its constructor.
    setObjectClassByCString(p, "Object", false);
    p->setVariable(constantName(kNameConstructor), function.atom(), kHiddenPermanent);
    f->setVariable(constantName(kNamePrototype), proto.atom(), kHiddenPermanent);
    f->setNativeFunction(handler);
    f->setNativeData(data);
    setObjectClassByCString(f, "Function", true);
    *outClass = function.atom();
    *classObject = f;
    *prototype = p;
    return true;
}

// Looks the class up in the domain of the object rather than that of the caller, and builds that
// domain's globals if necessary. It fails when the name is unknown, its value is not an object or
// the class has no prototype. In the last case classAtom has already been written, so only the
// return value tells whether the pair can be used.
bool ClassicPlayer::findClassOf(ScriptObject* obj, ScriptAtom className, RCScriptAtom* classAtom,
                               RCScriptAtom* proto) {
    // A return inside the lambda leaves only the lambda, so success is carried out through this
    // variable.
    bool found = false;
    inSecurityContextScope(obj->securityContext(), [&] {
        ScriptObject* global = getGlobalObject(true);
        ScriptVariable* classRecord = global ? global->findVariable(className) : nullptr;
        if (!classRecord || classRecord->m_value.atom().typeCode() != ScriptAtom::kTypeObject) {
            return;
        }
        *classAtom = classRecord->m_value.atom().effective();
        ScriptVariable* protoRecord = classAtom->atom().objectValue()->findVariable(constantName(kNamePrototype));
        if (!protoRecord) {
            return;
        }
        *proto = protoRecord->m_value.atom().effective();
        found = true;
    });
    return found;
}

// Gives the object its constructor variable and its prototype link. For functions the link carries
// the kVersion6 flag, for other objects none.
void ClassicPlayer::applyClass(ScriptObject* obj, ScriptAtom classAtom, ScriptAtom proto, bool isFunction) {
    const uint16_t protoFlags = isFunction ? ScriptVariable::kVersion6 : 0;
    inSecurityContextScope(obj->securityContext(), [&] {
        // A new object that takes plain records (one a reader of outside
        // data has just made) gets its two records without the searches.
        if (obj->recordCount() == 0 && obj->takesPlainRecords()) {
            obj->appendClassRecords(classAtom, proto, protoFlags);
            return;
        }
        obj->setVariable(constantName(kNameConstructor), classAtom, kHiddenPermanent);
        // The flags are narrowed to a byte, so a flag added to protoFlags must lie in the low
        // eight bits to survive.
        obj->setProto(proto, static_cast<uint8_t>(protoFlags));
    });
}

// A null object or an unknown class is passed over silently, and the object keeps the class it
// had. Callers get no sign of it.
void ClassicPlayer::setObjectClass(ScriptObject* obj, ScriptAtom className, bool isFunction) {
    if (!obj) {
        return;
    }
    RCScriptAtom classAtom;
    RCScriptAtom proto;
    if (findClassOf(obj, className, &classAtom, &proto)) {
        applyClass(obj, classAtom.atom(), proto.atom(), isFunction);
    }
}

// Expects argc arguments on the argument stack. The new object gets its links from the
// constructor's prototype first, so the constructor body already sees the inherited members when
// it runs.
void ClassicPlayer::constructNewObject(ScriptObject* constructor, int argc) {
    RCScriptAtom instance;
    if (constructor && constructor->isCallable()) {
        instance.setNewObject(this);
    }
    ScriptObject* made = instance.atom().toScriptObject();
    if (!made) {
        // Takes the arguments off and leaves one undefined in their place, so the caller still
        // finds a result to pop: with argc 3, three pops and one push.
        for (int i = 0; i < argc; ++i) {
            popResult();
        }
        pushArgument(ScriptAtom::undefined());
        return;
    }
    // A constructor without a prototype variable is still called; its object merely gets neither
    // link.
    if (ScriptVariable* protoRecord = constructor->findVariable(constantName(kNamePrototype))) {
        RCScriptAtom proto;
        proto = protoRecord->m_value.atom().effective();
        made->setVariable(constantName(kNameConstructor), ScriptAtom::object(constructor), kHiddenPermanent);
        made->setProto(proto.atom(), 0);
    }
    callFunctionAndRunActions(made, emptyName(), constructor, argc, true);
}

void ClassicPlayer::setObjectClassByCString(ScriptObject* obj, const char* className, bool isFunction) {
    setObjectClass(obj, internName(className), isFunction);
}

// Picks the constructor for a new display object from its character type and calls it, or falls
// back to the construct event when there is none. It does nothing for a timeline without a script
// object.
void ClassicPlayer::constructDisplayObjectClass(ScriptThread* timeline) {
    ScriptObject* obj = timeline ? timelineScriptObject(timeline) : nullptr;
    if (!obj) {
        return;
    }
    inSecurityContextScope(obj->securityContext(), [&] {
        const int type = timelineCharacterType(timeline);
        const bool sprite = type == kCharacterSprite || type == kCharacterPlayerClip;
        RCScriptAtom constructor;
        const char* builtIn = type == kCharacterButton     ? "Button"
                              : type == kCharacterEditText ? "TextField"
                              : type == kCharacterVideo    ? "Video"
                                                           : nullptr;
        if (builtIn) {
            SObject* node = timelineNode(timeline);
            // Only a node with a name gets its built-in class. For an unnamed one the global stays
            // null and no constructor is found.
            ScriptObject* global = node && nodeName(node).kind() == ScriptAtom::kName ? getGlobalObject(true) : nullptr;
            ScriptVariable* record = global ? global->findVariableByCString(builtIn) : nullptr;
            if (record && record->m_value.atom().typeCode() == ScriptAtom::kTypeObject) {
                constructor = record->m_value.atom().effective();
            }
        } else if (sprite) {
            if (ScriptObject* registered = registeredClassFor(timeline)) {
                constructor = ScriptAtom::object(registered);
            } else {
                // Applies the class without choosing a constructor, so a sprite with no registered
                // class goes on to the construct event below.
                setObjectClassByCString(obj, "MovieClip", false);
            }
        }
        if (constructor.atom().typeCode() != ScriptAtom::kTypeObject) {
            runConstructEvent(timeline);
            ScriptObject::flushPendingProperties(timeline);
            return;
        }
        // The constructor may delete the timeline (and its object with it).
        ScriptObjectStrongHandle* liveness = obj->getWeakHandle();
        callFunction(obj, emptyName(), constructor.atom().objectValue(), 0, true);
        // Drops the constructor's result, which is not used, to keep the argument stack level.
        popResult();
        // The order of the tests matters: the timeline may be read only once the handle has shown
        // that the object outlived the constructor. Types other than sprites are finished here.
        if (!sprite || !liveness->referentLives() || timelineHasBehaviors(timeline)) {
            return;
        }
        // Queued only when the lowest bit of the event mask is set and the timeline has a level
        // record.
        if ((obj->currentEventMask() & 1) && timelineHasLevelRecord(timeline)) {
            queueTimelineAction(timeline, kConstructActionPriority);
        }
    });
}
