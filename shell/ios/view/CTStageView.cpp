#include "shell/ios/view/CTStageView.h"

#include "host/gl/GLDrawable.h"
#include "host/runloop/NotificationCenter.h"
#include "host/runloop/RunLoop.h"
#include "host/ui/Screen.h"
#include "host/ui/Transaction.h"
#include "host/ui/ViewController.h"
#include "player/display/list/DisplayList.h"
#include "shell/ios/CTAppController.h"
#include "shell/ios/CTPlayer.h"
#include "shell/ios/CTPlayerConfiguration.h"
#include "shell/ios/CTShellRuntime.h"
#include "shell/ios/CTUtilities.h"
#include "shell/ios/CTVMEntry.h"
#include "shell/ios/view/CTCoreGraphicsDisplayContext.h"
#include "shell/ios/view/CTGestureState.h"
#include "shell/ios/view/CTResponderChaining.h"
#include "shell/ios/view/CTStandaloneView.h"

#include <cmath>

namespace {

constexpr double kPi = 3.141592653589793;

// A layer change bracketed as the platform's, with implicit actions off.
template <class Body>
void withoutActions(Body&& body)
{
    host::Transaction::begin();
    host::Transaction::setDisableActions(true);
    body();
    host::Transaction::commit();
}

bool isGpuRenderMode(int32_t mode)
{
    return mode == 2 || mode == 3;
}

// The full-screen source rectangle as a width and height; none when it is
// empty or degenerate (a zero or negative side).
bool sourceRectSize(const SRECT& rect, float* width, float* height)
{
    if (rect.xmin == kRectEmptyCoordinate)
        return false;
    const int64_t w = int64_t{rect.xmax} - rect.xmin;
    const int64_t h = int64_t{rect.ymax} - rect.ymin;
    if (w <= 0 || h <= 0)
        return false;
    *width = static_cast<float>(w);
    *height = static_cast<float>(h);
    return true;
}

}  // namespace

CTStageView::LayerClass CTStageView::layerClass()
{
    // The render mode of the running application's player (the configured
    // engine before one exists).
    int32_t mode = CTPlayerConfiguration::renderingEngineType();
    if (CTAppController* delegate = CTAppController::current()) {
        if (CTShellRuntime* runtime = delegate->runtime()) {
            if (CTPlayer* player = runtime->player())
                mode = player->renderingEngineType();
        }
    }
    return isGpuRenderMode(mode) ? LayerClass::GL : LayerClass::Plain;
}

std::shared_ptr<CTStageView> CTStageView::initWithFrame(const host::Rect& frame, host::ViewController* controller)
{
    return std::make_shared<CTStageView>(frame, controller);
}

CTStageView::CTStageView(const host::Rect& frame, host::ViewController* controller)
    : host::View(frame), m_controller(controller), m_layerClass(layerClass()),
      m_stageLayer(std::make_shared<host::Layer>()), m_gestureState(std::make_unique<CTGestureState>())
{
    setMultipleTouchEnabled(true);
    setAutoScalesContent(true);
    setContentScaleFactor(CTUtilities::scale());
    layer()->setOpaque(true);
    m_stageLayer->setOpaque(true);
    m_stageLayer->setDelegate(this);
    layer()->addSublayer(m_stageLayer);
    // Under a GPU render mode the stage layer shows a GL drawable: the GL
    // display context presents into it and the layer shows what was
    // presented. Its pixel size follows the stage's (see _sizeLayerToFit).
    if (m_layerClass == LayerClass::GL) {
        m_glDrawable = host::GLDrawable::create(host::Size{0, 0}, CTUtilities::scale());
        m_stageLayer->setGLContents(m_glDrawable);
    }
    _sizeLayerToFit();
}

CTStageView::~CTStageView()
{
    stopTouchTimers();
    host::NotificationCenter::defaultCenter().removeObserversOf(this);
    if (m_stageLayer->delegate() == this)
        m_stageLayer->setDelegate(nullptr);
    if (CTCoreGraphicsDisplayContext* context = displayContext())
        context->setPresentLayer({});
    // The application's player belongs to its runtime: the view only lets
    // go of it.
    if (m_player && m_player->stageView() == this)
        m_player->setStageView(nullptr);
    m_player = nullptr;
}

void CTStageView::didLoad()
{
    setFrame(frame());
    host::NotificationCenter::defaultCenter().post(kDidLoadNotification, this);
}

void CTStageView::setPlayer(CTPlayer* player)
{
    m_player = player;
}

CTPlayer* CTStageView::_player()
{
    if (m_player)
        return m_player;
    // The application's one player is made by its runtime at start-up and
    // torn down by it: the view takes that player rather than making its
    // own.
    CTAppController* delegate = CTAppController::current();
    CTShellRuntime* runtime = delegate ? delegate->runtime() : nullptr;
    CTPlayer* player = runtime ? runtime->player() : nullptr;
    if (!player)
        return nullptr;
    m_player = player;
    // Inside the entry protocol: the player runs on this thread's loop,
    // starts with no content text and is bound to this view. A refused
    // entry leaves the player as it was; one that destroyed the player
    // (after an out-of-memory abort) leaves the view without one.
    CTVMEntry entry(player);
    entry.run([&] {
        player->setRunLoop(&host::RunLoop::current());
        player->clearContentText();
        player->attachStageView(this);
    });
    if (entry.destroyedPlayer())
        m_player = nullptr;
    return m_player;
}

bool CTStageView::loadMovieWithURLString(const std::string& url)
{
    setDisplayContext(nullptr);
    CTPlayer* player = _player();
    return player && player->loadMovieWithURL(url.c_str());
}

void CTStageView::unloadMovie()
{
    // The player is let go of, not deleted: it is the runtime's, which
    // deletes it in its own teardown.
    if (m_player) {
        m_player->unloadMovie();
        if (m_player->stageView() == this)
            m_player->setStageView(nullptr);
        m_player = nullptr;
    }
}

void CTStageView::pause()
{
    if (m_player)
        m_player->pause();
}

void CTStageView::resume()
{
    if (m_player)
        m_player->resume();
}

void CTStageView::setContentSize(host::Size size)
{
    m_contentSize = size;
    _sizeLayerToFit();
}

void CTStageView::setFrame(const host::Rect& frame)
{
    host::View::setFrame(frame);
    _sizeLayerToFit();
}

void CTStageView::setBounds(const host::Rect& bounds)
{
    host::View::setBounds(bounds);
}

std::optional<host::Point> CTStageView::_scaleFactor() const
{
    const host::Size b = layer()->bounds().size;
    ScaleFactorKept& kept = m_scaleFactorKept;
    if (kept.made && kept.bounds == b && kept.content == m_contentSize)
        return kept.factor;
    const double sx = static_cast<double>(b.width) / m_contentSize.width;
    const double sy = static_cast<double>(b.height) / m_contentSize.height;
    kept.made = true;
    kept.bounds = b;
    kept.content = m_contentSize;
    // Before the root movie's size is known the content is empty: a factor
    // of zero or infinity would turn every point into nonsense.
    if (!(std::isfinite(sx) && std::isfinite(sy) && sx > 0 && sy > 0))
        kept.factor = std::nullopt;
    else
        kept.factor = host::Point{static_cast<float>(sx), static_cast<float>(sy)};
    return kept.factor;
}

host::Transform3D CTStageView::_scaleTransform() const
{
    const std::optional<host::Point> factor = _scaleFactor();
    if (!factor)
        return host::kTransform3DIdentity;
    return host::transform3DScale(host::kTransform3DIdentity, factor->x, factor->y, 1);
}

void CTStageView::_sizeLayerToFit()
{
    const host::Rect b = bounds();
    const float w = m_contentSize.width;
    const float h = m_contentSize.height;
    const float W = b.size.width;
    const float H = b.size.height;
    withoutActions([&] {
        m_stageLayer->setBounds(host::Rect{{0, 0}, {w, h}});
        // The drawable is the stage in pixels: the content size times the
        // screen scale, as the display context's size is.
        if (m_glDrawable) {
            m_glDrawable->setContentsScale(CTUtilities::scale());
            m_glDrawable->setBounds(host::Size{w, h});
        }
        m_stageLayer->setPosition(host::Point{b.origin.x + W * 0.5f, b.origin.y + H * 0.5f});
        if (m_autoScalesContent)
            m_stageLayer->setTransform(_scaleTransform());
        host::View::setBounds(host::Rect{b.origin, {W, H}});
    });
}

void CTStageView::setDisplayContext(CTCoreGraphicsDisplayContext* context)
{
    if (CTCoreGraphicsDisplayContext* previous = displayContext(); previous && previous != context)
        previous->setPresentLayer({});
    m_displayContext = context;
    m_displayContextAlive = context ? context->lifeToken() : std::weak_ptr<void>();
    if (context)
        context->setPresentLayer(m_stageLayer);
    m_stageLayer->setNeedsDisplay();
}

CTCoreGraphicsDisplayContext* CTStageView::displayContext() const
{
    return m_displayContextAlive.expired() ? nullptr : m_displayContext;
}

void CTStageView::displayLayer(host::Layer& layer)
{
    if (&layer != m_stageLayer.get())
        return;
    CTCoreGraphicsDisplayContext* context = displayContext();
    if (!context || (m_player && isGpuRenderMode(m_player->renderingEngineType())))
        return;
    CTCoreGraphicsCanvas* canvas = context->mainCanvas();
    host::BitmapContext* bitmap = canvas ? canvas->bitmapContext() : nullptr;
    if (!bitmap)
        return;
    std::shared_ptr<const host::Image> image = bitmap->createImage();
    withoutActions([&] { layer.setContents(std::move(image)); });
}

void CTStageView::updateFullScreenRect()
{
    const host::Screen& screen = host::Screen::main();
    host::Rect r = host::rectApplyAffineTransform(screen.applicationFrame(), transform());
    DisplayList* list = m_player ? m_player->mainDisplayList() : nullptr;
    float rw = 0;
    float rh = 0;
    if (isFullScreen() && list && !_usingGPUFullScreenScaling(list) &&
        sourceRectSize(m_player->fullScreenSourceRect(), &rw, &rh)) {
        const float W = screen.bounds().size.width;
        const float H = screen.bounds().size.height;
        const float fx = W / rw;
        const float fy = H / rh;
        if (fx < fy) {
            r.size.height = std::rintf(rh * fx);
            r.origin.y += (H - r.size.height) * 0.5f;
        } else {
            r.size.width = std::rintf(rw * fy);
            r.origin.x += (W - r.size.width) * 0.5f;
        }
    }
    CTAppController* delegate = CTAppController::current();
    if (delegate && delegate->controller()) {
        const std::shared_ptr<host::View>& container = delegate->controller()->view();
        container->setFrame(r);
        container->setNeedsLayout();
        container->layoutIfNeeded();
        if (auto* standalone = dynamic_cast<CTStandaloneView*>(container.get()))
            standalone->updateLayout(true);
    }
}

std::optional<host::Point> CTStageView::_moviePointForTouch(host::Point point) const
{
    const std::optional<host::Point> factor = _scaleFactor();
    if (!factor)
        return std::nullopt;
    const float scale = CTUtilities::scale();
    host::Point p{point.x * scale, point.y * scale};
    p = convertPointToPlayerPoint(p);
    p.x /= factor->x;
    p.y /= factor->y;
    if (!std::isfinite(p.x) || !std::isfinite(p.y))
        return std::nullopt;
    return p;
}

host::Point CTStageView::convertPointToPlayerPoint(host::Point point) const
{
    if (!m_player || !m_player->isFullScreen())
        return point;
    const DisplayList* list = m_player->mainDisplayList();
    float rw = 0;
    float rh = 0;
    if (!list || _usingGPUFullScreenScaling(list) || !sourceRectSize(m_player->fullScreenSourceRect(), &rw, &rh))
        return point;
    const host::Screen& screen = host::Screen::main();
    const float s = CTUtilities::scale();
    const float sx = screen.bounds().size.width * s / rw;
    const float sy = screen.bounds().size.height * s / rh;
    const float f = sx < sy ? sx : sy;
    return host::Point{static_cast<float>(std::lrintf(point.x / f)), static_cast<float>(std::lrintf(point.y / f))};
}

bool CTStageView::_usingGPUFullScreenScaling(const DisplayList* list)
{
    return list && list->fullScreenScale != 1.0f;
}

double CTStageView::_radiansForDegrees(double degrees)
{
    return degrees * kPi / 180;
}

bool CTStageView::isFullScreen() const
{
    return CTFullScreenChaining::isFullScreen(*this);
}

void CTStageView::setFullScreen(bool fullScreen)
{
    CTFullScreenChaining::setFullScreen(*this, fullScreen);
}

int32_t CTStageView::orientation() const
{
    return CTOrientationChaining::orientation(*this);
}

void CTStageView::setOrientation(int32_t orientation)
{
    CTOrientationChaining::setOrientation(*this, orientation);
}

bool CTStageView::autoOrients() const
{
    return CTOrientationChaining::autoOrients(*this);
}

void CTStageView::setAutoOrients(bool autoOrients)
{
    CTOrientationChaining::setAutoOrients(*this, autoOrients);
}
