/*
 * Serves the hooks of the classic model from public fields a test sets, and notes in vectors and
 * counters what the model asked. Calls run for real: the call hooks meet in callWithTimeline,
 * which reads arguments off the argument stack, resolves the callee, runs its native and leaves
 * one result on the stack. Timelines, nodes, contexts and text fields cross the seam as
 * reinterpret_cast pointers, so an opaque pointer must come from the matching fake type. Timelines
 * and nodes live through one collector root over m_kept; script objects passed to keep also hold a
 * count until the player is destroyed.
 */
#include "tests/support/classic/TestClassicPlayer.h"

#include "player/classic/model/EditTextTable.h"
#include "player/classic/model/ScriptObjectInfo.h"
#include "player/classic/natives/ClassicNativeHandler.h"
#include "player/foundation/text/CStringCopy.h"
#include "player/foundation/text/StringRep16.h"
#include "vm/gc/RCObject.h"
#include "vm/gc/SystemAlloc.h"

#include <climits>
#include <cstring>
#include <iterator>
#include <strings.h>

// The root starts with an empty range because m_kept has no storage yet; keepPointer gives it one
// with the first item.
TestClassicPlayer::TestClassicPlayer(Krgc::GC* gc) : ClassicPlayer(gc), m_keptRoot(gc, nullptr, 0) {}

TestClassicPlayer::~TestClassicPlayer() {
    // The root lets go of m_kept before any count is given back, so it never covers an object this
    // loop has already released.
    m_keptRoot.setRange(nullptr, 0);
    // Each entry stands for one incrementRef made in keep, so an object kept twice is listed twice
    // and gives back two counts.
    for (ScriptObject* obj : m_keptObjects) {
        obj->decrementRef();
    }
}

// Takes a root only, no reference count; that is the whole protection of timelines and nodes.
void TestClassicPlayer::keepPointer(void* pointer) {
    m_kept.push_back(pointer);
    // push_back may move the vector's storage, so the range is set again after every push. It is
    // given in bytes: three pointers of 8 bytes make 24.
    m_keptRoot.setRange(m_kept.data(), m_kept.size() * sizeof(void*));
}

// obj must not be null. The count guards against the reap of zero counts and the root against a
// collection; both last until the destructor.
ScriptObject* TestClassicPlayer::keep(ScriptObject* obj) {
    obj->incrementRef();
    m_keptObjects.push_back(obj);
    keepPointer(obj);
    return obj;
}

ScriptObject* TestClassicPlayer::newFunction(NativeBody body) {
    // The callable gets its own heap block because its address goes into the native data below;
    // stored directly in the vector, it would move when m_bodies grows.
    m_bodies.push_back(std::make_unique<NativeBody>(std::move(body)));
    ScriptObject* function = keep(newScriptObject(0));
    function->setNativeFunction(runNative);
    function->setNativeData(reinterpret_cast<uintptr_t>(m_bodies.back().get()));
    return function;
}

// For these functions methodIndex is no index but the address newFunction stored as native data,
// which callWithTimeline copies into the call. Only an object made by newFunction may carry this
// native.
void TestClassicPlayer::runNative(NativeCallInfo* call) {
    (*reinterpret_cast<NativeBody*>(call->methodIndex))(*call);
}

TestTimeline* TestClassicPlayer::newTimeline(const std::string& path, int movieVersion) {
    auto* timeline = new (gc()) TestTimeline();
    timeline->path = path;
    timeline->movieVersion = movieVersion;
    // The timeline is rooted before the next allocation, so a collection during it would still
    // find the timeline, which only a local points to so far.
    keepPointer(timeline);
    auto* obj = new (gc()) TestTimelineObject(this, timeline);
    // The script object carries the context current at creation, possibly null; a later change of
    // current does not reach it.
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

// The text is copied into a std::string before the buffer is freed. A null conversion reads
// "<null>", which keeps it distinct from an empty string.
std::string TestClassicPlayer::text(ScriptAtom value) {
    char* text = atomToNewCString(value);
    std::string result = text ? text : "<null>";
    Krgc::systemFree(text);
    return result;
}

int TestClassicPlayer::securityContextVersion(SecurityContext* context) const {
    return FakeSecurityContext::of(context)->version;
}

// Both contexts are dereferenced, so callers rule out null first, as canAccessContext does.
bool TestClassicPlayer::isSameSecurityDomain(SecurityContext* a, SecurityContext* b) const {
    return FakeSecurityContext::of(a)->domain == FakeSecurityContext::of(b)->domain;
}

bool TestClassicPlayer::canAccessObject(ScriptObject* obj, int mode) {
    // Recorded before the policy decides, so refused requests are listed too.
    accessRequests.push_back({obj, mode});
    return !accessPolicy || accessPolicy(obj, mode);
}

// Two states change here: m_scopes, which activeScope reads, and current. With current A and a
// null context, activeScope answers null during the body while current stays A.
void TestClassicPlayer::runInSecurityContextScope(SecurityContext* context, void (*body)(void*), void* arg) {
    scopesEntered.push_back(context);
    m_scopes.push_back(context);
    // A scope of a context makes it current; a scope of none changes nothing.
    struct Leave {
        std::vector<SecurityContext*>& scopes;
        SecurityContext*& current;
        SecurityContext* saved;
        // Runs also when the body throws, so nested scopes unwind in order and each restores the
        // context it found.
        ~Leave() {
            scopes.pop_back();
            current = saved;
        }
    } leave{m_scopes, current, current};
    if (context) {
        current = context;
    }
    body(arg);
}

void TestClassicPlayer::runWithActiveSecurityContextCleared(void (*body)(void*), void* arg) {
    // Notes the context about to be cleared, hence before the reset. m_scopes is left alone, so
    // activeScope still answers the enclosing scope.
    clearedActiveScopes.push_back(current);
    struct Restore {
        SecurityContext*& current;
        SecurityContext* saved;
        ~Restore() { current = saved; }
    } restore{current, current};
    current = nullptr;
    body(arg);
}

// A function passed in wins over the name. Without one, the first object on the prototype chain
// that has the name decides, even if its value is not callable; the walk limit ends a chain that
// loops.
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

// The answer tells whether actions are queued, not whether a function was found or ran.
bool TestClassicPlayer::callFunction(ScriptObject* thisObject, ScriptAtom methodName, ScriptObject* function,
                                     int argc, bool construct) {
    return callWithTimeline(nullptr, thisObject, methodName, function, argc, construct);
}

bool TestClassicPlayer::callFunctionFromTimeline(ScriptThread* timeline, ScriptObject* thisObject,
                                                 ScriptAtom methodName, ScriptObject* function, int argc,
                                                 bool construct) {
    return callWithTimeline(timeline, thisObject, methodName, function, argc, construct);
}

bool TestClassicPlayer::checkSandboxPermission(SecurityContext* context, int kind) {
    permissionRequests.push_back({context, kind});
    // kind is only recorded; the answer rests on the context and the two settings.
    return context && allowScriptAccess != 2 && allowNetworking == 0;
}

bool TestClassicPlayer::canAccessContext(SecurityContext* context, SecurityContext* other, int) {
    if (contextAccessPolicy) {
        return contextAccessPolicy(context, other);
    }
    // Equality comes first, so two null contexts pass, while a single null one is refused before
    // isSameSecurityDomain would dereference it.
    return context == other || (context && other && isSameSecurityDomain(context, other));
}

// The pointer belongs to the record's url string and holds only while that string is unchanged.
const char* TestClassicPlayer::securityContextUrl(SecurityContext* context) {
    if (!context || FakeSecurityContext::of(context)->url.empty()) {
        return nullptr;
    }
    return FakeSecurityContext::of(context)->url.c_str();
}

// Keeps the stack balanced whatever happens: argc values go and one result comes, so a call with
// three arguments leaves it two lower. This holds for a missing callee too, which yields
// undefined, or the receiver for a construction.
bool TestClassicPlayer::callWithTimeline(ScriptThread* timeline, ScriptObject* thisObject, ScriptAtom methodName,
                                         ScriptObject* function, int argc, bool construct) {
    ++calls;
    callTimelines.push_back(timeline);
    // The arguments stay on the argument stack, where the collector sees
    // them, until the call returns.
    std::vector<ScriptAtom> arguments;
    for (int i = 0; i < argc; ++i) {
        // peek(0) is the top of the stack and the first argument, so argv runs in call order.
        arguments.push_back(argumentStack().peek(i));
    }
    ScriptObject* callee = resolveFunction(thisObject, methodName, function);
    NativeCallInfo call{};
    call.player = this;
    call.thread = timeline;
    call.argc = argc;
    call.argv = arguments.data();
    call.isConstructor = construct ? 1 : 0;
    call.result = ScriptAtom::undefined();
    call.thisAtom = thisObject ? objectAtom(thisObject) : ScriptAtom::undefined();
    if (callee && callee->info()->nativeFunction) {
        // The native data travels as methodIndex: a callable's address for newFunction objects, a
        // method index for those of newNativeFunction.
        call.methodIndex = callee->info()->nativeData;
        callee->info()->nativeFunction(&call);
    }
    // Popped only after the native returns, since until then the stack is what keeps the arguments
    // visible to the collector.
    for (int i = 0; i < argc; ++i) {
        popResult();
    }
    // A construction answers its receiver, as the core player's call does.
    pushArgument(call.isConstructor ? call.thisAtom : call.result);
    return queuedActions;
}

void TestClassicPlayer::callFunctionAndRunActions(ScriptObject* thisObject, ScriptAtom methodName,
                                                  ScriptObject* function, int argc, bool construct) {
    if (callFunction(thisObject, methodName, function, argc, construct)) {
        doActions(1);
    }
}

bool TestClassicPlayer::callMethodByName(ScriptObject* object, const char* name, int argc) {
    // The null function makes resolveFunction look the name up on object. The result stays on the
    // stack for the caller to pop.
    return callFunction(object, internName(name), nullptr, argc, false);
}

ScriptObject* TestClassicPlayer::timelineScriptObject(ScriptThread* timeline) {
    return TestTimeline::of(timeline)->scriptObject;
}

// The separator plays no part: the path is answered as stored, with dots.
char* TestClassicPlayer::buildTargetPath(ScriptThread* timeline, char) {
    return copyCString(TestTimeline::of(timeline)->path.c_str());
}

char* TestClassicPlayer::buildVariablePath(ScriptThread* timeline, ScriptAtom name) {
    char* text = name.toNewCString();
    // A path "_level0.a" and the name "x" give "_level0.a.x". The name's buffer can go right
    // after, as the string holds its own copy.
    const std::string path = TestTimeline::of(timeline)->path + "." + text;
    Krgc::systemFree(text);
    return copyCString(path.c_str());
}

SObject* TestClassicPlayer::timelineNode(ScriptThread* timeline) {
    return opaqueNode(TestTimeline::of(timeline)->node);
}

ScriptThread* TestClassicPlayer::nodeTimeline(SObject* node) {
    TestTimeline* timeline = TestNode::of(node)->timeline;
    return timeline ? timeline->opaque() : nullptr;
}

// child must not already be in a list, because its old parent's links are not undone.
void TestNode::addChild(TestNode* child) {
    child->parent = this;
    child->nextSibling = nullptr;
    // link points at the pointer to fill, first firstChild and then each nextSibling, so an empty
    // list needs no case of its own.
    TestNode** link = &firstChild;
    while (*link) {
        link = &(*link)->nextSibling;
    }
    *link = child;
}

TestNode* TestClassicPlayer::newNode(int characterType, const char* instanceName) {
    auto* node = new (gc()) TestNode();
    node->characterType = characterType;
    if (instanceName) {
        node->name = internName(instanceName);
    }
    keepPointer(node);
    return node;
}

TestTimeline* TestClassicPlayer::newClip(TestNode* parent, const char* instanceName, int characterType,
                                         int movieVersion) {
    // Under a parent at "_level0.a", the name "b" gives "_level0.a.b". Without a parent timeline
    // the path starts at "_level0", and without a name it gains nothing.
    std::string path = "_level0";
    if (parent && parent->timeline) {
        path = parent->timeline->path;
    }
    if (instanceName) {
        path += std::string(".") + instanceName;
    }
    TestTimeline* timeline = newTimeline(path, movieVersion);
    timeline->characterType = characterType;
    TestNode* node = newNode(characterType, instanceName);
    // Linked both ways, since timelineNode and nodeTimeline each follow one direction.
    node->timeline = timeline;
    timeline->node = node;
    if (parent) {
        parent->addChild(node);
    }
    return timeline;
}

// The table gets one entry per name, the first field; later fields hang on its next chain, which
// nextEditTextOfName walks.
void TestClassicPlayer::bindField(const char* name, FakeEditText* field) {
    if (RichEdit* first = editTextTable().firstRecord(name)) {
        FakeEditText* last = FakeEditText::of(first);
        while (last->next) {
            last = last->next;
        }
        last->next = field;
        return;
    }
    editTextTable().insert(copyCString(name), reinterpret_cast<uintptr_t>(field->opaque()));
}

// Every call fills and answers the same holderContext record. Its url is not copied, and with no
// current context it keeps the values the test gave it.
SecurityContext* TestClassicPlayer::createHolderSecurityContext(ScriptThread* holder) {
    if (FakeSecurityContext* from = current ? FakeSecurityContext::of(current) : nullptr) {
        holderContext.domain = from->domain;
        holderContext.version = from->version;
        holderContext.domainFlag = from->domainFlag;
    }
    if (ScriptObject* obj = timelineScriptObject(holder)) {
        obj->setSecurityContext(holderContext.opaque());
    }
    return holderContext.opaque();
}

ScriptObject* TestClassicPlayer::domainGlobalObject(SecurityContext* context) {
    // Keyed by domain number, so different contexts of one domain share a global. find avoids
    // adding an empty entry for an unknown domain.
    const auto found = m_globals.find(FakeSecurityContext::of(context)->domain);
    return found == m_globals.end() ? nullptr : found->second;
}

void TestClassicPlayer::setDomainGlobalObject(SecurityContext* context, ScriptObject* global) {
    // A global replaced here keeps its count and root until the player is destroyed.
    m_globals[FakeSecurityContext::of(context)->domain] = keep(global);
}

bool TestClassicPlayer::securityContextDomainFlag(SecurityContext* context) {
    return context && FakeSecurityContext::of(context)->domainFlag;
}

// The answer is the position in kNames, so the order of the table is part of the result: "_x" is
// 0, "_alpha" 6 and "_ymouse" 21. Case is ignored.
int TestClassicPlayer::propertyIndexByName(ScriptAtom name) {
    static const char* const kNames[] = {
        "_x",        "_y",          "_xscale",    "_yscale",       "_currentframe", "_totalframes",
        "_alpha",    "_visible",    "_width",     "_height",       "_rotation",     "_target",
        "_framesloaded", "_name",   "_droptarget", "_url",         "_highquality",  "_focusrect",
        "_soundbuftime", "_quality", "_xmouse",   "_ymouse",
    };
    if (name.typeCode() != ScriptAtom::kTypeName) {
        return -1;
    }
    const std::string text = this->text(name);
    // All the table's names begin with an underscore, so other names skip the scan.
    if (text.empty() || text[0] != '_') {
        return -1;
    }
    for (int i = 0; i < static_cast<int>(std::size(kNames)); ++i) {
        if (strcasecmp(text.c_str(), kNames[i]) == 0) {
            return i;
        }
    }
    return -1;
}

void TestClassicPlayer::getCurrentRoot(ScriptThread*, SObject** rootNode, SObject** levelRootNode) {
    *rootNode = opaqueNode(currentRoot);
    *levelRootNode = opaqueNode(levelRoot);
}

int32_t TestClassicPlayer::parseLevelTarget(const char* text) { return parseLevelName(text); }

int32_t parseLevelName(const char* text) {
    constexpr size_t kPrefix = 6;  // "_level"
    // A match of all six characters proves text[6] can be read; it is the terminator when no
    // digits follow, and a bare "_level" gives -1.
    if (strncasecmp(text, "_level", kPrefix) != 0 || !text[kPrefix]) {
        return -1;
    }
    int64_t level = 0;
    for (const char* c = text + kPrefix; *c; ++c) {
        if (*c < '0' || *c > '9' || level > INT32_MAX / 10) {
            return -1;
        }
        // For "_level12" level goes from 0 to 1 to 12.
        level = level * 10 + (*c - '0');
    }
    return static_cast<int32_t>(level);
}

SObject* TestClassicPlayer::levelRootNode(int32_t level) {
    const auto found = levels.find(level);
    return found == levels.end() ? nullptr : opaqueNode(found->second);
}

// Own variables come before those of the prototypes. When nothing is found, out is left untouched.
bool TestClassicPlayer::getMember(ScriptObject* obj, ScriptAtom name, ScriptAtom* out, bool) {
    for (int walked = 0; obj && walked < ScriptObject::kMaxPrototypeWalk; ++walked) {
        if (ScriptVariable* record = obj->findVariable(name)) {
            *out = record->m_value.atom().effective();
            return true;
        }
        obj = obj->getProto();
    }
    return false;
}

// The last separator counts: "a.b:c" gives 3, but 1 in legacy mode, where a colon is an ordinary
// character.
int32_t TestClassicPlayer::findPathSeparator(const char* name) {
    const char* separator = nullptr;
    for (const char* c = name; *c; ++c) {
        if (*c == '.' || (*c == ':' && !legacy)) {
            separator = c;
        }
    }
    return separator ? static_cast<int32_t>(separator - name) : -1;
}

// Static because it serves as a plain handler, so the player comes from the call. The index is
// noted before onTableNative runs and may set a result.
void TestClassicPlayer::recordTableNative(NativeCallInfo* call) {
    auto* player = static_cast<TestClassicPlayer*>(call->player);
    player->tableNativeCalls.push_back(call->methodIndex);
    if (player->onTableNative) {
        player->onTableNative(*call);
    }
}

void TestClassicPlayer::newNativeFunction(uint32_t classId, uint32_t methodIndex, bool withPrototype,
                                          RCScriptAtom* out) {
    const auto table = static_cast<int32_t>(classId);
    const auto index = static_cast<int32_t>(methodIndex);
    const bool constructor = withPrototype;
    ScriptObject* function = keep(newScriptObject(0));
    const ClassicNativeHandler handler = classicNativeHandler(table);
    // Tables without a real handler fall back to the recorder, so calling such a function still
    // works and shows up in tableNativeCalls.
    function->setNativeFunction(handler ? handler : recordTableNative);
    // Passing through uint32_t prevents sign extension: an index of -1 is stored as 4294967295,
    // also where uintptr_t has 64 bits.
    function->setNativeData(static_cast<uintptr_t>(static_cast<uint32_t>(index)));
    setObjectClassByCString(function, "Function", true);
    if (constructor) {
        // The prototype is not passed to keep; the function, which is kept, refers to it through
        // its prototype variable.
        ScriptObject* proto = newScriptObject(0);
        setObjectClassByCString(proto, "Object", false);
        constexpr uint16_t kFlags = ScriptVariable::kHidden | ScriptVariable::kNotDeletable;
        proto->setVariable(constantName(kNameConstructor), objectAtom(function), kFlags);
        function->setVariable(constantName(kNamePrototype), objectAtom(proto), kFlags);
    }
    nativesMade.push_back({table, index, constructor, function});
    *out = objectAtom(function);
}

ScriptThread* TestClassicPlayer::createGlobalsHolder() {
    ++holdersCreated;
    // The holder starts with the current context, as any new timeline does;
    // createHolderSecurityContext later swaps in holderContext.
    TestTimeline* holder = newTimeline("_level0.holder");
    holder->depth = kGlobalsHolderDepth;
    return holder->opaque();
}

void TestClassicPlayer::parseEditTextHtml(RichEdit* field, const char* text, int flag) {
    FakeEditText* record = FakeEditText::of(field);
    record->html = text ? text : "<null>";
    record->htmlFlag = flag;
    ++record->parses;
}

RichEdit* TestClassicPlayer::nextEditTextOfName(RichEdit* field) {
    FakeEditText* next = FakeEditText::of(field)->next;
    return next ? next->opaque() : nullptr;
}

bool TestClassicPlayer::deleteSharedObjectProperty(ScriptObject* obj, ScriptAtom name) {
    // Noted first, so an attempt that deletes nothing is listed as well; the deletion itself is
    // real.
    sharedDeletes.emplace_back(obj, name);
    return obj->deleteVariable(name);
}

void ClassicPlayerTestAccess::forgetCachedIndex(ClassicPlayer& player, ScriptAtom name) {
    player.m_internIntegers.erase(name.stringValue());
}
