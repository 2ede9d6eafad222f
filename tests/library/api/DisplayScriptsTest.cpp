// The script initialisers of the display classes: each class object sits at
// its class index and was made in the scope chain of its base classes (the
// global object, then Object, then each base from the top down), so that its
// enclosing scope is its direct base.
#include "tests/library/api/EventClassesFixture.h"

#include "vm/objects/ClassClosure.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/ScopeChain.h"
#include "vm/objects/VTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane {
namespace display_scripts_test {

class DisplayScriptsTest : public EventClassesFixture {};

TEST_F(DisplayScriptsTest, EachClassIsMadeInTheScopeChainOfItsBases)
{
    const std::vector<const char*> dispatcher = {"Object", "zinth.events.EventDispatcher"};
    const std::vector<const char*> display = {"Object", "zinth.events.EventDispatcher", "zinth.display.DisplayObject"};
    const std::vector<const char*> interactive = {"Object", "zinth.events.EventDispatcher",
                                                  "zinth.display.DisplayObject", "zinth.display.InteractiveObject"};
    const struct Row {
        const char* cls;
        int32_t index;
        std::vector<const char*> scopes;
    } rows[] = {
        {"zinth.display.DisplayObject", 345, dispatcher},
        {"zinth.display.LoaderInfo", 352, dispatcher},
        {"zinth.printing.PrintJob", 358, dispatcher},
        {"zinth.media.Sound", 364, dispatcher},
        {"zinth.media.SoundChannel", 365, dispatcher},
        {"zinth.text.StyleSheet", 366, dispatcher},
        {"zinth.display.InteractiveObject", 406, display},
        {"zinth.display.AVM1Movie", 407, display},
        {"zinth.display.Bitmap", 408, display},
        {"zinth.display.MorphShape", 409, display},
        {"zinth.display.Shape", 410, display},
        {"zinth.text.StaticText", 411, display},
        {"zinth.media.Video", 412, display},
        {"zinth.display.DisplayObjectContainer", 425, interactive},
        {"zinth.display.SimpleButton", 426, interactive},
        {"zinth.text.TextField", 427, interactive},
        {"zinth.display.MovieClip", 437,
         {"Object", "zinth.events.EventDispatcher", "zinth.display.DisplayObject", "zinth.display.InteractiveObject",
          "zinth.display.DisplayObjectContainer", "zinth.display.Sprite"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.cls);
        ClassClosure* cls = apiClassNamed(row.cls);
        ASSERT_NE(cls, nullptr);
        EXPECT_EQ(toplevel->resolveClassById(row.index), cls);
        MethodEnv* init = cls->vtable->initEnvironment;
        ASSERT_NE(init, nullptr);
        const ScopeChain* scope = init->scope();
        ASSERT_NE(scope, nullptr);
        ASSERT_EQ(scope->getSize(), row.scopes.size() + 1);
        // The outermost scope is a global object, no class.
        const Atom global = scope->getScope(0);
        ASSERT_TRUE(isNonNullObject(global));
        EXPECT_EQ(dynamic_cast<ClassClosure*>(atomToObject(global)), nullptr);
        for (size_t i = 0; i < row.scopes.size(); ++i) {
            ClassClosure* expected = apiClassNamed(row.scopes[i]);
            ASSERT_NE(expected, nullptr) << row.scopes[i];
            EXPECT_EQ(scope->getScope(static_cast<uint32_t>(i + 1)), expected->toAtom()) << "scope " << i + 1;
        }
    }
}

// A native still marked as a placeholder raises Error 1001 when it runs;
// its built neighbours on the same object answer.
TEST_F(DisplayScriptsTest, APlaceholderNativeRaisesNotImplemented)
{
    // NetGroup's coverage getters are still placeholders; the dispatcher's
    // natives on the same object are built.
    ClassClosure* cls = apiClassNamed("zinth.net.NetGroup");
    ASSERT_NE(cls, nullptr);
    // Made under the toplevel's code (the object takes the running context).
    MethodFrameGuard running(core, toplevel->codeContext());
    ScriptObject* group = nullptr;
    const Raised made = raised([&] { group = keep(cls->createInstance(cls->ivtable(), cls->prototypePtr())); });
    ASSERT_FALSE(made.raised) << made.className << " " << made.id;
    ASSERT_NE(group, nullptr);
    const Raised placeholder = raised([&] { toplevel->getPublicProperty(group, "localCoverageFrom"); });
    EXPECT_TRUE(placeholder.raised);
    EXPECT_EQ(placeholder.className, "Error");
    EXPECT_EQ(placeholder.id, 1001);
    const Raised built = raised([&] { call(group, "hasEventListener", {str("netStatus")}); });
    EXPECT_FALSE(built.raised) << built.className << " " << built.id;
}

}  // namespace display_scripts_test
}  // namespace tolvane
