// The typing tests' fixture: a built movie runs headless as the product
// does (the runtime over this bundle, a front end playing a script of
// typed text and keys), with a hook at the start of every tick and one
// with every composited frame, both given the running player and the stage
// view's text input controller. The movie's input fields are found by
// their nodes, in depth order.
#pragma once

#include "tests/shell/ios/runtime/RuntimeBundleTest.h"

#include "host/frontend/Frontend.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/swf/SCharacter.h"
#include "shell/ios/CTCommandLine.h"
#include "shell/ios/CTShellRuntime.h"
#include "shell/ios/CTVMEntry.h"
#include "shell/ios/text/TextEditController.h"
#include "shell/ios/view/CTViewClient.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfTextTags.h"
#include "text/classic/RichEdit.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace shellruntime {

class TextInputRunFixture : public RuntimeBundleTest {
protected:
    using Hook = std::function<void(host::Frontend&, int64_t tick, CTPlayer*, TextEditController*)>;

    static CTPlayer* runningPlayer()
    {
        CTAppController* current = CTAppController::current();
        return current && current->runtime() ? current->runtime()->player() : nullptr;
    }
    static TextEditController* controllerOf(CTPlayer* player)
    {
        CTViewClient* client = player ? player->ctViewClient() : nullptr;
        return client ? client->textEditController() : nullptr;
    }
    // The edit-text nodes with a field engine, by depth (inside the VM).
    static std::vector<SObject*> fieldNodes(CTPlayer* player)
    {
        CTViewClient* client = player ? player->ctViewClient() : nullptr;
        DisplayList* list = client ? DisplayList::fromView(client->view()) : nullptr;
        std::vector<SObject*> pending;
        std::vector<SObject*> found;
        if (list && list->getRootNode())
            pending.push_back(list->getRootNode());
        while (!pending.empty()) {
            SObject* at = pending.back();
            pending.pop_back();
            if (at->kind == SCharacter::kEditText && at->extension.value() && at->ext().editText.value())
                found.push_back(at);
            for (SObject* child = at->firstChild.value(); child; child = child->nextSibling.value())
                pending.push_back(child);
        }
        std::sort(found.begin(), found.end(), [](SObject* a, SObject* b) { return a->depth < b->depth; });
        return found;
    }
    static RichEdit* fieldAt(CTPlayer* player, size_t index)
    {
        const std::vector<SObject*> nodes = fieldNodes(player);
        return index < nodes.size() ? nodes[index]->ext().editText.value() : nullptr;
    }
    static std::string textOf(RichEdit* field)
    {
        char* text = field->getTextRange(0, field->textLength, "\n");
        std::string out = text ? text : "";
        delete[] text;
        return out;
    }
    // Puts the focus into the movie's index-th field, as a tap on it does.
    static void focusField(CTPlayer* player, size_t index)
    {
        runInVM(player, [&] {
            const std::vector<SObject*> nodes = fieldNodes(player);
            if (index < nodes.size())
                player->setFocus(nodes[index]);
        });
    }

    // A movie of the version (an ActionScript 3 movie from version 10) with
    // one input field of the given maximum length (white box, black
    // border, device text of the colour), 130 pixels right of the stage's left
    // edge (the middle of the stage shows on the narrower screen) and 10
    // below its top, on a stage of the background colour (none: the default).
    static std::vector<uint8_t> inputFieldMovie(uint8_t version, std::optional<uint16_t> maxLength,
                                                std::optional<swftest::Rgb> background = std::nullopt,
                                                std::optional<swftest::Rgba> textColour = std::nullopt)
    {
        swftest::SwfMovieBuilder b;
        b.version(version).frameRate(0x1800);
        if (version >= 10)
            b.add(swftest::fileAttributes());
        if (background)
            b.add(swftest::setBackgroundColor(*background));
        swftest::DefineEditText field;
        field.id = 1;
        field.bounds = {0, 4000, 0, 600};
        field.maxLength = maxLength;
        field.border = true;
        field.color = textColour;
        b.add(swftest::defineEditText(field));
        swftest::Matrix onStage;
        onStage.translateX = 2600;
        onStage.translateY = 200;
        b.add(swftest::placeObject(1, 1, onStage));
        for (int i = 0; i < kFrames; ++i)
            b.add(swftest::showFrame());
        b.add(swftest::end());
        return b.bytes();
    }

    // Runs the movie for the ticks with the script's lines (headless, or in
    // the SDL window); the hooks see the player once it runs.
    void runMovie(std::vector<uint8_t> bytes, const std::string& lines, int64_t ticks, Hook onTick, Hook onFrame,
                  host::FrontendMode mode = host::FrontendMode::Headless)
    {
        movie = std::move(bytes);
        CTPlayer::setEmbeddedRootMovie(movie);
        const std::string script = folder + "/typing.txt";
        {
            std::ofstream out(script);
            out << lines;
        }
        host::FrontendOptions options;
        options.mode = mode;
        options.ticks = ticks;
        options.script = script;
        options.bundle = bundlePath();
        options.virtualClock = true;
        auto wrap = [](Hook hook) {
            return [hook = std::move(hook)](host::Frontend& frontend, int64_t tick) {
                CTPlayer* player = runningPlayer();
                TextEditController* controller = controllerOf(player);
                if (hook && player && controller)
                    hook(frontend, tick, player, controller);
            };
        };
        options.onTick = wrap(std::move(onTick));
        options.onFrame = wrap(std::move(onFrame));
        EXPECT_EQ(ctRunApplication(
                          options, {"cosvela"},
                          [] { return static_cast<CTShellRuntime*>(runtime::OXURuntime::instance()); },
                          [this](int status) { exits.push_back(status); }),
                  0);
    }
};

}  // namespace shellruntime
