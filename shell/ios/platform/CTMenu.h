// The device's menu model: nothing is shown and nothing is kept. A menu
// has no items and no parent; an item answers fixed values, its setters do
// nothing, and no selection is ever delivered.
#pragma once

#include "api/desktop/Menu.h"

class CTMenu final : public Menu {
public:
    // The factory the shell installs: a new CTMenu on the player's
    // collector, with no script object.
    static Menu* create(CorePlayer* owner);

    explicit CTMenu(CorePlayer* owner) : Menu(owner) {}

    Menu* parent() const override { return nullptr; }
    uint32_t numItems() const override { return 0; }
    MenuItem* addItemAt(MenuItem*, int32_t) override { return nullptr; }
    MenuItem* getItemAt(int32_t) const override { return nullptr; }
    MenuItem* removeItemAt(int32_t) override { return nullptr; }
    void invalidate() override {}
};

class CTMenuItem final : public MenuItem {
public:
    // The item factory the shell installs.
    static MenuItem* create(CorePlayer* owner, MenuItemEventManager* manager, bool isSeparator);

    CTMenuItem(CorePlayer* owner, MenuItemEventManager* manager, bool isSeparator)
            : MenuItem(owner, manager, isSeparator)
    {
    }

    Menu* menu() const override { return nullptr; }
    bool isSeparatorItem() const override { return false; }
    bool enabled() const override { return true; }
    void setEnabled(bool) override {}
    bool checkable() const override { return true; }
    void setCheckable(bool) override {}
    const std::vector<uint16_t>& label() const override { return m_label; }
    void setLabel(StringRep16*) override {}
    int32_t checked() const override { return 0; }
    void setChecked(int32_t) override {}
    int32_t keyEquivalent() const override { return 0; }
    void setKeyEquivalent(int32_t) override {}
    int32_t keyEquivalentModifiers() const override { return 0; }
    void setKeyEquivalentModifiers(int32_t) override {}
    int32_t mnemonicIndex() const override { return 0; }
    void setMnemonicIndex(int32_t) override {}
    Menu* submenu() const override { return nullptr; }
    void setSubmenu(Menu*) override {}
    bool isShowable() const override { return true; }

private:
    // The platform's text buffer: always empty.
    std::vector<uint16_t> m_label;
};
