// The device's core menu: it shows nothing, holds no items and has no
// parent.
#pragma once

#include "api/desktop/Menu.h"

class CTMenu final : public Menu {
public:
    // The factory the shell installs: a new CTMenu on the player's
    // collector, with no script object.
    static Menu* create(CorePlayer* owner);

    explicit CTMenu(CorePlayer* owner) : Menu(owner) {}

    Menu* getParentMenu() const override { return nullptr; }
    int32_t getItemCount() const override { return 0; }
};
