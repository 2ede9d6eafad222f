// The generated API block as the machine reads it: the native-method and
// native-class tables bound by ABC index (the end records never stored), the
// block parsed with them after the core's, the layout cross-check over every
// class, and what content meets when it runs on it: the constants the class
// initialisers store, the API versions of names, the placeholders' errors.
#include "api.ids.h"
#include "player/core/script/PlayerApiVersions.h"
#include "tests/library/api/ApiStartedCore.h"
#include "tests/tools/abcgen/glue/LayoutFacts.h"

#include "vm/compiled/CompiledCalls.h"
#include "vm/compiled/NativeInitializer.h"
#include "vm/core/AvmCore.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/MethodInfo.h"
#include "vm/objects/MethodSignature.h"
#include "vm/objects/Namespace.h"
#include "vm/objects/ObjectLayout.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/ScriptObject.h"
#include "vm/objects/Traits.h"
#include "vm/objects/VTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane::aot::api {
namespace {

uint32_t nativeMethodRecords()
{
    uint32_t records = 0;
    for (const NativeMethodEntry* e = kNativeMethods; !e->isEnd(); ++e)
        ++records;
    return records;
}

uint32_t nativeClassRecords()
{
    uint32_t records = 0;
    for (const NativeClassEntry* e = kNativeClasses; !e->isEnd(); ++e)
        ++records;
    return records;
}

TEST(ApiBlockTables, MethodRecordsAscendAndBindAtTheirIndices)
{
    int32_t previous = -1;
    for (const NativeMethodEntry* e = kNativeMethods; !e->isEnd(); ++e) {
        EXPECT_GT(e->methodId, previous);
        EXPECT_NE(e->thunk, nullptr) << "method " << e->methodId;
        previous = e->methodId;
    }
    const uint32_t records = nativeMethodRecords();
    const NativeTableIndex index(kNativeMethods, kMethodCount, kNativeClasses, kClassCount);
    ASSERT_EQ(index.methods().size(), kMethodCount);
    EXPECT_EQ(layoutcheck::boundAtOwnIndex(index.methods(), [](const NativeMethodEntry& e) { return e.methodId; }),
              records)
        << "every record at its own index, the end record never";
}

TEST(ApiBlockTables, ClassRecordsAscendAndBindAtTheirIndices)
{
    for (const NativeClassEntry* e = kNativeClasses; !e->isEnd(); ++e) {
        EXPECT_NE(e->creator, nullptr) << "class " << e->classIndex;
        EXPECT_NE(e->classSize, 0u) << "class " << e->classIndex;
        EXPECT_GE(e->classSize, e->classSlotsOffset) << "class " << e->classIndex;
    }
    const NativeTableIndex index(kNativeMethods, kMethodCount, kNativeClasses, kClassCount);
    ASSERT_EQ(index.classes().size(), kClassCount);
    const uint32_t bound =
        layoutcheck::boundAtOwnIndex(index.classes(), [](const NativeClassEntry& e) { return e.classIndex; });
    EXPECT_EQ(bound, nativeClassRecords());
    EXPECT_EQ(bound, kNativeClassLayouts.size());
}

TEST(ApiBlockTables, TheTablesHoldTheBlocksRecordCounts)
{
    // The block's native-method and native-class tables: one record per
    // native, the end record not counted.
    EXPECT_EQ(nativeMethodRecords(), 1926u);
    EXPECT_EQ(nativeClassRecords(), 173u);
    EXPECT_EQ(kClassCount, 440u);
    EXPECT_EQ(kScriptCount, 423u);
}

TEST(ApiBlockTables, EveryPinnedClassIdIsTheClassIndex)
{
    ASSERT_GT(kPinnedClassCount, 0u);
    for (uint32_t i = 0; i < kPinnedClassCount; ++i) {
        EXPECT_EQ(kPinnedClassIndices[i], kPinnedClassIds[i]) << i;
        if (i > 0) {
            EXPECT_LT(kPinnedClassIds[i - 1], kPinnedClassIds[i]) << i;
        }
    }
}

class ApiBlockRun : public ApiStartedCore {};

TEST_F(ApiBlockRun, NativeMethodsCarryTheirRecordsAndTheOthersNone)
{
    ASSERT_EQ(apiPool->methodCount(), kMethodCount);
    uint32_t natives = 0;
    for (uint32_t i = 0; i < kMethodCount; ++i) {
        MethodInfo* m = apiPool->methodAt(i);
        ASSERT_NE(m, nullptr) << i;
        if (const NativeMethodEntry* record = apiIndex->methods()[i]) {
            ++natives;
            EXPECT_FALSE(m->isCompiledAhead()) << i;
            EXPECT_EQ(m->nativeThunk(), reinterpret_cast<void*>(record->thunk)) << i;
        } else if (m->hasNativeInfo()) {
            EXPECT_TRUE(m->isCompiledAhead()) << i;
        }
    }
    EXPECT_EQ(natives, nativeMethodRecords());
}

TEST_F(ApiBlockRun, TheMachineAgreesWithTheGeneratedLayoutOfEveryClass)
{
    const RaisedError failed = raised([&] { layoutcheck::resolveClasses(apiPool, toplevel); });
    ASSERT_FALSE(failed.raised) << failed.className << " " << failed.message;
    // Every class but the interfaces, which have no layout of their own.
    uint32_t interfaces = 0;
    for (uint32_t i = 0; i < kClassCount; ++i)
        interfaces += apiPool->classAt(i)->itraits()->isInterface() ? 1 : 0;
    ASSERT_EQ(facts::kClassCount, kClassCount - interfaces);
    for (const std::string& fault : layoutcheck::compare(facts::kClasses, facts::kClassCount, apiPool))
        ADD_FAILURE() << fault;
}

TEST_F(ApiBlockRun, EventsClassInitialiserStoresItsConstants)
{
    const Atom event = apiGlobal("Event", "zinth.events");
    ASSERT_TRUE(isObjectAtom(event) && !atomIsNull(event));
    const struct {
        const char* name;
        const char* value;
    } cases[] = {{"ACTIVATE", "activate"}, {"COMPLETE", "complete"}, {"FULLSCREEN", "fullScreen"},
                 {"LOCATION_CHANGE", "locationChange"}};
    for (const auto& c : cases)
        EXPECT_EQ(text(get(event, apiName(c.name, ""))), c.value) << c.name;
}

TEST_F(ApiBlockRun, NamesOfALaterVersionStayHiddenFromOlderContent)
{
    // Event.PREPARING belongs to version 671: content of 660 does not see it
    // (a class object is dynamic: the missing property reads undefined),
    // content of 671 and later reads it.
    const Atom event = apiGlobal("Event", "zinth.events");
    EXPECT_EQ(get(event, apiName("PREPARING", "", 660)), kUndefinedAtom);
    EXPECT_EQ(get(event, apiName("PREPARING", "", 670)), kUndefinedAtom);
    EXPECT_EQ(text(get(event, apiName("PREPARING", "", 671))), "preparing");
    EXPECT_EQ(text(get(event, apiName("PREPARING", "", 673))), "preparing");
    // A name of the first version is seen by every version.
    for (int32_t version = 660; version <= 673; ++version)
        EXPECT_EQ(text(get(apiGlobal("Event", "zinth.events", version), apiName("COMPLETE", "", version))),
                  "complete")
            << version;
}

TEST_F(ApiBlockRun, StaticGettersOfALaterVersionAreHiddenFromOlderContent)
{
    // Content one version too old reads nothing (the class object is
    // dynamic); content of the getter's version reaches its body, which
    // raises while its class is a placeholder and answers otherwise.
    const struct {
        const char* cls;
        const char* package;
        const char* getter;
        int32_t version;
        bool built;
        Atom answer;
    } cases[] = {{"NativeApplication", "zinth.desktop", "supportsMenu", 661, true, kFalseAtom},
                 {"NativeApplication", "zinth.desktop", "supportsStartAtLogin", 668, true, kFalseAtom},
                 {"PrintJob", "zinth.printing", "isSupported", 667, true, kFalseAtom},
                 {"Microphone", "zinth.media", "isSupported", 667, true, kTrueAtom},
                 {"CameraUI", "zinth.media", "isSupported", 669, true, kFalseAtom}};
    for (const auto& c : cases) {
        const Atom cls = apiGlobal(c.cls, c.package, c.version);
        EXPECT_EQ(get(cls, apiName(c.getter, "", c.version - 1)), kUndefinedAtom) << c.cls << "." << c.getter;
        Atom value = kUndefinedAtom;
        const int32_t id = raised([&] { value = get(cls, apiName(c.getter, "", c.version)); }).id;
        EXPECT_EQ(id, c.built ? 0 : 1001) << c.cls << "." << c.getter;
        if (c.built) {
            EXPECT_EQ(value, c.answer) << c.cls << "." << c.getter;
        }
    }
}

TEST_F(ApiBlockRun, NamesOfEveryVersionedUriAreFoundAtEveryVersion)
{
    // zinth.utils and zinth.net carry the marker of 660 like the other URIs:
    // content of every version finds their names.
    for (int32_t version = 660; version <= 673; ++version) {
        const Atom timer = apiGlobal("Timer", "zinth.utils", version);
        EXPECT_TRUE(isObjectAtom(timer) && !atomIsNull(timer)) << version;
        const Atom encoding = apiGlobal("ObjectEncoding", "zinth.net", version);
        EXPECT_EQ(get(encoding, apiName("AMF3", "", version)), integerToAtom(3)) << version;
    }
}

TEST_F(ApiBlockRun, KeyboardsRemoteCodesBelongToVersion669)
{
    const Atom keyboard = apiGlobal("Keyboard", "zinth.ui", 660);
    EXPECT_EQ(get(keyboard, apiName("SEARCH", "", 660)), kUndefinedAtom);
    EXPECT_EQ(get(keyboard, apiName("SEARCH", "", 669)), core->uintToAtom(16777247));
    // The scalars are stored by the class initialiser, the key-name array
    // by the script initialiser after it.
    EXPECT_EQ(get(keyboard, apiName("NUMPAD_ENTER", "", 660)), core->uintToAtom(108));
    EXPECT_EQ(text(get(keyboard, apiName("KEYNAME_MODESWITCH", "", 660))), "ModeSw");
    const Atom pageUp = get(keyboard, apiName("STRING_PAGEUP", "", 660));
    ASSERT_TRUE(isStringAtom(pageUp));
    EXPECT_EQ(core->atomToString(pageUp)->charCodeAt(0), 0xF72Cu);
    const Atom names = get(keyboard, apiName("CharCodeStrings", "", 660));
    ASSERT_FALSE(atomIsNull(names));
    EXPECT_EQ(text(get(names, apiName("length", "", 660))), "72");
}

TEST_F(ApiBlockRun, AClassNameOfALaterVersionIsNotDefinedForOlderContent)
{
    // FocusDirection's name belongs to 661, its constants to 660.
    const RaisedError missing = raised([&] { apiGlobal("FocusDirection", "zinth.display", 660); });
    EXPECT_EQ(missing.className, "ReferenceError");
    const Atom focus = apiGlobal("FocusDirection", "zinth.display", 661);
    EXPECT_EQ(text(get(focus, apiName("TOP", "", 661))), "top");
    EXPECT_EQ(text(get(focus, apiName("NONE", "", 673))), "none");
    // ImageDecodingPolicy belongs to 671 as a whole.
    EXPECT_EQ(raised([&] { apiGlobal("ImageDecodingPolicy", "zinth.system", 670); }).className, "ReferenceError");
    const Atom policy = apiGlobal("ImageDecodingPolicy", "zinth.system", 671);
    EXPECT_EQ(text(get(policy, apiName("ON_LOAD", "", 671))), "onLoad");
}

TEST_F(ApiBlockRun, CompiledEnumerationsConstructAndHoldTheirConstants)
{
    // Enumerations have no placeholder: their constructor and class
    // initialiser are generated in full.
    const struct {
        const char* cls;
        const char* package;
        const char* constant;
        const char* value;
    } cases[] = {{"StageAlign", "zinth.display", "TOP_LEFT", "TL"},
                 {"NativeWindowResize", "zinth.display", "NONE", ""},
                 {"TextBaseline", "zinth.text.engine", "ROMAN", "roman"},
                 {"KeyboardType", "zinth.ui", "KEYPAD", "keypad"},
                 {"URLRequestMethod", "zinth.net", "DELETE", "DELETE"},
                 {"URLLoaderDataFormat", "zinth.net", "VARIABLES", "variables"},
                 {"SecurityPanel", "zinth.system", "SETTINGS_MANAGER", "settingsManager"},
                 {"SecurityPrivilege", "zinth.system", "FILE_WRITE_RESOURCE", "fileWriteResource"},
                 {"ShaderParameterType", "zinth.display", "MATRIX2X2", "matrix2x2"},
                 {"ShaderPrecision", "zinth.display", "FAST", "fast"},
                 {"RevocationCheckSettings", "zinth.security", "REQUIRED_IF_AVAILABLE", "requiredIfInfoAvailable"},
                 {"NativeDragActions", "zinth.desktop", "LINK", "link"},
                 {"IPVersion", "zinth.net", "IPV6", "IPv6"},
                 {"CertificateStatus", "zinth.security", "NOT_YET_VALID", "notYetValid"},
                 {"TextRotation", "zinth.text.engine", "ROTATE_270", "rotate270"},
                 {"SQLMode", "zinth.data", "CREATE", "create"},
                 {"SQLColumnNameStyle", "zinth.data", "DEFAULT", "default"},
                 {"SQLTransactionLockType", "zinth.data", "DEFERRED", "deferred"},
                 {"SQLCollationType", "zinth.data", "BINARY", "binary"},
                 {"SystemIdleMode", "zinth.desktop", "KEEP_AWAKE", "keepAwake"},
                 {"InvokeEventReason", "zinth.desktop", "LOGIN", "login"},
                 {"NotificationType", "zinth.desktop", "INFORMATIONAL", "informational"}};
    for (const auto& c : cases) {
        const Atom cls = apiGlobal(c.cls, c.package);
        EXPECT_EQ(text(get(cls, apiName(c.constant, ""))), c.value) << c.cls;
        Atom made = kUndefinedAtom;
        const RaisedError failed = raised([&] { made = construct(cls); });
        EXPECT_FALSE(failed.raised) << c.cls << " " << failed.message;
        EXPECT_TRUE(isObjectAtom(made) && !atomIsNull(made)) << c.cls;
    }
    EXPECT_EQ(get(apiGlobal("BitmapDataChannel", "zinth.display"), apiName("ALPHA", "")), core->uintToAtom(8));
}

TEST_F(ApiBlockRun, AGeneratedClassInitialiserHoldsItsConstants)
{
    // The stream's class initialiser is generated: its public peer names are
    // stored in the class object.
    const Atom stream = apiGlobal("NetStream", "zinth.net");
    const struct {
        const char* constant;
        const char* value;
    } cases[] = {{"CONNECT_TO_QVS", "connectToQVS"}, {"DIRECT_CONNECTIONS", "directConnections"}};
    for (const auto& c : cases)
        EXPECT_EQ(text(get(stream, apiName(c.constant, ""))), c.value) << c.constant;
}

TEST_F(ApiBlockRun, NumericConstantsOfPlaceholderAndCompiledClasses)
{
    // The class initialisers store them whether the constructor is built,
    // raises 1001 (the text engine) or is generated (the HTML capabilities).
    const struct {
        const char* cls;
        const char* package;
        int32_t version;
        const char* constant;
        double value;
    } cases[] = {{"ContentElement", "zinth.text.engine", 660, "GRAPHIC_ELEMENT", 65007},
                 {"TextLine", "zinth.text.engine", 662, "MAX_LINE_WIDTH", 1000000},
                 {"HTMLPDFCapability", "zinth.html", 660, "ERROR_INSTALLED_READER_NOT_FOUND", 3201},
                 {"HTMLPDFCapability", "zinth.html", 660, "ERROR_CANNOT_LOAD_READER", 3204},
                 {"HTMLSWFCapability", "zinth.html", 660, "ERROR_INSTALLED_PLAYER_TOO_OLD", 3222}};
    for (const auto& c : cases) {
        const Atom cls = apiGlobal(c.cls, c.package, c.version);
        const Atom value = get(cls, apiName(c.constant, "", c.version));
        EXPECT_TRUE(isIntegerAtom(value) || isDoubleAtom(value)) << c.cls << "." << c.constant;
        EXPECT_EQ(core->atomToNumber(value), c.value) << c.cls << "." << c.constant;
    }
}

TEST_F(ApiBlockRun, ANameOfTwoVersionsIsFoundFromTheFirstOn)
{
    // Declared once under the first version, whose marker every later
    // version reaches; the version before the first does not see it.
    const struct {
        const char* cls;
        const char* package;
        int32_t first;
        int32_t second;
    } cases[] = {{"JPEGLoaderContext", "zinth.system", 662, 663}, {"SecureSocket", "zinth.net", 667, 668}};
    for (const auto& c : cases) {
        EXPECT_EQ(raised([&] { apiGlobal(c.cls, c.package, c.first - 1); }).className, "ReferenceError") << c.cls;
        const Atom first = apiGlobal(c.cls, c.package, c.first);
        ASSERT_TRUE(isObjectAtom(first) && !atomIsNull(first)) << c.cls;
        for (const int32_t version : {c.second, 673})
            EXPECT_EQ(apiGlobal(c.cls, c.package, version), first) << c.cls << " at " << version;
    }
}

TEST_F(ApiBlockRun, ANameOfTwoSeparateVersionsIsFoundWhereverEitherReaches)
{
    // System.disposeXML belongs to 666 and 667, and neither version's reach
    // holds the other's: content of every version that either reaches finds
    // it, older content does not.
    namespace api = tolvane::player_api;
    const uint32_t first = api::kCompatibility[666 - api::kFirstVersion];
    const uint32_t second = api::kCompatibility[667 - api::kFirstVersion];
    ASSERT_NE(first & second, second);
    ASSERT_NE(first & second, first);
    const Atom system = apiGlobal("System", "zinth.system", 660);
    for (int32_t version = api::kFirstVersion; version < api::kFirstVersion + api::kVersionCount; ++version) {
        const bool reached = (((first | second) >> (version - api::kFirstVersion)) & 1) != 0;
        const Atom found = get(system, apiName("disposeXML", "", version));
        EXPECT_EQ(reached, isObjectAtom(found) && !atomIsNull(found)) << version;
        if (!reached) {
            EXPECT_EQ(found, kUndefinedAtom) << version;
        }
    }
}

TEST_F(ApiBlockRun, EventClassesOfEveryGroupHoldTheirTypeConstants)
{
    // Placeholder event classes still store their constants: their class
    // initialisers are generated, only their other bodies raise.
    const struct {
        const char* cls;
        const char* constant;
        const char* value;
    } cases[] = {{"NativeDragEvent", "NATIVE_DRAG_DROP", "nativeDragDrop"},
                 {"NativeDragEvent", "NATIVE_DRAG_COMPLETE", "nativeDragComplete"},
                 {"StorageVolumeChangeEvent", "STORAGE_VOLUME_UNMOUNT", "storageVolumeUnmount"},
                 {"InvokeEvent", "INVOKE", "invoke"},
                 {"ServerSocketConnectEvent", "CONNECT", "connect"},
                 {"ShaderEvent", "COMPLETE", "complete"},
                 {"SoftKeyboardTrigger", "USER_TRIGGERED", "userTriggered"}};
    for (const auto& c : cases)
        EXPECT_EQ(text(get(apiGlobal(c.cls, "zinth.events"), apiName(c.constant, ""))), c.value) << c.cls;
    const Atom formats = apiGlobal("ClipboardFormats", "zinth.desktop");
    EXPECT_EQ(text(get(formats, apiName("FILE_PROMISE_LIST_FORMAT", ""))), "oxu:file promise list");
    EXPECT_EQ(text(get(apiGlobal("FileMode", "zinth.filesystem"), apiName("APPEND", ""))), "append");
    // A Number constant in a native class's slot block.
    EXPECT_EQ(core->atomToNumber(get(apiGlobal("SystemTrayIcon", "zinth.desktop"), apiName("MAX_TIP_LENGTH", ""))),
              63.0);
}

TEST_F(ApiBlockRun, CompositionAttributeRangeStoresItsFourFieldsInOrder)
{
    // A record class generated in full: each parameter lands in the field of
    // its name, whatever the order of the field types in the slot layout.
    const Atom range = apiGlobal("CompositionAttributeRange", "zinth.text.ime");
    const Atom made = construct(range, {core->intToAtom(-3), core->intToAtom(7), kFalseAtom, kTrueAtom});
    EXPECT_EQ(get(made, apiName("relativeStart", "")), core->intToAtom(-3));
    EXPECT_EQ(get(made, apiName("relativeEnd", "")), core->intToAtom(7));
    EXPECT_EQ(get(made, apiName("selected", "")), kFalseAtom);
    EXPECT_EQ(get(made, apiName("converted", "")), kTrueAtom);
    // Its four parameters have no defaults.
    EXPECT_TRUE(raised([&] { construct(range, {core->intToAtom(1)}); }).raised);
}

TEST_F(ApiBlockRun, TheStageScriptKeepsFocusDirectionWhenTheContainerIsNotDefined)
{
    // FocusDirection's script creates it first, then Stage over
    // DisplayObjectContainer: with the container's global emptied, creating
    // Stage meets a null base (TypeError 1009) after FocusDirection is bound.
    // (Slots by index: slot 1 is index 0.)
    const Multiname container = apiName("DisplayObjectContainer", "zinth.display");
    ScriptObject* containerScript = apiEntry->findDefinition(&container);
    containerScript->storeSlotFromAtom(0, kNullObjectAtom);
    const RaisedError failed = raised([&] { apiGlobal("Stage", "zinth.display"); });
    EXPECT_TRUE(failed.raised);
    EXPECT_EQ(failed.className, "TypeError");
    EXPECT_EQ(failed.id, 1009);
    const Multiname focus = apiName("FocusDirection", "zinth.display", 661);
    ScriptObject* stageScript = apiEntry->findDefinitionOrNull(&focus);
    ASSERT_NE(stageScript, nullptr);
    const Atom focusClass = stageScript->getSlotAtom(0);
    ASSERT_TRUE(isObjectAtom(focusClass) && !atomIsNull(focusClass));
    EXPECT_EQ(text(get(focusClass, apiName("BOTTOM", ""))), "bottom");
    EXPECT_TRUE(atomIsNull(stageScript->getSlotAtom(1)) || stageScript->getSlotAtom(1) == kUndefinedAtom);
}

TEST_F(ApiBlockRun, URLRequestHeaderStoresItsArgumentsOrTheEmptyText)
{
    // A record class generated in full: its constructor stores name, then value.
    const Atom header = apiGlobal("URLRequestHeader", "zinth.net");
    const Atom given = construct(header, {str("Accept"), str("text/plain")});
    EXPECT_EQ(text(get(given, apiName("name", ""))), "Accept");
    EXPECT_EQ(text(get(given, apiName("value", ""))), "text/plain");
    const Atom bare = construct(header);
    EXPECT_EQ(text(get(bare, apiName("name", ""))), "");
    EXPECT_EQ(text(get(bare, apiName("value", ""))), "");
}

TEST_F(ApiBlockRun, TheVideoClassIsBuiltAndNoLongerRaisesNotImplemented)
{
    // Video was the block's last placeholder class object (the generator's
    // placeholder classes are the glue fixture's): its class object is the
    // native Video class now (its instances are display objects, made on a
    // player's core: the media tests make them), and a call coerces like
    // any class's.
    const Atom cls = apiGlobal("Video", "zinth.media");
    ASSERT_TRUE(isObjectAtom(cls) && !atomIsNull(cls));
    EXPECT_NE(dynamic_cast<VideoClass*>(atomToObject(cls)), nullptr);
    RaisedError error;
    withDebugger([&] { error = raised([&] { call(cls, cls, {str("x")}); }); });
    EXPECT_EQ(error.className, "TypeError");
    EXPECT_EQ(error.id, 1034);
    EXPECT_EQ(error.message, "Error #1034: Type Coercion failed: cannot convert \"x\" to zinth.media.Video.");
}

TEST_F(ApiBlockRun, PackageFunctionsReachTheirHandlersAndCompiledBodies)
{
    // A package-level native runs its handler class's function, and a
    // compiled package function its body: without a sampler the count is -1
    // and clearing the callback raises nothing.
    const Atom count = apiGlobal("getSampleCount", "zinth.sampler");
    const Atom setCallback = apiGlobal("setSamplerCallback", "zinth.sampler");
    ASSERT_TRUE(isObjectAtom(count) && !atomIsNull(count));
    ASSERT_TRUE(isObjectAtom(setCallback) && !atomIsNull(setCallback));
    ASSERT_EQ(core->sampler, nullptr);
    Atom answer = kUndefinedAtom;
    RaisedError error;
    withDebugger([&] { error = raised([&] { answer = call(count, kNullObjectAtom); }); });
    EXPECT_FALSE(error.raised) << error.className << " " << error.message;
    EXPECT_EQ(core->atomToNumber(answer), -1);
    withDebugger([&] { error = raised([&] { call(setCallback, kNullObjectAtom, {kNullObjectAtom}); }); });
    EXPECT_FALSE(error.raised) << error.className << " " << error.message;
}

TEST_F(ApiBlockRun, ClassObjectsAreTheClassesOfTheirIndices)
{
    // The class object of a name is made from the class Traits of its ABC
    // class index, the one the natives name.
    const struct {
        const char* cls;
        const char* package;
        uint32_t index;
    } cases[] = {{"Event", "zinth.events", Event::kClassIndex},
                 {"Sprite", "zinth.display", Sprite::kClassIndex},
                 {"Keyboard", "zinth.ui", Keyboard::kClassIndex},
                 {"TextField", "zinth.text", TextField::kClassIndex},
                 {"StyleSheet", "zinth.text", StyleSheet::kClassIndex},
                 {"NetStream", "zinth.net", NetStream::kClassIndex},
                 {"NetStreamInfo", "zinth.net", NetStreamInfo::kClassIndex},
                 {"Camera", "zinth.media", Camera::kClassIndex},
                 {"Microphone", "zinth.media", Microphone::kClassIndex}};
    for (const auto& c : cases) {
        auto* cls = static_cast<ClassClosure*>(atomPointer(apiGlobal(c.cls, c.package)));
        EXPECT_EQ(cls->vtable->traits, apiPool->classAt(c.index)) << c.cls;
    }
}

TEST_F(ApiBlockRun, AClassObjectWithASlotBlockIsExactlyItsNativeSize)
{
    // The class's own static slots all lie in its slot block: behind the
    // native class object the creator adds only the dynamic property table
    // that every class object has (a class object is dynamic), no slot.
    const struct {
        const char* cls;
        const char* package;
        size_t size;
    } cases[] = {{"Event", "zinth.events", sizeof(::tolvane::EventClass)},
                 {"Keyboard", "zinth.ui", sizeof(::tolvane::KeyboardClass)},
                 {"MouseEvent", "zinth.events", sizeof(::tolvane::MouseEventClass)},
                 {"TouchEvent", "zinth.events", sizeof(::tolvane::TouchEventClass)},
                 {"Clipboard", "zinth.desktop", sizeof(::tolvane::ClipboardClass)},
                 {"File", "zinth.filesystem", sizeof(::tolvane::FileClass)},
                 {"Socket", "zinth.net", sizeof(::tolvane::SocketClass)},
                 {"SystemTrayIcon", "zinth.desktop", sizeof(::tolvane::SystemTrayIconClass)}};
    for (const auto& c : cases) {
        auto* cls = static_cast<ClassClosure*>(atomPointer(apiGlobal(c.cls, c.package)));
        const Traits* traits = cls->vtable->traits;
        EXPECT_EQ(traits->nativeSize(), c.size) << c.cls;
        EXPECT_EQ(traits->dynamicTableOffset(), traits->nativeSize()) << c.cls;
        EXPECT_EQ(traits->instanceSize(), traits->nativeSize() + ObjectLayout::kDynamicTableSize) << c.cls;
    }
}

TEST_F(ApiBlockRun, ACreatorWhoseTotalPassesThirtyTwoBitsAbortsTheHeap)
{
    // The creator adds the slots the traits declare beyond the native part,
    // in 64 bits. Traits that have not been laid out report an instance size
    // of 0; with a native size above the class object's own, the total wraps
    // past 32 bits — the same path as a slot block past the limit — and the
    // heap aborts before anything is allocated.
    static_assert(Event::kClassIndex == 29, "the creator below is Event's");
    Traits* traits =
        Traits::newTraits(apiPool, nullptr, sizeof(::tolvane::EventClass) + 8, 0, nullptr, Traits::kInstance);
    ASSERT_EQ(traits->instanceSize(), 0u);
    VTable* vtable = core->newVTable(traits, nullptr, toplevel);
    const AbortRun run = runExpectingAbort([&] { generated::create29(vtable); });
    EXPECT_FALSE(run.completed);
    EXPECT_EQ(run.output, "Implementation limit exceeded: attempting to allocate too-large object\n"
                          "error: out of memory\n");
}

TEST_F(ApiBlockRun, PinnedIndicesResolveToTheirClasses)
{
    // Class ids that native code names, each at the class of that name.
    const struct {
        uint32_t index;
        const char* name;
        const char* package;
    } cases[] = {{0, "IllegalOperationError", "zinth.errors"},
                 {12, "Clipboard", "zinth.desktop"},
                 {29, "Event", "zinth.events"},
                 {69, "Matrix", "zinth.geom"},
                 {78, "Point", "zinth.geom"},
                 {86, "Rectangle", "zinth.geom"},
                 {196, "ContentElement", "zinth.text.engine"},
                 {216, "TextLineMirrorRegion", "zinth.text.engine"},
                 {256, "BitmapData", "zinth.display"},
                 {259, "EventDispatcher", "zinth.events"},
                 {277, "ContextMenuEvent", "zinth.events"},
                 {306, "BevelFilter", "zinth.filters"},
                 {315, "ShaderFilter", "zinth.filters"},
                 {345, "DisplayObject", "zinth.display"},
                 {382, "NetStreamPlayOptions", "zinth.net"},
                 {405, "File", "zinth.filesystem"},
                 {412, "Video", "zinth.media"},
                 {425, "DisplayObjectContainer", "zinth.display"},
                 {431, "Sprite", "zinth.display"},
                 {434, "Stage", "zinth.display"},
                 {437, "MovieClip", "zinth.display"},
                 {438, "StageWebViewImpl", "zinth.media"},
                 {439, "StageWebView", "zinth.media"}};
    for (const auto& c : cases) {
        const Traits* traits = apiPool->classAt(c.index)->itraits();
        ASSERT_NE(traits, nullptr) << c.index;
        EXPECT_EQ(text(traits->name()->toAtom()), c.name) << c.index;
        // A versioned URI ends with its version's marker.
        const std::string uri = text(traits->ns()->getURI()->toAtom());
        EXPECT_EQ(uri.substr(0, std::string(c.package).size()), c.package) << c.index;
    }
}

TEST_F(ApiBlockRun, ReservedClassesAreOutOfContentsReach)
{
    // The indices no described class takes are held by classes of the
    // block's private namespace: content cannot name them.
    const uint32_t reserved[] = {Reserved340::kClassIndex, Reserved360::kClassIndex, Reserved424::kClassIndex};
    for (const uint32_t index : reserved) {
        const Traits* traits = apiPool->classAt(index)->itraits();
        ASSERT_NE(traits, nullptr) << index;
        EXPECT_EQ(traits->ns()->getKind(), Namespace::kPrivate) << index;
        const std::string name = text(traits->name()->toAtom());
        EXPECT_EQ(name, "Reserved" + std::to_string(index));
        for (const char* package : {"", "zinth.display"}) {
            const RaisedError missing = raised([&] { apiGlobal(name, package); });
            EXPECT_EQ(missing.className, "ReferenceError") << name << " " << package;
            EXPECT_EQ(missing.id, 1065) << name << " " << package;
        }
    }
}

TEST_F(ApiBlockRun, AnInterfaceNumberTheReceiverLacksRaisesTypeError1006)
{
    // A compiled interface call finds the implementing method through the
    // receiver's class: the dispatcher implements 35-39, a plain object
    // nothing.
    const Atom dispatcher = construct(apiGlobal("EventDispatcher", "zinth.events"));
    const Atom event = construct(global("Object"));
    auto* dispatcherObject = static_cast<ScriptObject*>(atomPointer(dispatcher));
    auto* eventObject = static_cast<ScriptObject*>(atomPointer(event));
    EXPECT_NE(aotInterfaceMethod(apiEntry, dispatcherObject, 35), nullptr);
    const struct {
        ScriptObject* receiver;
        uint32_t number;
    } cases[] = {{eventObject, 35}, {eventObject, 0}, {dispatcherObject, 40}, {dispatcherObject, 63},
                 {dispatcherObject, 0xFFFFFFFFu}};
    for (const auto& c : cases) {
        RaisedError error;
        withDebugger([&] { error = raised([&] { aotInterfaceMethod(apiEntry, c.receiver, c.number); }); });
        EXPECT_EQ(error.className, "TypeError") << c.number;
        EXPECT_EQ(error.id, 1006) << c.number;
        EXPECT_EQ(error.message, "Error #1006: value is not a function.") << c.number;
    }
}

TEST_F(ApiBlockRun, OptionalParametersCarryTheirDeclaredDefaults)
{
    // The defaults the laid-out block gives the natives' optional
    // parameters, as the machine reads them (the string form of each).
    const struct {
        uint32_t method;
        std::vector<std::string> defaults;
    } cases[] = {
        {EventDispatcher::method::addEventListener, {"false", "0", "false"}},
        // thickness is a Number declared undefined: the machine coerces it to NaN.
        {Graphics::method::lineStyle, {"NaN", "0", "1", "false", "normal", "null", "null", "3"}},
        {BitmapData::method::threshold, {"4294967295", "false"}},
        {SharedObject::staticMethod::getRemote, {"null", "false", "false"}},
    };
    for (const auto& c : cases) {
        MethodInfo* m = apiPool->methodAt(c.method);
        ASSERT_NE(m, nullptr) << c.method;
        const MethodSignature* signature = m->buildSignature(toplevel);
        ASSERT_EQ(static_cast<size_t>(signature->optionalCount()), c.defaults.size()) << c.method;
        for (size_t i = 0; i < c.defaults.size(); ++i)
            EXPECT_EQ(text(signature->optionalDefault(static_cast<int32_t>(i))), c.defaults[i])
                << c.method << " #" << i;
    }
    // The mask of threshold is a uint, beyond int's range: a Number atom.
    const MethodSignature* threshold = apiPool->methodAt(BitmapData::method::threshold)->buildSignature(toplevel);
    EXPECT_EQ(atomKind(threshold->optionalDefault(0)), kDoubleType);
    const MethodSignature* lineStyle = apiPool->methodAt(Graphics::method::lineStyle)->buildSignature(toplevel);
    EXPECT_EQ(atomKind(lineStyle->optionalDefault(4)), kStringType);
    EXPECT_EQ(atomKind(lineStyle->optionalDefault(5)), kObjectType);
}

TEST(ApiBlockInterfaces, OneFunctionPerImplementingClassMapsToTheDispatchIds)
{
    // The dispatcher's methods 35-39 reach disp ids 6-10 in every class that
    // implements them, an inherited implementation included; everything
    // else answers -1.
    for (const uint32_t index : {EventDispatcher::kClassIndex, DisplayObject::kClassIndex, Sprite::kClassIndex,
                                 UncaughtErrorEvents::kClassIndex}) {
        const AotClassHook binding = kAbcInfo.classHooks[index];
        ASSERT_NE(binding, nullptr) << index;
        for (int32_t number = 35; number <= 39; ++number)
            EXPECT_EQ(binding(number), number - 29) << index;
        for (const int32_t other : {0, 34, 40, 63, -1, static_cast<int32_t>(0xFFFFFFFFu)})
            EXPECT_EQ(binding(other), -1) << index << " " << other;
    }
    // A class of the block without interface methods has no function.
    EXPECT_EQ(kAbcInfo.classHooks[Event::kClassIndex], nullptr);
    EXPECT_EQ(kAbcInfo.classHooks[IEventDispatcher::kClassIndex], nullptr);
    EXPECT_NE(kAbcInfo.classHooks[DisplayObject::kClassIndex], kAbcInfo.classHooks[Sprite::kClassIndex])
        << "each class has its own copy";
}

TEST(ApiBlockInterfaces, URLStreamMapsTheDataInputAroundItsGettersAndSetters)
{
    // IDataInput (numbers 0-18 of the core block) over the stream's natives:
    // readUnsignedInt is declared before readInt, and a getter and its
    // setter take two dispatch ids, so the map has holes and a swap.
    const AotClassHook binding = kAbcInfo.classHooks[URLStream::kClassIndex];
    ASSERT_NE(binding, nullptr);
    const std::pair<int32_t, int32_t> cases[] = {{0, 16},  {5, 21},  {6, 23},  {7, 22},  {8, 24},  {12, 28},
                                                 {13, 31}, {14, 34}, {15, 35}, {16, 36}, {18, 38}, {35, 6},
                                                 {39, 10}, {19, -1}, {34, -1}, {40, -1}, {63, -1}, {-1, -1}};
    for (const auto& [number, disp] : cases)
        EXPECT_EQ(binding(number), disp) << number;
    EXPECT_EQ(binding(static_cast<int32_t>(0xFFFFFFFFu)), -1);
    EXPECT_EQ(binding(15), URLStream::disp::get_objectEncoding);
    EXPECT_EQ(binding(16), URLStream::disp::set_objectEncoding);
}

TEST(ApiBlockInterfaces, MediaClassesMapTheirPromiseAndStreamMembers)
{
    // The media promise implements the file promise (57-61) beside the
    // dispatcher; the picked medium's stream declares the data input's
    // members in name order, so its map is a permutation of 0-18.
    const struct {
        uint32_t cls;
        int32_t number;
        int32_t disp;
    } cases[] = {{MediaPromise::kClassIndex, 57, MediaPromise::disp::get_relativePath},
                 {MediaPromise::kClassIndex, 58, MediaPromise::disp::get_isAsync},
                 {MediaPromise::kClassIndex, 59, MediaPromise::disp::open},
                 {MediaPromise::kClassIndex, 61, MediaPromise::disp::reportError},
                 {MediaPromise::kClassIndex, 57, 28},
                 {MediaPromise::kClassIndex, 35, 6},
                 {MediaPromise::kClassIndex, 0, -1},
                 {MediaPromise::kClassIndex, 62, -1},
                 {InputMediaStream::kClassIndex, 0, InputMediaStream::disp::readBytes},
                 {InputMediaStream::kClassIndex, 13, InputMediaStream::disp::get_bytesAvailable},
                 {InputMediaStream::kClassIndex, 18, InputMediaStream::disp::set_endian},
                 {InputMediaStream::kClassIndex, 0, 23},
                 {InputMediaStream::kClassIndex, 13, 15},
                 {InputMediaStream::kClassIndex, 39, 10},
                 {InputMediaStream::kClassIndex, 19, -1}};
    for (const auto& c : cases) {
        const AotClassHook binding = kAbcInfo.classHooks[c.cls];
        ASSERT_NE(binding, nullptr) << c.cls;
        EXPECT_EQ(binding(c.number), c.disp) << c.cls << " " << c.number;
    }
}

TEST(ApiBlockInterfaces, FileStreamMapsBothObjectEncodingAccessorsToOneDispatchId)
{
    // The file stream declares its readers and writers in name order: the
    // data input's and the data output's objectEncoding getter (15 and 31)
    // both reach the stream's one getter.
    const AotClassHook binding = kAbcInfo.classHooks[FileStream::kClassIndex];
    ASSERT_NE(binding, nullptr);
    EXPECT_EQ(binding(15), 27);
    EXPECT_EQ(binding(31), 27);
    EXPECT_EQ(binding(15), FileStream::disp::get_objectEncoding);
    const std::pair<int32_t, int32_t> cases[] = {{0, FileStream::disp::readBytes},
                                                 {19, FileStream::disp::writeBytes},
                                                 {14, FileStream::disp::readObject},
                                                 {30, FileStream::disp::writeObject},
                                                 {34, FileStream::disp::set_endian},
                                                 {37, 8},
                                                 {40, -1}};
    for (const auto& [number, disp] : cases)
        EXPECT_EQ(binding(number), disp) << number;
}

TEST(ApiBlockInterfaces, SocketMapsBothDataInterfacesOntoOneSetOfAccessors)
{
    // IDataInput (0-18) and IDataOutput (19-34) name the same objectEncoding
    // and endian accessors: both numbers reach one dispatch id. readObject and
    // writeObject are declared after the other readers and writers.
    const AotClassHook binding = kAbcInfo.classHooks[Socket::kClassIndex];
    ASSERT_NE(binding, nullptr);
    const std::pair<int32_t, int32_t> cases[] = {{0, 23},  {1, 35},  {13, 47}, {14, 55}, {15, 56}, {18, 59},
                                                 {19, 24}, {29, 34}, {30, 54}, {31, 56}, {34, 59}, {35, 6},
                                                 {39, 10}, {40, -1}, {-1, -1}};
    for (const auto& [number, disp] : cases)
        EXPECT_EQ(binding(number), disp) << number;
    EXPECT_EQ(binding(0), Socket::disp::readBytes);
    EXPECT_EQ(binding(30), Socket::disp::writeObject);
    EXPECT_EQ(binding(17), binding(33));
    EXPECT_EQ(binding(17), Socket::disp::get_endian);
    // The secure socket inherits every accessor: its own copy of the map.
    const AotClassHook secure = kAbcInfo.classHooks[SecureSocket::kClassIndex];
    ASSERT_NE(secure, nullptr);
    EXPECT_NE(secure, binding);
    for (int32_t number = -1; number <= 64; ++number)
        EXPECT_EQ(secure(number), binding(number)) << number;
}

}  // namespace
}  // namespace tolvane::aot::api
