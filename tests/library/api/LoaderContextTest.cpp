// LoaderContext as content builds it (its fields after construction, code
// import by the constructing code's sandbox, the second name of
// allowCodeImport) and as the compiled Loader takes it: with no context and
// with a given one, the load natives' argument errors reach the caller.
#include "tests/library/api/EventClassesFixture.h"

#include "api/display/LoaderInfoObject.h"
#include "api/display/LoaderObject.h"
#include "library/api/events/EventPattern.h"
#include "player/security/SandboxType.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityDomain.h"
#include "player/security/UrlResolution.h"
#include "vm/core/MethodFrame.h"
#include "vm/objects/FunctionObject.h"
#include "vm/values/bytes/ByteArrayObject.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace tolvane {
namespace loader_context_test {

constexpr int32_t kLoaderId = 432;
constexpr const char* kContextClass = "zinth.system.LoaderContext";

class LoaderContextTest : public EventClassesFixture {
protected:
    void SetUp() override
    {
        EventClassesFixture::SetUp();
        if (HasFatalFailure())
            return;
        m_contextsRoot = std::make_unique<Krgc::GCRoot>(gc, &m_contexts, sizeof m_contexts);
    }
    void TearDown() override
    {
        m_contexts = {};
        m_contextsRoot.reset();
        EventClassesFixture::TearDown();
    }

    // A code context whose security domain has the sandbox type.
    PlayerCodeContext* codeContextOf(int32_t sandboxType)
    {
        auto* domain = new (gc) SecurityDomain(nullptr, sandboxType, UrlResolution(), true);
        auto* security =
            new (gc) SecurityContext(nullptr, nullptr, UrlResolution(), 10, true, false, domain, domain);
        CodeContext* api = toplevel->codeContext();
        auto* made = new (core->gc, Krgc::GC::kZero | Krgc::GC::kContainsPointers | Krgc::GC::kFinalize)
            PlayerCodeContext(api->domainEnv(), const_cast<uint32_t*>(core->newApiVersionSet(0)), nullptr, security);
        m_contexts.last = made;
        return made;
    }
    // new LoaderContext(args...) run as code of the context (none: no code
    // runs).
    ScriptObject* newContext(std::initializer_list<Atom> args, PlayerCodeContext* running = nullptr)
    {
        if (!running)
            return constructNamed(kContextClass, args);
        MethodFrameGuard pushed(core, running);
        return constructNamed(kContextClass, args);
    }
    bool flag(ScriptObject* object, const char* name) { return core->atomToBoolean(read(object, name)); }
    ByteArrayObject* byteArray(size_t length)
    {
        ClassClosure* cls = toplevel->byteArrayClass();
        auto* made = keep(static_cast<ByteArrayObject*>(cls->createInstance(cls->ivtable(), cls->prototypePtr())));
        const std::vector<uint8_t> data(length, 0x41);
        if (length)
            made->byteArray().write(data.data(), static_cast<uint32_t>(length));
        return made;
    }

private:
    // The context made last, kept while it runs.
    struct Contexts {
        PlayerCodeContext* last = nullptr;
    };
    Contexts m_contexts;
    std::unique_ptr<Krgc::GCRoot> m_contextsRoot;
};

TEST_F(LoaderContextTest, ConstructionSetsEveryField)
{
    ScriptObject* plain = newContext({});
    ASSERT_NE(plain, nullptr) << lastError.className << " " << lastError.id;
    EXPECT_FALSE(flag(plain, "checkPolicyFile"));
    for (const char* empty : {"applicationDomain", "securityDomain", "requestedContentParent", "parameters"})
        EXPECT_TRUE(atomIsNull(read(plain, empty))) << empty;
    EXPECT_EQ(printed(read(plain, "imageDecodingPolicy")), "onDemand");
    EXPECT_TRUE(flag(plain, "allowCodeImport"));

    ScriptObject* domain = constructNamed("zinth.system.ApplicationDomain", {});
    ASSERT_NE(domain, nullptr);
    ScriptObject* given = newContext({kTrueAtom, domain->toAtom(), kNullObjectAtom});
    ASSERT_NE(given, nullptr) << lastError.className << " " << lastError.id;
    EXPECT_TRUE(flag(given, "checkPolicyFile"));
    EXPECT_EQ(read(given, "applicationDomain"), domain->toAtom());
    EXPECT_TRUE(atomIsNull(read(given, "securityDomain")));
}

TEST_F(LoaderContextTest, CodeImportFollowsTheConstructingSandbox)
{
    struct Row {
        const char* name;
        int32_t sandbox;  // -1: no code runs
        bool allowed;
    } rows[] = {
        {"no running code", -1, true},
        {"remote", kSandboxRemote, true},
        {"local trusted", kSandboxLocalTrusted, true},
        {"application", kSandboxApplication, false},
    };
    for (const Row& row : rows) {
        ScriptObject* made = newContext({}, row.sandbox < 0 ? nullptr : codeContextOf(row.sandbox));
        ASSERT_NE(made, nullptr) << row.name << ": " << lastError.className << " " << lastError.id;
        EXPECT_EQ(flag(made, "allowCodeImport"), row.allowed) << row.name;
        EXPECT_EQ(flag(made, "allowLoadBytesCodeExecution"), row.allowed) << row.name;
    }
}

TEST_F(LoaderContextTest, AllowLoadBytesCodeExecutionIsAllowCodeImport)
{
    struct Row {
        const char* written;
        bool value;
        const char* readBack;
    } rows[] = {
        {"allowCodeImport", false, "allowLoadBytesCodeExecution"},
        {"allowLoadBytesCodeExecution", false, "allowCodeImport"},
        {"allowLoadBytesCodeExecution", true, "allowCodeImport"},
        {"allowCodeImport", true, "allowLoadBytesCodeExecution"},
    };
    ScriptObject* context = newContext({});
    ASSERT_NE(context, nullptr);
    for (const Row& row : rows) {
        lastError = raised([&] { toplevel->setPublicProperty(context, row.written, row.value ? kTrueAtom : kFalseAtom); });
        ASSERT_FALSE(lastError.raised) << row.written;
        EXPECT_EQ(flag(context, row.readBack), row.value) << row.written << " = " << row.value;
    }
}

// The JPEG context's generated constructor stores the deblocking filter and
// hands the other three arguments to LoaderContext's; the loader's read of
// the filter (content of version 10 and later) sees the stored value.
TEST_F(LoaderContextTest, JPEGContextStoresItsFilterAndTheLoaderReadsIt)
{
    ScriptObject* domain = constructNamed("zinth.system.ApplicationDomain", {});
    ASSERT_NE(domain, nullptr);
    struct Row {
        const char* name;
        std::vector<Atom> args;
        double deblocking;
        bool checkPolicyFile;
        Atom applicationDomain;
    } rows[] = {
        {"no arguments", {}, 0, false, kNullObjectAtom},
        {"a filter", {num(4.5)}, 4.5, false, kNullObjectAtom},
        {"every argument", {num(-2), kTrueAtom, domain->toAtom(), kNullObjectAtom}, -2, true, domain->toAtom()},
    };
    for (const Row& row : rows) {
        ClassClosure* cls = apiClassNamed("zinth.system.JPEGLoaderContext");
        ASSERT_NE(cls, nullptr) << lastError.className << " " << lastError.id;
        std::vector<Atom> argv{cls->toAtom()};
        argv.insert(argv.end(), row.args.begin(), row.args.end());
        Atom made = kNullObjectAtom;
        lastError = raised([&] { made = cls->construct(static_cast<int32_t>(row.args.size()), argv.data()); });
        ASSERT_FALSE(lastError.raised) << row.name << ": " << lastError.className << " " << lastError.id;
        ScriptObject* context = keep(atomToObject(made));
        EXPECT_EQ(core->atomToNumber(read(context, "deblockingFilter")), row.deblocking) << row.name;
        EXPECT_EQ(flag(context, "checkPolicyFile"), row.checkPolicyFile) << row.name;
        EXPECT_EQ(read(context, "applicationDomain"), row.applicationDomain) << row.name;
        EXPECT_EQ(printed(read(context, "imageDecodingPolicy")), "onDemand") << row.name;
        EXPECT_TRUE(toplevel->isInstanceOfClassId(made, 316)) << row.name;

        auto* loader = static_cast<LoaderObject*>(construct(kLoaderId, {}));
        ASSERT_NE(loader, nullptr) << row.name;
        MethodFrameGuard running(core, codeContextOf(kSandboxRemote));
        EXPECT_EQ(loader->_getJPEGLoaderContextdeblockingfilter(made), row.deblocking) << row.name;
        // A plain loader context has no filter to read.
        ScriptObject* plain = newContext({});
        ASSERT_NE(plain, nullptr);
        EXPECT_EQ(loader->_getJPEGLoaderContextdeblockingfilter(plain->toAtom()), 0) << row.name;
    }
}

// The compiled Loader builds a context when none is given and passes the
// given one on: either way the natives' checks reach the caller, and a
// context without an application domain gets one before them.
TEST_F(LoaderContextTest, LoadsWithAndWithoutAContextReachTheNatives)
{
    struct Row {
        const char* name;
        const char* method;
        bool nullArgument;
        bool withContext;
        const char* field;  // a field of the given context written first
        Atom value;
        int32_t id;
        const char* errorClass;
    } rows[] = {
        {"loadBytes, no context, empty bytes", "loadBytes", false, false, nullptr, kNullObjectAtom,
         LoaderObject::kEmptyBytes, "ArgumentError"},
        {"loadBytes, no context, null bytes", "loadBytes", true, false, nullptr, kNullObjectAtom,
         LoaderObject::kNullArgument, "TypeError"},
        {"loadBytes, context, empty bytes", "loadBytes", false, true, nullptr, kNullObjectAtom,
         LoaderObject::kEmptyBytes, "ArgumentError"},
        {"loadBytes, context asking for a policy file", "loadBytes", false, true, "checkPolicyFile", kTrueAtom,
         LoaderObject::kMustBeFalse, "IllegalOperationError"},
        {"load, no context, null request", "load", true, false, nullptr, kNullObjectAtom,
         LoaderObject::kNullArgument, "TypeError"},
        {"load, context, null request", "load", true, true, nullptr, kNullObjectAtom, LoaderObject::kNullArgument,
         "TypeError"},
        {"load, context without a decoding policy", "load", true, true, "imageDecodingPolicy", kNullStringAtom, 0,
         "ArgumentError"},
    };
    for (const Row& row : rows) {
        ScriptObject* loader = construct(kLoaderId, {});
        ASSERT_NE(loader, nullptr) << row.name;
        ScriptObject* context = row.withContext ? newContext({}) : nullptr;
        if (context && row.field)
            toplevel->setPublicProperty(context, row.field, row.value);
        const bool bytes = std::string(row.method) == "loadBytes";
        // Empty bytes fail before the context is checked (2100): a context
        // row gets a byte to load.
        const size_t length = row.id == LoaderObject::kMustBeFalse ? 1 : 0;
        const Atom first =
            row.nullArgument ? kNullObjectAtom : (bytes ? byteArray(length)->toAtom() : kNullObjectAtom);
        {
            // Content's code calls it (the current domain is the caller's).
            MethodFrameGuard running(core, codeContextOf(kSandboxRemote));
            call(loader, row.method, {first, context ? context->toAtom() : kNullObjectAtom});
        }
        EXPECT_TRUE(lastError.raised) << row.name;
        EXPECT_EQ(lastError.id, row.id) << row.name;
        EXPECT_EQ(lastError.className, row.errorClass) << row.name;
        if (context && row.id != 0) {
            EXPECT_TRUE(isNonNullObject(read(context, "applicationDomain"))) << row.name << ": a domain was made";
        }
    }
}

// A Function whose call answers the value the test gave it.
class AnsweringFunction final : public FunctionObject {
public:
    AnsweringFunction(VTable* vtable, MethodEnv* env) : FunctionObject(vtable, env) {}

    static AnsweringFunction* make(Toplevel* toplevel, Atom answer)
    {
        auto* model = static_cast<FunctionObject*>(toplevel->functionClass->prototypePtr());
        auto* f = ClassClosure::createSized<AnsweringFunction>(model->vtable, model->callMethodEnv());
        f->setDelegate(model);
        answers()[f] = answer;
        return f;
    }
    Atom call(int32_t, Atom*) override
    {
        ++calls()[this];
        const auto found = answers().find(this);
        return found == answers().end() ? kUndefinedAtom : found->second;
    }
    // Functions add no member: their slot area follows the native part.
    static std::unordered_map<const AnsweringFunction*, Atom>& answers()
    {
        static std::unordered_map<const AnsweringFunction*, Atom> table;
        return table;
    }
    static std::unordered_map<const AnsweringFunction*, int>& calls()
    {
        static std::unordered_map<const AnsweringFunction*, int> table;
        return table;
    }
};

constexpr const char* kPromiseListenerTypes[] = {"complete", "progress", "socketData", "close", "ioError"};

class LoaderFilePromiseTest : public LoaderContextTest {
protected:
    void TearDown() override
    {
        AnsweringFunction::answers().clear();
        AnsweringFunction::calls().clear();
        LoaderContextTest::TearDown();
    }
    // A file promise as the loader sees one: a dynamic event dispatcher
    // (a MovieClip) whose isAsync is given and whose open answers the
    // stream (null: none).
    EventDispatcherObject* promise(bool isAsync, Atom stream)
    {
        MethodFrameGuard running(core, toplevel->codeContext());
        auto* made = dynamic_cast<EventDispatcherObject*>(construct(DisplayObject::kMovieClipClassId, {}));
        EXPECT_NE(made, nullptr) << lastError.className << " " << lastError.id;
        if (!made)
            return nullptr;
        keep(made);
        toplevel->setPublicProperty(made, "isAsync", isAsync ? kTrueAtom : kFalseAtom);
        AnsweringFunction* open = keep(AnsweringFunction::make(toplevel, stream));
        toplevel->setPublicProperty(made, "open", open->toAtom());
        return made;
    }
    // Loader.loadFilePromise(promise) as the compiled class runs it (the
    // promise is given past the parameter's interface check).
    void loadFilePromise(LoaderObject* loader, ScriptObject* given)
    {
        MethodFrameGuard running(core, codeContextOf(kSandboxRemote));
        lastError = raised([&] {
            aot::api::Loader::loadFilePromise(loader, given, nullptr,
                                              aot::api::apiDirectEnv(aot::api::Loader::method::loadFilePromise));
        });
    }
    int listenerTypes(EventDispatcherObject* dispatcher)
    {
        int count = 0;
        for (const char* type : kPromiseListenerTypes)
            count += dispatcher->hasEventListener(core->internConstantCString(type)) ? 1 : 0;
        return count;
    }
    // The loaded counts of the "progress" events of the loader's
    // LoaderInfo, in order.
    std::vector<double>* recordProgress(LoaderObject* loader)
    {
        m_progress.clear();
        listen(loader->get_contentLoaderInfo(), "progress",
               [this](EventObject* e) { m_progress.push_back(core->atomToNumber(read(e, "bytesLoaded"))); });
        return &m_progress;
    }
    std::vector<std::string>* recordIoErrors(LoaderObject* loader)
    {
        m_ioErrors.clear();
        listen(loader->get_contentLoaderInfo(), "ioError",
               [this](EventObject* e) { m_ioErrors.push_back(printed(read(e, "errorID"))); });
        return &m_ioErrors;
    }
    // An uncompressed SWF file of exactly the length: an empty frame
    // rectangle, one frame and a filler tag of an unknown code.
    static std::vector<uint8_t> swfOfLength(uint32_t length)
    {
        const auto u16 = [](std::vector<uint8_t>& out, uint32_t v) {
            out.push_back(static_cast<uint8_t>(v));
            out.push_back(static_cast<uint8_t>(v >> 8));
        };
        const auto u32 = [&](std::vector<uint8_t>& out, uint32_t v) {
            u16(out, v & 0xFFFF);
            u16(out, v >> 16);
        };
        constexpr uint32_t kFixedBytes = 8 + 4 + 4 + 2 + 6 + 2;
        std::vector<uint8_t> file = {'F', 'W', 'S', 10};
        u32(file, length);
        file.insert(file.end(), {0x28, 0, 0, 0});  // a rectangle of 5-bit zeros
        u16(file, 0x1800);                         // 24 frames per second
        u16(file, 1);
        u16(file, 1 << 6);                         // ShowFrame
        u16(file, (1000 << 6) | 0x3F);             // filler, long header
        u32(file, length - kFixedBytes);
        file.resize(file.size() + (length - kFixedBytes), 0);
        u16(file, 0);                              // End
        return file;
    }
    bool promiseLoadingOf(LoaderObject* loader)
    {
        return core->atomToBoolean(aot::api::slotValue(loader, aot::api::Loader::slot::_isPromiseLoading));
    }
    Atom streamOf(const std::vector<uint8_t>& data)
    {
        ByteArrayObject* bytes = byteArray(0);
        if (!data.empty())
            bytes->byteArray().write(data.data(), static_cast<uint32_t>(data.size()));
        bytes->byteArray().setPosition(0);
        return bytes->toAtom();
    }

private:
    std::vector<double> m_progress;
    std::vector<std::string> m_ioErrors;
};

// A synchronous promise is read at once, in steps of 200000 bytes; the
// loading flag stays set until the next unload.
TEST_F(LoaderFilePromiseTest, ASynchronousPromiseIsFedIn200000ByteSteps)
{
    auto* loader = static_cast<LoaderObject*>(construct(kLoaderId, {}));
    ASSERT_NE(loader, nullptr);
    const std::vector<uint8_t> file = swfOfLength(450000);
    ASSERT_EQ(file.size(), 450000u);
    EventDispatcherObject* given = promise(false, streamOf(file));
    ASSERT_NE(given, nullptr);
    std::vector<double>* progress = recordProgress(loader);
    loadFilePromise(loader, given);
    ASSERT_FALSE(lastError.raised) << lastError.className << " " << lastError.id;
    ASSERT_GE(progress->size(), 3u);
    EXPECT_EQ(std::vector<double>(progress->begin(), progress->begin() + 3),
              (std::vector<double>{200000, 400000, 450000}));
    EXPECT_EQ(listenerTypes(given), 0) << "a synchronous promise is not listened to";
    EXPECT_TRUE(promiseLoadingOf(loader));
    call(loader, "unload");
    ASSERT_FALSE(lastError.raised) << lastError.className << " " << lastError.id;
    EXPECT_FALSE(promiseLoadingOf(loader));
}

// An asynchronous promise gets exactly five listeners ("progress" and
// "socketData" share one); the "complete" listener removes them all and
// completes the load with the stream's bytes; a later unload asks the
// dispatcher, taken as a file promise, to close.
TEST_F(LoaderFilePromiseTest, AnAsynchronousPromiseIsHeardUntilItCompletes)
{
    auto* loader = static_cast<LoaderObject*>(construct(kLoaderId, {}));
    ASSERT_NE(loader, nullptr);
    const std::vector<uint8_t> file = swfOfLength(1000);
    EventDispatcherObject* given = promise(true, streamOf(file));
    ASSERT_NE(given, nullptr);
    AnsweringFunction* close = keep(AnsweringFunction::make(toplevel, kUndefinedAtom));
    toplevel->setPublicProperty(given, "close", close->toAtom());
    std::vector<double>* progress = recordProgress(loader);
    loadFilePromise(loader, given);
    ASSERT_FALSE(lastError.raised) << lastError.className << " " << lastError.id;
    EXPECT_EQ(listenerTypes(given), 5);
    EXPECT_TRUE(progress->empty()) << "nothing is read before the promise reports";

    // The promise reports its end: the Loader's "complete" listener runs.
    auto* complete = dynamic_cast<EventObject*>(construct(kEventId, {str("complete")}));
    ASSERT_NE(complete, nullptr);
    {
        MethodFrameGuard running(core, codeContextOf(kSandboxRemote));
        lastError = raised([&] {
            aot::api::Loader::onPromiseComplete(loader, complete,
                                                aot::api::apiDirectEnv(aot::api::Loader::method::onPromiseComplete));
        });
    }
    ASSERT_FALSE(lastError.raised) << lastError.className << " " << lastError.id;
    EXPECT_EQ(listenerTypes(given), 0);
    ASSERT_FALSE(progress->empty());
    EXPECT_EQ(progress->front(), 1000);
    EXPECT_FALSE(promiseLoadingOf(loader));

    // The dispatcher stays the loader's, and unload takes it as a file
    // promise to close it: this one is none, so the close raises TypeError
    // 1009 (after the listeners went) and the promise's close never runs.
    call(loader, "unload");
    EXPECT_TRUE(lastError.raised);
    EXPECT_EQ(lastError.id, 1009);
    EXPECT_EQ(lastError.className, "TypeError");
    EXPECT_EQ(AnsweringFunction::calls()[close], 0);
    EXPECT_EQ(listenerTypes(given), 0);
}

// A promise that opens no stream: its listeners go and the load reports
// ioError 2032; a null promise raises 2007 before any load starts.
TEST_F(LoaderFilePromiseTest, NoStreamReports2032AndNoPromiseRaises2007)
{
    auto* loader = static_cast<LoaderObject*>(construct(kLoaderId, {}));
    ASSERT_NE(loader, nullptr);
    EventDispatcherObject* given = promise(true, kNullObjectAtom);
    ASSERT_NE(given, nullptr);
    std::vector<std::string>* ioErrors = recordIoErrors(loader);
    loadFilePromise(loader, given);
    ASSERT_FALSE(lastError.raised) << lastError.className << " " << lastError.id;
    EXPECT_EQ(listenerTypes(given), 0);
    EXPECT_EQ(*ioErrors, std::vector<std::string>({"2032"}));

    loadFilePromise(loader, nullptr);
    EXPECT_TRUE(lastError.raised);
    EXPECT_EQ(lastError.id, 2007);
    EXPECT_EQ(lastError.className, "ArgumentError");
}

}  // namespace loader_context_test
}  // namespace tolvane
