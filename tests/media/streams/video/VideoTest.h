// The fixture of the video tests: a collector, the display test player and
// its main display list, video nodes with their own bitmaps (on the list or
// on none), and a recording stand-in for the player's video services.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/display/node/SObjectExtension.h"
#include "render/software/RPixel.h"
#include "render/software/SBitmapCore.h"
#include "render/software/VideoDecompressor.h"
#include "tests/support/display/TestDisplayPlayer.h"
#include "tests/support/vmcore/CollectorTest.h"

namespace videotest {

class RecordingVideoPlayer final : public VideoPlayerServices {
public:
    void setVideoActive(bool isActive) override
    {
        active += isActive ? 1 : -1;
        ++reports;
    }
    bool keyFrameResume() override { return resume; }
    int32_t stageWidth() override { return width; }
    int32_t stageHeight() override { return height; }

    int32_t active = 0;
    int32_t reports = 0;
    bool resume = false;
    int32_t width = 550;
    int32_t height = 400;
};

class VideoTest : public tolvane::CollectorTest {
protected:
    void SetUp() override
    {
        CollectorTest::SetUp();
        display = std::make_unique<TestDisplayPlayer>(gc);
        list = display->mainDisplayList();
    }
    void TearDown() override
    {
        display.reset();
        CollectorTest::TearDown();
    }

    // A node with an empty bitmap of its own, under the stage root (and so on
    // the main display list) or on no list.
    SObject* videoNode(bool onList = true)
    {
        SObject* root = list->getRootNode();
        auto* node = new (gc) SObject();
        node->parent = root;
        root->addChild(node);
        if (onList)
            node->setRenderRecord(root->renderRecord);
        node->setOwnedBitmap(new SBitmapCore());
        return node;
    }
    static SBitmapCore* bitmapOf(SObject* node) { return node->ext().ownedBitmap; }
    // The bitmap's pixel (x, y) as 0xAARRGGBB, read the way the painters read it.
    static uint32_t pixelAt(SObject* node, int32_t x, int32_t y)
    {
        RPixel p {};
        bitmapOf(node)->readPixel(x, y, &p);
        return uint32_t(p.a) << 24 | uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | uint32_t(p.b);
    }

    RecordingVideoPlayer services;
    std::unique_ptr<TestDisplayPlayer> display;
    DisplayList* list = nullptr;
};

}  // namespace videotest
