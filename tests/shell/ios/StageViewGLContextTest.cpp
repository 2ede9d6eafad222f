// The view client's hardware display context: under the GPU engine the stage
// view's layer shows a GL drawable of the stage's pixel size, and the stage
// gets the GL display context, whose frames are presented into that
// drawable; without a drawable (or before the stage has a size) there is
// none.
#include "shell/ios/view/CTViewClient.h"

#include "host/found/Bundle.h"
#include "host/gl/GLDrawable.h"
#include "host/ui/Application.h"
#include "host/ui/ViewController.h"
#include "render/gpu/context/OpenGLES2DisplayContext.h"
#include "render/gpu/interface/Canvas.h"
#include "render/gpu/interface/IGPURenderInterface.h"
#include "shell/ios/CTAppDescriptor.h"
#include "shell/ios/CTPlayer.h"
#include "shell/ios/CTShellGlobals.h"
#include "shell/ios/CTUtilities.h"
#include "shell/ios/view/CTStageView.h"
#include "tests/support/vmcore/CollectorTest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

class GLStageViewTest : public tolvane::CollectorTest {
protected:
    void SetUp() override
    {
        CollectorTest::SetUp();
        char pattern[] = "/tmp/glstageXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        std::ofstream(folder + "/Info.plist")
            << "<plist version=\"1.0\"><dict><key>renderMode</key><string>gpu</string></dict></plist>";
        host::Bundle::setMain(host::Bundle::open(folder));
        CTAppDescriptor::resetShared();
        CTUtilities::resetProcessState();
        globals = std::make_unique<CTShellGlobals>();
        player = static_cast<CTPlayer*>(globals->createPlayer(gc));
        ASSERT_NE(player, nullptr);
    }
    void TearDown() override
    {
        if (player) {
            if (stage)
                player->attachStageView(nullptr);
            stage.reset();
            controller.reset();
            globals->destroyPlayer(player);
        }
        globals.reset();
        host::Application::shared()->reset();
        host::Bundle::forgetAll();
        CTAppDescriptor::resetShared();
        std::filesystem::remove_all(folder);
        CollectorTest::TearDown();
    }

    std::string folder;
    std::unique_ptr<CTShellGlobals> globals;
    CTPlayer* player = nullptr;
    std::shared_ptr<host::ViewController> controller;
    std::shared_ptr<CTStageView> stage;
};

TEST_F(GLStageViewTest, AStageShowingAGLDrawableGetsTheGLContext)
{
    if (!player->glContext())
        GTEST_SKIP() << "no surfaceless GL context on this machine";
    EXPECT_EQ(player->renderingEngineType(), 3);
    controller = std::make_shared<host::ViewController>();
    stage = CTStageView::initWithFrame(host::Rect{{0, 0}, {480, 320}}, controller.get());
    player->attachStageView(stage.get());
    CTViewClient* client = player->ctViewClient();
    ASSERT_NE(client, nullptr);

    // Under the GPU engine the stage layer shows the view's GL drawable
    // from the start; it has no pixels until the stage has a size, and
    // then no hardware context can be made. No software one either.
    const std::shared_ptr<host::GLDrawable> drawable = stage->glDrawable();
    ASSERT_NE(drawable, nullptr);
    EXPECT_EQ(stage->stageLayer()->glContents(), drawable);
    EXPECT_EQ(drawable->pixelWidth(), 0u);
    EXPECT_EQ(client->createDisplayContext(1, 3, 480, 320, 480, 320), nullptr);
    EXPECT_EQ(client->createDisplayContext(0, 3, 480, 320, 480, 320), nullptr);
    // A layer without GL contents gets no hardware context.
    stage->stageLayer()->setGLContents(nullptr);
    stage->setContentSize({480, 320});
    EXPECT_EQ(client->createDisplayContext(1, 3, 480, 320, 480, 320), nullptr);
    stage->stageLayer()->setGLContents(drawable);

    // The stage's size in pixels is the drawable's.
    EXPECT_EQ(drawable->pixelWidth(), 480u);
    EXPECT_EQ(drawable->pixelHeight(), 320u);
    EXPECT_EQ(client->createDisplayContext(1, 3, 0, 320, 0, 320), nullptr);
    std::unique_ptr<DisplayContext> context(client->createDisplayContext(1, 3, 480, 320, 480, 320));
    ASSERT_NE(context, nullptr);
    auto* gpu = dynamic_cast<OpenGLES2CompositingDisplayContext*>(context.get());
    ASSERT_NE(gpu, nullptr);
    EXPECT_EQ(gpu->contextKind(), 2);
    Canvas* screen = gpu->renderTarget();
    ASSERT_TRUE(screen->hasStorage());
    EXPECT_EQ(screen->width(), 480);

    IGPURenderInterface* renderer = gpu->renderInterface();
    ASSERT_NE(renderer, nullptr);
    ASSERT_TRUE(renderer->beginRender(screen, 0, 0, 480, 320));
    renderer->clear(0xFF2060A0, true, true, true);
    renderer->endRender();
    gpu->present(0);
    ASSERT_EQ(drawable->presentCount(), 1u);
    EXPECT_EQ(drawable->presentedImage()->pixel(0, 0), 0xFF2060A0u);
    EXPECT_EQ(drawable->presentedImage()->pixel(479, 319), 0xFF2060A0u);

    // CPU canvases come from the bitmap-context factory.
    std::unique_ptr<Canvas> cpu(gpu->createCanvas(20, 10, 8, kCanvasCpu));
    ASSERT_NE(cpu, nullptr);
    EXPECT_TRUE(cpu->hasStorage());
    EXPECT_EQ(cpu->textureInterface(), nullptr);
    context.reset();
}

}  // namespace
