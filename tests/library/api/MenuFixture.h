// Script menus and items over the host's list menus: the API block's
// NativeMenu and NativeMenuItem made as content makes them, their model
// objects, and the console that uncaught errors are reported to.
#pragma once

#include "tests/library/api/EventClassesFixture.h"
#include "tests/support/vmcore/CapturedStream.h"

#include "api/desktop/Menu.h"
#include "api/desktop/MenuObject.h"
#include "vm/gc/GC.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tolvane {

class MenuFixture : public EventClassesFixture {
protected:
    struct ConsoleBox {
        CapturedStream stream;
    };

    void SetUp() override
    {
        EventClassesFixture::SetUp();
        Menu::factory() = nullptr;
        MenuItem::factory() = nullptr;
        core->setTraceOutput(&m_console->stream);
    }
    void TearDown() override
    {
        Menu::factory() = nullptr;
        MenuItem::factory() = nullptr;
        core->setTraceOutput(nullptr);
        EventClassesFixture::TearDown();
    }

    std::string& consoleText() { return m_console->stream.text; }

    MenuObject* newMenu()
    {
        auto* menu = dynamic_cast<MenuObject*>(constructNamed("zinth.display.NativeMenu", {}));
        EXPECT_NE(menu, nullptr) << lastError.className << " " << lastError.id;
        return menu;
    }
    // A script item with its model item (named and labelled when given).
    MenuItemObject* newItem(const char* name = nullptr, const char* label = nullptr)
    {
        auto* item = dynamic_cast<MenuItemObject*>(constructNamed("zinth.display.NativeMenuItem", {}));
        EXPECT_NE(item, nullptr) << lastError.className << " " << lastError.id;
        if (!item)
            return nullptr;
        if (label)
            item->label = core->newStringFromUtf8CString(label);
        MenuItem* model = item->ensureCoreItem();
        EXPECT_NE(model, nullptr);
        if (model && name)
            model->setName(core->newStringFromUtf8CString(name));
        return item;
    }
    // The item appended to the menu's model menu.
    MenuItemObject* addTo(MenuObject* menu, MenuItemObject* item)
    {
        EXPECT_EQ(menu->ensureCoreMenu()->addItem(item->ensureCoreItem()), item->ensureCoreItem());
        return item;
    }
    // The submenu hung under the item.
    void hang(MenuItemObject* item, MenuObject* submenu) { item->ensureCoreItem()->setSubmenu(submenu->ensureCoreMenu()); }

    std::string labelText(MenuItem* item)
    {
        std::string text;
        for (uint16_t unit : item->label())
            text.push_back(static_cast<char>(unit));
        return text;
    }

private:
    std::unique_ptr<ConsoleBox> m_console = std::make_unique<ConsoleBox>();
};

}  // namespace tolvane
