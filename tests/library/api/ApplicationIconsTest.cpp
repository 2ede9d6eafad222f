// The dock and system-tray icons: content cannot construct them; without a
// native icon they answer as this host's icons do; with a recording native
// icon attached, every member forwards what it was given.
#include "tests/library/api/EventClassesFixture.h"

#include "api/desktop/ApplicationIconObjects.h"
#include "api/desktop/MenuObject.h"
#include "vm/gc/SystemAlloc.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane {
namespace application_icons_test {

constexpr int32_t kDockIconId = 428;
constexpr int32_t kSystemTrayIconId = 430;

// What a native icon was told.
struct Record {
    // Holds the latest list only, while the other vectors grow with each call and so also show how
    // many calls were made.
    std::vector<SBitmapCore*> bitmaps;
    std::vector<Menu*> menus;
    std::vector<int32_t> bounces;
    std::vector<String*> tooltips;
    // Kept out of the icon so that it can still be read after the icon is gone.
    int destroyed = 0;
};

// Keeps the list it was given and hands out copies of it.
template <class Base>
class RecordingIcon : public Base {
public:
    explicit RecordingIcon(Record* record) : m_record(record) {}
    ~RecordingIcon() override { ++m_record->destroyed; }
    void setBitmaps(SBitmapCore** list) override
    {
        m_record->bitmaps.clear();
        for (SBitmapCore** at = list; *at; ++at)
            m_record->bitmaps.push_back(*at);
        // The list belongs to the receiver, so it is freed here once its pointers are copied; the
        // caller must have got it from systemAlloc.
        Krgc::systemFree(list);
    }
    SBitmapCore** bitmaps() override
    {
        // One slot more than the bitmaps, for the closing null: two bitmaps take three pointers,
        // and an empty record gives a list holding just the null. The icon keeps no pointer to the
        // block, so freeing it falls to the caller.
        auto** list = static_cast<SBitmapCore**>(
                Krgc::systemAlloc((m_record->bitmaps.size() + 1) * sizeof(SBitmapCore*), 0));
        for (size_t i = 0; i < m_record->bitmaps.size(); ++i)
            list[i] = m_record->bitmaps[i];
        list[m_record->bitmaps.size()] = nullptr;
        return list;
    }
    int32_t height() override { return 16; }
    int32_t width() override { return 32; }
    void setMenu(Menu* menu) override { m_record->menus.push_back(menu); }

protected:
    Record* m_record;
};

class RecordingTrayIcon final : public RecordingIcon<PlatformSystemTrayIcon> {
public:
    using RecordingIcon::RecordingIcon;
    void setTooltip(String* tooltip) override { m_record->tooltips.push_back(tooltip); }
};

class RecordingDockIcon final : public RecordingIcon<PlatformDockIcon> {
public:
    using RecordingIcon::RecordingIcon;
    void bounce(int32_t priority) override { m_record->bounces.push_back(priority); }
};

class ApplicationIconsTest : public EventClassesFixture {
protected:
    // dynamic_cast gives null when the instance is of another class, so the tests check the
    // pointer before they use it.
    SystemTrayIconObject* tray() { return dynamic_cast<SystemTrayIconObject*>(instanceWithoutConstructor(kSystemTrayIconId)); }
    DockIconObject* dock() { return dynamic_cast<DockIconObject*>(instanceWithoutConstructor(kDockIconId)); }
    MenuObject* menu() { return dynamic_cast<MenuObject*>(constructNamed("zinth.display.NativeMenu", {})); }
    ArrayObject* array(std::initializer_list<Atom> values)
    {
        ArrayObject* made = static_cast<ArrayClass*>(toplevel->arrayClass.value())->newArray();
        for (Atom value : values)
            made->push(&value, 1);
        return made;
    }
    // Answers 0 when the body raised nothing, so comparing with 0 is how these tests state that a
    // call was accepted.
    int32_t raisedId(const std::function<void()>& body)
    {
        const Raised r = raised(body);
        return r.raised ? r.id : 0;
    }
};

TEST_F(ApplicationIconsTest, ContentCannotConstructEitherIcon)
{
    for (const char* name : {"zinth.desktop.DockIcon", "zinth.desktop.SystemTrayIcon"}) {
        EXPECT_EQ(constructNamed(name, {}), nullptr) << name;
        EXPECT_EQ(lastError.className, "ArgumentError") << name;
        EXPECT_EQ(lastError.id, 2012) << name;
    }
    EXPECT_EQ(core->atomToNumber(read(apiClass("zinth.desktop.SystemTrayIcon"), "MAX_TIP_LENGTH")), 63.0);
}

// With nothing attached, a null bitmap list or a null bounce priority passes silently; the later
// tests show both raising 2007 once a native icon is there.
TEST_F(ApplicationIconsTest, WithoutANativeIconTheIconsKeepOnlyTheTooltip)
{
    SystemTrayIconObject* t = tray();
    DockIconObject* d = dock();
    ASSERT_TRUE(t && d);
    ArrayObject* first = t->get_bitmaps();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getLength(), 0u);
    EXPECT_NE(t->get_bitmaps(), first) << "a new Array on every read";
    EXPECT_EQ(d->get_bitmaps()->getLength(), 0u);
    EXPECT_EQ(raisedId([&] { t->set_bitmaps(nullptr); }), 0) << "no argument test";
    EXPECT_EQ(raisedId([&] { d->set_bitmaps(nullptr); }), 0);
    EXPECT_EQ(raisedId([&] { d->bounce(nullptr); }), 0);
    EXPECT_EQ(t->get_width() + t->get_height() + d->get_width() + d->get_height(), 0);
    MenuObject* m = menu();
    ASSERT_NE(m, nullptr);
    t->set_menu(m);
    d->set_menu(m);
    EXPECT_EQ(t->get_menu(), nullptr) << "not kept without a native icon";
    EXPECT_EQ(d->get_menu(), nullptr);
    // The core menu is made on demand when an attached icon needs it, so setting a menu here must
    // leave coreMenu null.
    EXPECT_EQ(m->coreMenu.value(), nullptr) << "no core menu made for nobody";
    // 100 characters, well past the 63 of MAX_TIP_LENGTH, so a setter that cut or refused at that
    // limit would fail.
    const std::string longTip(100, 't');
    t->set_tooltip(core->newStringFromUtf8CString(longTip.c_str()));
    EXPECT_EQ(text(t->get_tooltip()), longTip) << "no length limit";
    t->set_tooltip(nullptr);
    EXPECT_EQ(t->get_tooltip(), nullptr);
}

TEST_F(ApplicationIconsTest, ANativeTrayIconHearsItsBitmapsTooltipAndMenu)
{
    SystemTrayIconObject* t = tray();
    ASSERT_NE(t, nullptr);
    Record record;
    // The tray takes ownership of the icon, hence the bare new; the record stays with the test and
    // has to outlive the icon, whose destructor writes to it.
    t->attachNativeIcon(new RecordingTrayIcon(&record));
    EXPECT_EQ(t->get_width(), 32);
    EXPECT_EQ(t->get_height(), 16);

    ScriptObject* bitmap = constructNamed("zinth.display.BitmapData", {integer(4), integer(4)});
    ASSERT_NE(bitmap, nullptr) << lastError.className << " " << lastError.id;
    EXPECT_EQ(raisedId([&] { t->set_bitmaps(array({bitmap->toAtom(), bitmap->toAtom()})); }), 0);
    ASSERT_EQ(record.bitmaps.size(), 2u);
    EXPECT_NE(record.bitmaps[0], nullptr);
    ArrayObject* back = t->get_bitmaps();
    ASSERT_EQ(back->getLength(), 2u);
    EXPECT_NE(back->getUintProperty(0), bitmap->toAtom()) << "new BitmapData objects share the bitmap";
    EXPECT_NE(t->get_bitmaps()->getUintProperty(0), back->getUintProperty(0)) << "new on every read";
    // The refusals: a null list, an element that is no bitmap.
    EXPECT_EQ(raisedId([&] { t->set_bitmaps(nullptr); }), 2007);
    EXPECT_EQ(raisedId([&] { t->set_bitmaps(array({str("no bitmap")})); }), 2005);
    // The size is still the 2 of the accepted call: setBitmaps clears the record first, so a
    // refused list that got through would have changed it.
    EXPECT_EQ(record.bitmaps.size(), 2u) << "a refused list reaches nothing";

    String* tip = core->newStringFromUtf8CString("tip");
    t->set_tooltip(tip);
    ASSERT_EQ(record.tooltips.size(), 1u);
    EXPECT_EQ(record.tooltips[0], tip);
    MenuObject* m = menu();
    ASSERT_NE(m, nullptr);
    t->set_menu(m);
    EXPECT_EQ(t->get_menu(), m);
    t->set_menu(nullptr);
    EXPECT_EQ(t->get_menu(), nullptr);
    ASSERT_EQ(record.menus.size(), 2u);
    EXPECT_EQ(record.menus[0], m->coreMenu.value()) << "the menu's core menu, made for the icon";
    EXPECT_NE(record.menus[0], nullptr);
    EXPECT_EQ(record.menus[1], nullptr);
    // A second native icon takes the place of the first, which goes.
    Record second;
    // Replacing has to destroy the old icon at once and exactly once, without touching the new
    // one.
    t->attachNativeIcon(new RecordingTrayIcon(&second));
    EXPECT_EQ(record.destroyed, 1);
    EXPECT_EQ(second.destroyed, 0);
    // Detaching destroys the one held (its record lives on this stack).
    t->attachNativeIcon(nullptr);
    EXPECT_EQ(second.destroyed, 1);
}

TEST_F(ApplicationIconsTest, ANativeDockIconBouncesByThePrioritysCharacters)
{
    DockIconObject* d = dock();
    ASSERT_NE(d, nullptr);
    Record record;
    // A dock icon stays the caller's, unlike the tray's, so it can sit on the stack; deleting it
    // through the dock would be invalid. Being declared after the record, it is destroyed before
    // it, and its destructor still finds a live record.
    RecordingDockIcon icon(&record);
    d->attachNativeIcon(&icon);
    // "critical" built at run time still matches; case matters.
    String* built = String::concat(core->newStringFromUtf8CString("crit"), core->newStringFromUtf8CString("ical"));
    // Just the exact text critical passes 1. Unknown text, and the same word with a capital, is
    // not refused but passes 0 like informational.
    const struct Row {
        String* priority;
        int32_t passed;
    } rows[] = {
        {built, 1},
        {core->newStringFromUtf8CString("informational"), 0},
        {core->newStringFromUtf8CString("Critical"), 0},
        {core->newStringFromUtf8CString("anything"), 0},
    };
    for (const Row& row : rows) {
        record.bounces.clear();
        d->bounce(row.priority);
        ASSERT_EQ(record.bounces.size(), 1u) << text(row.priority);
        EXPECT_EQ(record.bounces[0], row.passed) << text(row.priority);
    }
    record.bounces.clear();
    // Called by name through the runtime, so the method's default argument is filled in, which a
    // direct C++ call with a pointer would not show.
    call(d, "bounce");
    EXPECT_FALSE(lastError.raised) << lastError.className << " " << lastError.id;
    ASSERT_EQ(record.bounces.size(), 1u) << "no argument: informational";
    EXPECT_EQ(record.bounces[0], 0);
    EXPECT_EQ(raisedId([&] { d->bounce(nullptr); }), 2007);
    MenuObject* m = menu();
    d->set_menu(m);
    EXPECT_EQ(d->get_menu(), m);
    // Detached while the icon is still in scope, so the dock is not left pointing at a dead stack
    // object, and the count of 0 is read before the icon's own destructor raises it.
    d->attachNativeIcon(nullptr);
    EXPECT_EQ(record.destroyed, 0) << "the dock's native icon is the platform's";
}

}  // namespace application_icons_test
}  // namespace tolvane
