#include "tests/support/classic/TestClassicPlayer.h"

#include "player/classic/model/ScriptObjectInfo.h"
#include "player/foundation/text/CStringCopy.h"
#include "player/foundation/text/StringRep16.h"
#include "vm/gc/RCObject.h"
#include "vm/gc/SystemAlloc.h"

#include <cstring>

TestClassicPlayer::TestClassicPlayer(Krgc::GC* gc) : ClassicPlayer(gc), m_keptRoot(gc, nullptr, 0) {}

TestClassicPlayer::~TestClassicPlayer() {
    m_keptRoot.setRange(nullptr, 0);
    for (ScriptObject* obj : m_keptObjects) {
        obj->decrementRef();
    }
}

void TestClassicPlayer::keepPointer(void* pointer) {
    m_kept.push_back(pointer);
    m_keptRoot.setRange(m_kept.data(), m_kept.size() * sizeof(void*));
}

ScriptObject* TestClassicPlayer::keep(ScriptObject* obj) {
    obj->incrementRef();
    m_keptObjects.push_back(obj);
    keepPointer(obj);
    return obj;
}

ScriptObject* TestClassicPlayer::newFunction(NativeBody body) {
    m_bodies.push_back(std::make_unique<NativeBody>(std::move(body)));
    ScriptObject* function = keep(newScriptObject(0));
    function->setNativeFunction(runNative);
    function->setNativeData(reinterpret_cast<uintptr_t>(m_bodies.back().get()));
    return function;
}

void TestClassicPlayer::runNative(NativeCallRecord* call) {
    (*reinterpret_cast<NativeBody*>(call->nativeData))(*call);
}

TestTimeline* TestClassicPlayer::newTimeline(const std::string& path, int movieVersion) {
    auto* timeline = new (gc()) TestTimeline();
    timeline->path = path;
    timeline->movieVersion = movieVersion;
    keepPointer(timeline);
    auto* obj = new (gc()) TestTimelineObject(this, timeline);
    obj->setSecurityContext(current);
    timeline->scriptObject = obj;
    return timeline;
}

ScriptAtom TestClassicPlayer::number(double x) {
    ScriptAtom a;
    a.setDouble(x, this);
    return a;
}

ScriptAtom TestClassicPlayer::string(const char* text) {
    ScriptAtom a;
    a.setCString(this, text, rootVersion);
    return a;
}

std::string TestClassicPlayer::text(ScriptAtom value) {
    char* text = atomToNewCString(value);
    std::string result = text ? text : "<null>";
    Krgc::systemFree(text);
    return result;
}

int TestClassicPlayer::securityContextVersion(SecurityContext* context) const {
    return FakeSecurityContext::of(context)->version;
}

bool TestClassicPlayer::isSameSecurityDomain(SecurityContext* a, SecurityContext* b) const {
    return FakeSecurityContext::of(a)->domain == FakeSecurityContext::of(b)->domain;
}

bool TestClassicPlayer::canAccessObject(ScriptObject* obj, int mode) {
    accessRequests.push_back({obj, mode});
    return !accessPolicy || accessPolicy(obj, mode);
}

void TestClassicPlayer::runInSecurityContextScope(SecurityContext* context, void (*body)(void*), void* arg) {
    scopesEntered.push_back(context);
    m_scopes.push_back(context);
    struct Leave {
        std::vector<SecurityContext*>& scopes;
        ~Leave() { scopes.pop_back(); }
    } leave{m_scopes};
    body(arg);
}

ScriptObject* TestClassicPlayer::resolveFunction(ScriptObject* thisObject, ScriptAtom methodName,
                                                 ScriptObject* function) {
    if (function || !thisObject || methodName.pointerValue() == emptyName().pointerValue()) {
        return function;
    }
    ScriptObject* holder = thisObject;
    for (int walked = 0; holder && walked < ScriptObject::kMaxPrototypeWalk; ++walked) {
        if (ScriptVariable* record = holder->findVariable(methodName)) {
            return atomToObject(record->m_value.atom());
        }
        holder = holder->getProto();
    }
    return nullptr;
}

bool TestClassicPlayer::callFunction(ScriptObject* thisObject, ScriptAtom methodName, ScriptObject* function,
                                     int argc, bool construct) {
    ++calls;
    // The arguments stay on the argument stack, where the collector sees
    // them, until the call returns.
    std::vector<ScriptAtom> arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.push_back(argumentStack().peek(i));
    }
    ScriptObject* callee = resolveFunction(thisObject, methodName, function);
    NativeCallRecord call{};
    call.player = this;
    call.argumentCount = argc;
    call.arguments = arguments.data();
    call.constructing = construct ? 1 : 0;
    call.result = ScriptAtom::undefined();
    call.thisValue = thisObject ? objectAtom(thisObject) : ScriptAtom::undefined();
    if (callee && callee->info()->nativeFunction) {
        call.nativeData = callee->info()->nativeData;
        callee->info()->nativeFunction(&call);
    }
    for (int i = 0; i < argc; ++i) {
        popResult();
    }
    pushArgument(call.result);
    return queuedActions;
}

void TestClassicPlayer::callFunctionAndRunActions(ScriptObject* thisObject, ScriptAtom methodName,
                                                  ScriptObject* function, int argc, bool construct) {
    if (callFunction(thisObject, methodName, function, argc, construct)) {
        doActions(1);
    }
}

bool TestClassicPlayer::callMethodByName(ScriptObject* object, const char* name, int argc) {
    return callFunction(object, internName(name), nullptr, argc, false);
}

ScriptObject* TestClassicPlayer::timelineScriptObject(ScriptThread* timeline) {
    return TestTimeline::of(timeline)->scriptObject;
}

char* TestClassicPlayer::buildTargetPath(ScriptThread* timeline, char) {
    return copyCString(TestTimeline::of(timeline)->path.c_str());
}

char* TestClassicPlayer::buildVariablePath(ScriptThread* timeline, ScriptAtom name) {
    char* text = name.toNewCString();
    const std::string path = TestTimeline::of(timeline)->path + "." + text;
    Krgc::systemFree(text);
    return copyCString(path.c_str());
}

bool TestClassicPlayer::markBoundTextFieldChanged(const char* name) {
    fieldProbes.emplace_back(name);
    return boundFields.count(name) != 0;
}

ScriptObject* TestClassicPlayer::getGlobalObject(bool create) {
    if (!m_global && create) {
        m_global = keep(newScriptObject(0));
    }
    return m_global;
}

void TestClassicPlayer::setObjectClassByCString(ScriptObject*, const char* className, bool) {
    classAssignments.emplace_back(className);
}

void ClassicPlayerTestAccess::forgetCachedIndex(ClassicPlayer& player, ScriptAtom name) {
    player.m_internIntegers.erase(name.stringValue());
}
