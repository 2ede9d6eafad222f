/*
 * Answers the player's questions about its surroundings by forwarding them to the stage view, the
 * player object, the front end or the text controller, with a neutral answer where one of these is
 * null. Orientation travels as names on the player's side and as codes on the stage view's, so the
 * static functions translate at the border. For drawing, the client reports the content size in
 * pixels, then makes a display context for the candidate asked for. Contexts and canvases are
 * returned as raw pointers that the caller owns, and null means the resources could not be had.
 */
#include "shell/ios/view/CTViewClient.h"
#include "shell/ios/text/TextEditController.h"

#include "host/frontend/Frontend.h"
#include "host/gl/GLDrawable.h"
#include "host/ui/Device.h"
#include "player/display/list/DisplayList.h"
#include "render/gpu/context/OpenGLES2DisplayContext.h"
#include "render/gpu/context/StageGLServices.h"
#include "player/core/CorePlayer.h"
#include "shell/ios/CTAppDescriptor.h"
#include "shell/ios/CTPlayer.h"
#include "shell/ios/CTPlayerConfiguration.h"
#include "shell/ios/CTUtilities.h"
#include "shell/ios/view/CTCoreGraphicsDisplayContext.h"
#include "shell/ios/view/CTStageView.h"

#include <memory>

namespace {

constexpr uint16_t kBlackCircle = 0x25CF;
// Each password record is three 16-bit units, the character first.
constexpr int32_t kPasswordRecordUnits = 3;

}  // namespace

// Code 1 and codes outside 0 to 4 both give "default", so the way back is not exact: 7 becomes
// "default", which orientationCode turns into 1.
std::string CTViewClient::interfaceOrientationName(int32_t code)
{
    switch (code) {
    case 0:
        return "unknown";
    case 2:
        return "upsideDown";
    case 3:
        return "rotatedRight";
    case 4:
        return "rotatedLeft";
    default:
        return "default";
    }
}

// A name that is not listed gives 0, the code that reads back as "unknown".
int32_t CTViewClient::orientationCode(const std::string& name)
{
    if (name == "default")
        return 1;
    if (name == "upsideDown")
        return 2;
    if (name == "rotatedRight")
        return 3;
    if (name == "rotatedLeft")
        return 4;
    return 0;
}

// Landscape picks one fixed side, code 3 ("rotatedRight"). Any other text, not just portrait,
// gives 1.
int32_t CTViewClient::aspectRatioCode(const std::string& aspectRatio)
{
    return aspectRatio == "landscape" ? 3 : 1;
}

std::string CTViewClient::deviceOrientationName(int32_t code)
{
    // The device names the two landscape sides opposite to the interface.
    switch (code) {
    case 0:
        return "unknown";
    case 2:
        return "upsideDown";
    case 3:
        return "rotatedLeft";
    case 4:
        return "rotatedRight";
    default:
        return "default";
    }
}

CTViewClient::CTViewClient(CTPlayer* player, coreplayer::View* view, CTStageView* stageView)
    : coreplayer::StageViewClient(view), m_player(player), m_stageView(stageView)
{
    setFullScreenInteractive(true);
    // The descriptor's setting is passed on to the stage view, so m_stageView must be set by now;
    // without a stage view the call does nothing.
    if (CTAppDescriptor* descriptor = CTAppDescriptor::activeDescriptor())
        setAutoOrients(descriptor->autoOrients() != 0);
    // Without a stage view there is no text controller, which is why the text methods below test
    // m_textEdit first.
    if (stageView)
        m_textEdit = std::make_unique<TextEditController>(stageView);
}

// Defined here because the header only forward-declares TextEditController, and the unique_ptr
// needs the complete type to delete it.
CTViewClient::~CTViewClient() = default;

void CTViewClient::focusEditText(bool gained)
{
    if (m_textEdit)
        m_textEdit->focusEditTextChanged(gained);
}

void CTViewClient::editTextBoundsChanged(const SRECT& bounds)
{
    if (m_textEdit)
        m_textEdit->onEditTextGlobalBoundsChanged(m_textEdit->editField(), bounds);
}

void CTViewClient::editTextSelectionChanged(bool changed)
{
    if (m_textEdit)
        m_textEdit->onEditTextSelectionChanged(changed);
}

bool CTViewClient::isSoftKeyboardActive() const
{
    return m_textEdit && m_textEdit->isKeyboardActive();
}

bool CTViewClient::isFullScreen() const
{
    return m_stageView && m_stageView->isFullScreen();
}

void CTViewClient::setFullScreen(bool fullScreen, bool interactive)
{
    // Compares with the stage view's actual state, so a repeated request does not reach it again.
    if (m_stageView && fullScreen != isFullScreen())
        m_stageView->setFullScreen(fullScreen);
    setFullScreenInteractive(interactive);
}

void CTViewClient::contentSize(int32_t* width, int32_t* height) const
{
    SRECT rect{0, 0, 0, 0};
    getDisplayRect(&rect);
    *width = rect.xmax - rect.xmin;
    *height = rect.ymax - rect.ymin;
}

void CTViewClient::setContentSize(int32_t width, int32_t height)
{
    if (m_stageView)
        m_stageView->setContentSize(host::Size{static_cast<float>(width), static_cast<float>(height)});
    if (m_player)
        m_player->setContentSize(width, height);
}

bool CTViewClient::windowSize(int32_t* width, int32_t* height) const
{
    *width = 0;
    *height = 0;
    return false;
}

void CTViewClient::screenPixelSize(int32_t* width, int32_t* height) const
{
    *width = 0;
    *height = 0;
    if (m_player)
        m_player->screenPixelSize(width, height);
}

SRECT CTViewClient::fullScreenSourceRect() const
{
    if (!m_player)
        return SRECT{kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate};
    return m_player->fullScreenSourceRect();
}

std::string CTViewClient::orientation() const
{
    return interfaceOrientationName(m_stageView ? m_stageView->orientation() : 0);
}

void CTViewClient::setOrientation(const std::string& orientation)
{
    // An unrecognised name is not dropped here: it arrives at the stage view as code 0.
    if (m_stageView)
        m_stageView->setOrientation(orientationCode(orientation));
}

void CTViewClient::setAspectRatio(const std::string& aspectRatio)
{
    if (m_stageView)
        m_stageView->setOrientation(aspectRatioCode(aspectRatio));
}

std::string CTViewClient::deviceOrientation() const
{
    return deviceOrientationName(host::Device::current().orientation());
}

bool CTViewClient::autoOrients() const
{
    return m_stageView && m_stageView->autoOrients();
}

void CTViewClient::setAutoOrients(bool value)
{
    if (m_stageView)
        m_stageView->setAutoOrients(value);
}

std::vector<std::string> CTViewClient::supportedOrientations() const
{
    // The list is made on the first call, so heldSupportedOrientations answers null until then.
    // Callers of this method get a copy.
    if (!m_heldOrientations)
        m_heldOrientations = std::vector<std::string>{"default", "rotatedLeft", "rotatedRight", "upsideDown"};
    return *m_heldOrientations;
}

void CTViewClient::maskPasswordCharacters(uint16_t* records, int32_t count)
{
    if (!records)
        return;
    // Steps three units at a time and writes only the first: record 2 starts at unit 6, and units
    // 7 and 8 keep their values. Widening the index before the multiplication keeps large counts
    // from overflowing 32 bits.
    for (int32_t i = 0; i < count; ++i)
        records[static_cast<size_t>(i) * kPasswordRecordUnits] = kBlackCircle;
}

void CTViewClient::didUpdateScreen()
{
    if (m_player && view())
        m_player->prepareDisplayContext(view(), true);
}

bool CTViewClient::deferRender()
{
    // A one-way latch: the first call sets it and answers true, later calls answer false.
    if (m_renderDeferred)
        return false;
    m_renderDeferred = true;
    return true;
}

void CTViewClient::getContentSize(SRECT* rect) const
{
    *rect = SRECT{0, 0, 0, 0};
    if (!m_stageView)
        return;
    const float scale = CTUtilities::scale();
    const host::Size size = m_stageView->contentSize();
    // The product is truncated to whole pixels: a 320 by 480 content size at scale 2 gives 640 by
    // 960, and a width of 100.3 gives 200.
    rect->xmax = static_cast<int32_t>(size.width * scale);
    rect->ymax = static_cast<int32_t>(size.height * scale);
    if (isFullScreen() && m_player) {
        const SRECT& source = m_player->fullScreenSourceRect();
        // An empty source rectangle is recognised by its xmin alone and leaves the scaled content
        // size in place. Otherwise only the extent counts and no scale is applied: xmin 100 and
        // xmax 740 give a width of 640.
        if (source.xmin != kRectEmptyCoordinate) {
            rect->xmax = source.xmax - source.xmin;
            rect->ymax = source.ymax - source.ymin;
        }
    }
}

void CTViewClient::invalidateDisplay(const SRECT&)
{
    // The rectangle is ignored; the layer is marked without saying which part changed.
    if (m_stageView)
        m_stageView->stageLayer()->setNeedsDisplay();
}

DisplayContext* CTViewClient::createDisplayContext(int32_t candidate, int32_t renderMode, int32_t width,
                                                   int32_t height, int32_t targetWidth, int32_t targetHeight)
{
    (void)renderMode;
    (void)targetWidth;
    (void)targetHeight;
    if (width <= 0 || height <= 0)
        return nullptr;
    // A hardware candidate gets the GL context when the stage's layer shows
    // a GL drawable; otherwise none, and the software one is asked next.
    if (candidate != 0)
        return createGpuDisplayContext(width, height);
    // Under a GPU engine the software candidate is refused, so a failed GL context does not
    // quietly turn into CPU drawing.
    if (usesGpuEngine())
        return nullptr;
    auto context = std::make_unique<CTCoreGraphicsDisplayContext>(this, width, height,
                                                                  CTPlayerConfiguration::pixelFormat());
    if (!context->restoreResources())
        return nullptr;
    // The stage view hears of the context only after its resources are restored. On the failure
    // path above the context is destroyed, and registering it earlier would leave the stage view
    // with a dangling pointer.
    if (m_stageView)
        m_stageView->setDisplayContext(context.get());
    return context.release();
}

DisplayContext* CTViewClient::createGpuDisplayContext(int32_t width, int32_t height)
{
    if (!m_player || !m_stageView || !m_player->glContext() || !m_stageView->stageLayer())
        return nullptr;
    // The layer may hold contents of another kind, or none. The cast then gives null and no GL
    // context is made.
    auto drawable = std::dynamic_pointer_cast<host::GLDrawable>(m_stageView->stageLayer()->glContents());
    if (!drawable)
        return nullptr;
    // Copied to a local so that the canvas maker below captures the view pointer itself and not
    // this client.
    coreplayer::View* stage = view();
    auto services = std::make_unique<StageGLServices>(
        m_player, drawable, [stage](int32_t w, int32_t h, int32_t format, uint32_t flags) -> Canvas* {
            auto canvas = std::make_unique<CTCoreGraphicsCanvas>(stage, w, h, format, flags);
            return canvas->createBitmapContext() ? canvas.release() : nullptr;
        });
    auto context = std::make_unique<OpenGLES2CompositingDisplayContext>(
        this, services.get(), DisplayList::fromView(view()), width, height, width, height);
    // The context was built on the raw services pointer and now takes ownership of the same
    // object, whose address the move does not change. This has to come before the release below,
    // or the services would be destroyed on return while the context still points at them. If the
    // restore fails, context and services go together.
    context->keepServices(std::move(services));
    if (!context->restoreResources())
        return nullptr;
    return context.release();
}

Canvas* CTViewClient::createCanvas(int32_t width, int32_t height, int32_t format, uint32_t flags)
{
    auto canvas = std::make_unique<CTCoreGraphicsCanvas>(view(), width, height, format, flags);
    // A canvas without its bitmap is destroyed here, so a caller never receives one that failed to
    // allocate.
    if (!canvas->createBitmapContext())
        return nullptr;
    return canvas.release();
}

bool CTViewClient::usesGpuEngine() const
{
    // Without a player the answer is false, which leaves the software candidate open in
    // createDisplayContext.
    if (!m_player)
        return false;
    const int32_t engine = m_player->renderingEngineType();
    return engine == 2 || engine == 3;
}

bool CTViewClient::isCursorSupported() const
{
    // There may be no front end at all, as in a headless run; the answer is then false, and the
    // two keyboard queries below follow the same rule.
    const host::Frontend* frontend = host::Frontend::current();
    return frontend && frontend->hasPointer();
}

bool CTViewClient::isKeyToggled(int32_t keyCode) const
{
    const host::Frontend* frontend = host::Frontend::current();
    return frontend && frontend->isKeyToggled(keyCode);
}

uint32_t CTViewClient::physicalKeyboardTypes() const
{
    // Bit 0: an alphanumeric keyboard.
    const host::Frontend* frontend = host::Frontend::current();
    return frontend && frontend->hasHardwareKeyboard() ? 1u : 0u;
}
