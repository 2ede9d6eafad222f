// The context-menu natives: the clipboard items a ContextMenu gets by the
// content version that makes it, and a chosen ContextMenuItem's "select"
// events followed by "menuItemSelect" with the pointer's interactive object
// and the menu's owner, its answer and the containment of listener errors.
#include "tests/library/api/MenuFixture.h"

#include "api/display/DisplayObject.h"
#include "library/api/display/MenuClasses.h"
#include "player/core/CorePlayer.h"
#include "player/security/SandboxType.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityDomain.h"
#include "player/security/UrlResolution.h"
#include "player/swf/ScriptPlayer.h"
#include "player/display/node/SObject.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "vm/gc/GCRoot.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tolvane {
namespace context_menu_test {

// Builds context menus and items as content of a chosen version, has an item report its selection,
// and compares what recording listeners saw. The fixture makes a code context carrying the
// version, runs the menu's constructor under it and links the new item to the menu through their
// core objects. The tests then set the menu's owner and pointer node on the player, call
// dispatchSelect and read the recorded events. Those two player settings are shared state, so they
// must be in place before the dispatch and are reset in TearDown.
constexpr int32_t kClipboardItemsClassId = 175;
constexpr int32_t kContextMenuEventClassId = 277;

class ContextMenuTest : public MenuFixture {
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so without this test
        // the next line would go on with a fixture that is half built.
        if (HasFatalFailure())
            return;
        // Roots the whole struct by address and size, so the collector finds a context through
        // m_contexts after asVersion has returned. It has to follow the base SetUp, which provides
        // gc.
        m_contextsRoot = std::make_unique<Krgc::GCRoot>(gc, &m_contexts, sizeof m_contexts);
    }
    void TearDown() override
    {
        // TearDown also runs after a failed SetUp, when there may be no player.
        if (player) {
            player->setContextMenuNode(nullptr);
            player->setContextMenuOwner(nullptr);
        }
        m_contexts = {};
        // The root is registered with gc, so it is released before the base class tears its part
        // down.
        m_contextsRoot.reset();
        MenuFixture::TearDown();
    }

    // Code of the content version, running while body runs.
    void asVersion(int32_t version, const std::function<void()>& body)
    {
        // One domain serves as both domain arguments of the security context; the version is what
        // differs from call to call.
        auto* domain = new (gc) SecurityDomain(nullptr, kSandboxRemote, UrlResolution(), true);
        auto* security =
            new (gc) SecurityContext(nullptr, nullptr, UrlResolution(), version, true, false, domain, domain);
        auto* context = new (core->gc, Krgc::GC::kZero | Krgc::GC::kContainsPointers | Krgc::GC::kFinalize)
            PlayerCodeContext(toplevel->codeContext()->domainEnv(), const_cast<uint32_t*>(core->newApiVersionSet(0)),
                              nullptr, security);
        // The slot index wraps while used keeps counting: the ninth context has used at 8, and 8 %
        // 8 puts it in slot 0 over the first. The eight latest contexts therefore stay rooted, and
        // an older one is no longer held from here.
        m_contexts.items[m_contexts.used++ % 8] = context;
        // The guard makes the new context the running code until this function returns, so body
        // must do its version-dependent work before then and not defer it.
        MethodFrameGuard running(core, context);
        body();
    }
    ContextMenuObject* newContextMenu(int32_t version)
    {
        ContextMenuObject* made = nullptr;
        asVersion(version, [&] { made = dynamic_cast<ContextMenuObject*>(constructNamed("zinth.ui.ContextMenu", {})); });
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value. Callers get null on failure and must check it themselves.
        EXPECT_NE(made, nullptr) << lastError.className << " " << lastError.id;
        return made;
    }
    ContextMenuItemObject* newContextItem(ContextMenuObject* menu, const char* caption)
    {
        auto* item = dynamic_cast<ContextMenuItemObject*>(
            constructNamed("zinth.ui.ContextMenuItem", {core->newStringFromUtf8CString(caption)->toAtom()}));
        EXPECT_NE(item, nullptr) << lastError.className << " " << lastError.id;
        // A null menu is allowed and leaves the item unattached.
        if (item && menu) {
            EXPECT_NE(menu->ensureCoreMenu()->addItem(item->ensureCoreItem()), nullptr);
        }
        return item;
    }
    // The menuItemSelect events heard at the dispatcher: their mouse
    // targets and owners, and whether they could be cancelled.
    struct Heard {
        Atom mouseTarget;
        Atom owner;
        bool cancelable;
        bool isContextMenuEvent;
    };
    // The listener keeps the heard pointer, so the vector must outlive the last dispatch. Values
    // are read while the event is being delivered, and prevent cancels only after they are
    // recorded.
    void hear(EventDispatcherObject* at, std::vector<Heard>* heard, bool prevent = false)
    {
        listen(at, "menuItemSelect", [this, heard, prevent](EventObject* e) {
            heard->push_back({read(e, "mouseTarget"), read(e, "contextMenuOwner"), read(e, "cancelable") == kTrueAtom,
                              toplevel->isInstanceOfClassId(e->toAtom(), kContextMenuEventClassId)});
            if (prevent)
                e->preventDefault();
        });
    }

private:
    struct Contexts {
        PlayerCodeContext* items[8] = {};
        size_t used = 0;
    };
    Contexts m_contexts;
    // Declared after m_contexts so that it is destroyed first, and the root never outlives the
    // memory it covers.
    std::unique_ptr<Krgc::GCRoot> m_contextsRoot;
};

TEST_F(ContextMenuTest, ContentOfVersionTenAndLaterGetsItsOwnClipboardItems)
{
    // The rows sit on both sides of the boundary: 9 is the last version without items, 10 the
    // first with them.
    const struct Row {
        int32_t version;
        bool items;
    } rows[] = {{8, false}, {9, false}, {10, true}, {11, true}};
    ScriptObject* earlier = nullptr;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.version);
        ContextMenuObject* menu = newContextMenu(row.version);
        ASSERT_NE(menu, nullptr);
        ScriptObject* items = menu->clipboardItemsObject();
        EXPECT_EQ(items != nullptr, row.items);
        // Versions 8 and 9 stop here, since the class check below needs an object.
        if (!items)
            continue;
        EXPECT_TRUE(toplevel->isInstanceOfClassId(items->toAtom(), kClipboardItemsClassId));
        // For version 10 earlier is still null, so this comparison first means something at
        // version 11, against version 10's items.
        EXPECT_NE(items, earlier) << "each menu its own";
        earlier = items;
    }
}

TEST_F(ContextMenuTest, AChosenItemDispatchesSelectThenMenuItemSelectWithThePointersInteractiveObject)
{
    ContextMenuObject* menu = newContextMenu(10);
    ASSERT_NE(menu, nullptr);
    ContextMenuItemObject* item = newContextItem(menu, "Play");
    ASSERT_NE(item, nullptr);
    std::vector<std::string> order;
    listen(item, "select", [&](EventObject*) { order.push_back("select at the item"); });
    listen(menu, "select", [&](EventObject*) { order.push_back("select at the menu"); });
    std::vector<Heard> heard;
    listen(item, "menuItemSelect", [&](EventObject*) { order.push_back("menuItemSelect"); });
    // A second listener on the same item: the one above records the order, this one the event's
    // properties, and it also tries to cancel.
    hear(item, &heard, true);

    // The owner, the root clip of a movie holding a bitmap; the pointer was
    // over the bitmap.
    swftest::SwfMovieBuilder movieBytes;
    movieBytes.version(10).frameRate(0x1800);
    movieBytes.add(swftest::fileAttributes());
    movieBytes.add(swftest::showFrame());
    movieBytes.add(swftest::end());
    ASSERT_NE(apiClassNamed("zinth.display.Sprite"), nullptr);
    ScriptPlayer* movie = coreplayer_test::loadRootMovie(player.get(), movieBytes.bytes(), "http://example.com/m.swf");
    ASSERT_NE(movie, nullptr);
    coreplayer_test::tickOneFrame(player.get(), clock);
    SObject* rootNode = movie->rootNode();
    // A missing root node becomes a null owner, which the assertion below reports instead of a
    // crash.
    ScriptObject* owner = rootNode ? rootNode->getScriptObject() : nullptr;
    ASSERT_NE(owner, nullptr);
    ScriptObject* shape = nullptr;
    asVersion(10, [&] { shape = constructNamed("zinth.display.Bitmap", {}); });
    ASSERT_NE(shape, nullptr) << lastError.className << " " << lastError.id;
    // This makes the owner the bitmap's parent, which the expected mouse target depends on.
    call(owner, "addChild", {shape->toAtom()});
    ASSERT_FALSE(lastError.raised) << lastError.className << " " << lastError.id;
    auto* shapeObject = dynamic_cast<DisplayObject*>(shape);
    ASSERT_TRUE(shapeObject && shapeObject->node());
    player->setContextMenuOwner(owner);
    player->setContextMenuNode(shapeObject->node());

    // Not cancelable: the listener's preventDefault changes no answer.
    EXPECT_FALSE(item->dispatchSelect());
    // Compared before the later dispatches, which append to the same vector.
    EXPECT_EQ(order, (std::vector<std::string>{"select at the item", "select at the menu", "menuItemSelect"}));
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_TRUE(heard[0].isContextMenuEvent);
    EXPECT_FALSE(heard[0].cancelable);
    EXPECT_EQ(heard[0].mouseTarget, owner->toAtom()) << "the bitmap is not interactive: its parent is the target";
    EXPECT_EQ(heard[0].owner, owner->toAtom());

    // The node under the pointer an interactive object itself.
    player->setContextMenuNode(rootNode);
    // Emptied so that heard[0] belongs to the coming dispatch.
    heard.clear();
    EXPECT_FALSE(item->dispatchSelect());
    ASSERT_EQ(heard.size(), 1u);
    // The same answer as before by a shorter way: the node's own object is the target, with no
    // step up to a parent.
    EXPECT_EQ(heard[0].mouseTarget, owner->toAtom());

    // No node recorded: a null mouse target.
    player->setContextMenuNode(nullptr);
    heard.clear();
    EXPECT_FALSE(item->dispatchSelect());
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].mouseTarget, kNullObjectAtom);
}

TEST_F(ContextMenuTest, WithoutAMenuItemSelectListenerOnlyTheSelectEventsAreDispatched)
{
    ContextMenuObject* menu = newContextMenu(9);
    ASSERT_NE(menu, nullptr);
    ContextMenuItemObject* item = newContextItem(menu, "Quality");
    ASSERT_NE(item, nullptr);
    int selects = 0;
    listen(menu, "select", [&](EventObject*) { ++selects; });
    std::vector<Heard> heardAtMenu;
    // A menu's listener is not on the item's path: the item does not
    // dispatch the event.
    hear(menu, &heardAtMenu);
    EXPECT_FALSE(item->dispatchSelect());
    // The menu hears the item's select because newContextItem linked the two.
    EXPECT_EQ(selects, 1);
    EXPECT_TRUE(heardAtMenu.empty());
}

TEST_F(ContextMenuTest, AMenuItemSelectListenerErrorIsReportedAndAnswersFalse)
{
    ContextMenuObject* menu = newContextMenu(10);
    // Made before the null check, which is fine because newContextItem accepts a null menu.
    ContextMenuItemObject* item = newContextItem(menu, "Boom");
    ASSERT_TRUE(menu && item);
    listen(item, "menuItemSelect", [&](EventObject*) { toplevel->throwTypeError(1009); });
    const std::string before = consoleText();
    // Starts as true so that false proves dispatchSelect returned: an escaping error would skip
    // the assignment and leave it true.
    bool answer = true;
    const Raised r = raised([&] { answer = item->dispatchSelect(); });
    EXPECT_FALSE(r.raised) << "nothing reaches the platform's caller";
    EXPECT_FALSE(answer);
    EXPECT_NE(consoleText(), before) << "reported as uncaught";
}

}  // namespace context_menu_test
}  // namespace tolvane
