// The release half of records a movie's nodes and timelines own while the
// player made (or will make) them: each gives back exactly what its maker
// took, once, so that nothing a movie made is leaked or freed twice.
#include "player/core/CorePlayer.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/display/node/SObjectExtension.h"
#include "render/software/GlyphImageHelpers.h"
#include "render/software/JpegReader.h"
#include "render/software/SBitmapCore.h"

#include <vector>

// A video node's own bitmap: the frame source it shows goes first (the
// bitmap holds a count of it), then the node's use of the bitmap. A bitmap
// that a script's BitmapData also uses (drawn from the video) lives on with
// that use; one without another user is freed here.
void CoreDisplayAnswers::destroyBitmap(SBitmapCore* bitmap)
{
    SObjectExtension::freeOwnedBitmap(bitmap);
}

// A node's blend shader: the pixel-shader state its blend mode 15 runs, made
// over its own interpreter set, which goes with it.
void CoreDisplayAnswers::destroyBlendShader(void* shader)
{
    SObjectExtension::freeBlendShader(shader);
}

// A node's text anti-aliasing settings record, made on the node's first
// request and freed with the node.
void CoreDisplayAnswers::destroyCSMSettings(pellior::CSMSettings* settings)
{
    delete settings;
}

// Every node of the main display list's tree, walked without recursion (a
// movie decides how deep its clips nest): what the node owns is given back
// now and its fields cleared, so that the node's own destruction, which the
// collector runs without a player, finds nothing left to free (a video
// node's frame source count included). A blend shader stays with its node,
// whose record frees it when the collector takes them.
void CoreRenderPart::releaseListedNodeRecords()
{
    DisplayList* list = mainDisplayList();
    SObject* root = list ? list->getRootNode() : nullptr;
    if (!root)
        return;
    std::vector<SObject*> pending{root};
    while (!pending.empty()) {
        SObject* node = pending.back();
        pending.pop_back();
        for (SObject* child = node->firstChild; child; child = child->nextSibling)
            pending.push_back(child);
        if (!node->hasPrivateExtension())
            continue;
        if (SBitmapCore* bitmap = node->ext().ownedBitmap) {
            node->setOwnedBitmap(nullptr);
            destroyBitmap(bitmap);
        }
        if (pellior::CSMSettings* settings = node->ext().csmSettings) {
            node->setCSMSettings(nullptr);
            destroyCSMSettings(settings);
        }
        // The node's count of the frame source it shows goes back through
        // this player, which the node's later destruction no longer finds.
        if (node->ext().videoDecompressor)
            node->setVideoDecompressor(nullptr);
    }
}
