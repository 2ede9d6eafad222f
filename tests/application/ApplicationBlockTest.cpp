// The application block as the executable carries it: the descriptor that installing the block
// makes the only application descriptor, its tables (compiled code for every method, one
// activation initialiser, an interface function for every class), the stub that loads it and
// the changed stub that is refused, the machine's layout of its 25 classes against the
// generated one, and the document class: its constructor's slot defaults and frame scripts,
// and the memory game's logic that is not written yet raising Error 1001.
#include "tests/application/ApplicationMovieTest.h"

#include "api.ids.h"
#include "app.ids.h"
#include "application/ApplicationBlock.h"
#include "tests/tools/abcgen/glue/LayoutFacts.h"

#include "vm/compiled/ApplicationDescriptors.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/PoolObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace application_test {

namespace app = tolvane::aot::app;
namespace api = tolvane::aot::api;

TEST(ApplicationBlockTables, InstallingTheBlockMakesItTheOnlyDescriptorItsStubNames)
{
    const std::vector<uint8_t> stub = coreplayer_test::fileBytes(ZINTH_APP_STUB);
    ASSERT_EQ(stub.size(), tolvane::AbcLoader::kStubBytes);
    app::installApplicationBlock();
    EXPECT_EQ(tolvane::ApplicationDescriptors::count(), 1u);
    EXPECT_EQ(tolvane::ApplicationDescriptors::findByDigest(stub.data() + 4), &app::applicationDescriptor());
    EXPECT_EQ(&app::applicationDescriptor(), &app::kAbcInfo);
    // The stub is the version word 0 and the descriptor's digest.
    EXPECT_EQ(std::vector<uint8_t>(stub.begin(), stub.begin() + 4), std::vector<uint8_t>(4, 0));
    // No other digest names it: any one byte changed misses.
    for (size_t i = 0; i < tolvane::AotAbcInfo::kDigestBytes; ++i) {
        std::vector<uint8_t> changed(stub.begin() + 4, stub.end());
        changed[i] ^= 0x01;
        EXPECT_EQ(tolvane::ApplicationDescriptors::findByDigest(changed.data()), nullptr) << "byte " << i;
    }
    tolvane::ApplicationDescriptors::install(nullptr, 0);
}

TEST(ApplicationBlockTables, EveryMethodHasItsCodeAndOneMethodAnActivationInitialiser)
{
    const tolvane::AotAbcInfo& info = app::kAbcInfo;
    EXPECT_EQ(info.methodCount, app::kMethodCount);
    EXPECT_EQ(info.methodCount, 315u);
    EXPECT_EQ(info.classCount, 25u);
    EXPECT_EQ(app::kScriptCount, 25u);
    EXPECT_GT(info.abcLength, 0u);
    EXPECT_EQ(info.debugInfo, nullptr);
    // Hand-written, generated and placeholder bodies alike: no method of the block is native.
    for (uint32_t m = 0; m < info.methodCount; ++m)
        EXPECT_NE(info.compiledMethod(m), nullptr) << "method " << m;
    // traeraescenario's activation initialiser is the block's last method; no other method has one.
    ASSERT_EQ(info.activationInitCount, info.methodCount);
    const uint32_t owner = app::MainTimeline::method::traeraescenario;
    for (uint32_t m = 0; m < info.activationInitCount; ++m) {
        const tolvane::AotActivationInit& record = info.activationInits[m];
        if (m == owner) {
            EXPECT_EQ(record.initMethod, info.methodCount - 1);
            EXPECT_EQ(record.initCode, info.compiledMethod(record.initMethod));
        } else {
            EXPECT_EQ(record.initMethod, tolvane::AotActivationInit::kNoInitMethod) << "method " << m;
            EXPECT_EQ(record.initCode, nullptr) << "method " << m;
        }
    }
    // The multiname records end with a null one, after as many as the ids header counts.
    uint32_t records = 0;
    while (info.multinameCells[records])
        ++records;
    EXPECT_EQ(records, app::kMultinameCount);
}

TEST(ApplicationBlockTables, EveryClassMapsTheFiveDispatcherMethodsAndNothingElse)
{
    // The interface numbers of IEventDispatcher's methods and the dispatch ids of
    // EventDispatcher's, as the API block gives them.
    const struct {
        const char* method;
        uint32_t number;
        int32_t disp;
    } methods[] = {
        {"addEventListener", api::IEventDispatcher::inum::addEventListener, api::EventDispatcher::disp::addEventListener},
        {"removeEventListener", api::IEventDispatcher::inum::removeEventListener,
         api::EventDispatcher::disp::removeEventListener},
        {"dispatchEvent", api::IEventDispatcher::inum::dispatchEvent, api::EventDispatcher::disp::dispatchEvent},
        {"hasEventListener", api::IEventDispatcher::inum::hasEventListener, api::EventDispatcher::disp::hasEventListener},
        {"willTrigger", api::IEventDispatcher::inum::willTrigger, api::EventDispatcher::disp::willTrigger},
    };
    for (uint32_t k = 0; k < 5; ++k) {
        EXPECT_EQ(methods[k].number, 35 + k) << methods[k].method;
        EXPECT_EQ(methods[k].disp, static_cast<int32_t>(6 + k)) << methods[k].method;
    }
    const uint32_t others[] = {0, 1, 34, 40, 62, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu};
    ASSERT_EQ(app::kAbcInfo.classCount, 25u);
    for (uint32_t c = 0; c < app::kAbcInfo.classCount; ++c) {
        const tolvane::AotClassHook hook = app::kAbcInfo.classHooks[c];
        ASSERT_NE(hook, nullptr) << "class " << c;
        for (const auto& m : methods)
            EXPECT_EQ(hook(static_cast<int32_t>(m.number)), m.disp) << "class " << c << " " << m.method;
        for (uint32_t number : others)
            EXPECT_EQ(hook(static_cast<int32_t>(number)), -1) << "class " << c << " number " << number;
    }
}

class ApplicationBlockRun : public ApplicationMovieTest {};

TEST_F(ApplicationBlockRun, TheStubLoadsTheBlockAndTheMachineAgreesWithItsLayoutOfEveryClass)
{
    start();
    ASSERT_FALSE(HasFatalFailure());
    // The block's first environment took the descriptor's cell.
    tolvane::AbcEnv* env = *app::kAbcInfo.abcEnvCell;
    ASSERT_NE(env, nullptr);
    tolvane::PoolObject* pool = env->pool();
    ASSERT_EQ(pool->classCount(), 25u);
    ASSERT_EQ(app::facts::kClassCount, 25u);
    tolvane::Toplevel* toplevel = document->toplevel();
    const Raised resolved = run([&] { tolvane::layoutcheck::resolveClasses(pool, toplevel); });
    ASSERT_FALSE(resolved.raised) << resolved.text;
    for (const std::string& fault : tolvane::layoutcheck::compare(app::facts::kClasses, app::facts::kClassCount, pool))
        ADD_FAILURE() << fault;
    // Each class the movie binds is the instance's class, under its qualified name.
    const struct {
        const char* place;
        const char* className;
    } bound[] = {{"objeto1", "S_95"}, {"objeto2", "S_92"},  {"icono7", "S_70"},
                 {"semaforo", "S_97"}, {"intro", "S_22"},    {"pieza", "objetos"}};
    for (const auto& b : bound)
        EXPECT_EQ(text(clip(b.place)->traits()->name()), b.className) << b.place;
    EXPECT_EQ(text(catalogue()->traits()->name()), "S_103");
    EXPECT_EQ(trace->text, "");
}

TEST_F(ApplicationBlockRun, AStubWithOneDigestByteChangedIsRefusedWithVerifyError1107)
{
    for (const size_t byte : {size_t{4}, size_t{13}, size_t{23}}) {
        SCOPED_TRACE("stub byte " + std::to_string(byte));
        TearDown();
        SetUp();
        std::vector<uint8_t> changed = appStub;
        changed[byte] ^= 0x80;
        movie = coreplayer_test::loadRootMovie(player.get(), clipMovie(changed, hostStub));
        ASSERT_NE(movie, nullptr);
        tick(3);
        EXPECT_NE(trace->text.find("VerifyError: Error #1107"), std::string::npos) << trace->text;
        // Nothing of the block was loaded: no clip of the movie has one of its classes.
        EXPECT_EQ(*app::kAbcInfo.abcEnvCell, nullptr);
    }
}

// The movie whose document class is the application's own: 307 frames, nothing on them.
std::vector<uint8_t> documentMovie(const std::vector<uint8_t>& appStub)
{
    swftest::SwfMovieBuilder b;
    b.version(10).frameRate(24 << 8);
    b.frameRect({0, kStageWidth * 20, 0, kStageHeight * 20, {}});
    b.add(swftest::fileAttributes());
    b.add(swftest::doAbc2(0, "cosvela_qdx", appStub));
    const swftest::AssetEntry entries[] = {{0, "cosvela_qdx.MainTimeline"}};
    b.add(swftest::symbolClass(entries));
    for (int frame = 0; frame < 307; ++frame)
        b.add(swftest::showFrame());
    b.add(swftest::end());
    return b.bytes();
}

class DocumentClassRun : public ApplicationMovieTest {
protected:
    void startDocument()
    {
        ASSERT_NO_FATAL_FAILURE(playUntilDocumentRuns(documentMovie(appStub), movie));
        document = dynamic_cast<MovieClipObject*>(movie->rootNode()->getScriptObject());
        ASSERT_NE(document, nullptr);
        ASSERT_EQ(text(document->traits()->name()), "MainTimeline");
    }
};

TEST_F(DocumentClassRun, TheConstructorGivesTheSlotsTheirDefaultsAndRegistersNineFrameScripts)
{
    startDocument();
    ASSERT_FALSE(HasFatalFailure());
    namespace slot = app::MainTimeline::slot;
    // Number slots NaN, untyped ones undefined, display slots null (no child is on the frames).
    for (uint32_t id : {slot::i, slot::nivel, slot::reinicios, slot::fallos, slot::num})
        EXPECT_TRUE(std::isnan(core->atomToNumber(documentSlot(id)))) << "slot " << id;
    for (uint32_t id : {slot::niveltx, slot::reiniciostx, slot::fallostx, slot::num1, slot::num10, slot::contador,
                        slot::a})
        EXPECT_EQ(documentSlot(id), tolvane::kUndefinedAtom) << "slot " << id;
    for (uint32_t id : {slot::caja_fallos, slot::objeto1, slot::semaforo, slot::bcomprobar, slot::b16})
        EXPECT_TRUE(tolvane::atomIsNull(documentSlot(id))) << "slot " << id;
    // Frames 1 and 300 to 307 have their scripts (indices from 0), no other frame has one.
    std::vector<int32_t> scripted;
    for (int32_t frame = 0; frame < 307; ++frame) {
        if (document->hasFrameScript(frame))
            scripted.push_back(frame);
    }
    EXPECT_EQ(scripted, (std::vector<int32_t>{0, 299, 300, 301, 302, 303, 304, 305, 306}));
}

}  // namespace application_test
