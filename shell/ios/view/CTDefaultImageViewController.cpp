/*
 * Puts up the launch image and keeps it in step with the device until the stage takes over.
 * loadView builds the image view and viewDidLoad starts the rotation observer, which removes
 * itself after the first usable turn. shouldAutorotateToInterfaceOrientation answers from the
 * descriptor's settings while the launch lasts. The image view leaves through detachImageView or
 * stageLoaded, whichever comes first, and the other then finds nothing to remove.
 */
#include "shell/ios/view/CTDefaultImageViewController.h"

#include "host/runloop/NotificationCenter.h"
#include "host/ui/Application.h"
#include "host/ui/Device.h"
#include "host/ui/ImageView.h"
#include "host/ui/Orientation.h"
#include "shell/ios/CTAppController.h"
#include "shell/ios/CTAppDescriptor.h"
#include "shell/ios/view/CTResponderChaining.h"

namespace {

void storeLaunchOrientationOfDelegate(int32_t orientation)
{
    if (CTAppController* delegate = CTAppController::current())
        delegate->storeLaunchOrientation(orientation);
}

}  // namespace

CTDefaultImageViewController::~CTDefaultImageViewController()
{
    // The observer's callback captures a raw this, so it must be unregistered before the
    // controller goes. The listening flag also keeps the device's begin and end calls paired when
    // listening was stopped earlier.
    stopListeningForRotation();
    m_defaultImageView.reset();
}

void CTDefaultImageViewController::loadView()
{
    m_hasLaunchCompleted = false;
    CTAppDescriptor* descriptor = CTAppDescriptor::activeDescriptor();
    m_defaultImageView = std::make_shared<host::ImageView>(descriptor->currentLaunchImage());
    if (descriptor->hasDefaultOrientation())
        storeLaunchOrientationOfDelegate(descriptor->wantsLandscape() ? host::kInterfaceOrientationLandscapeRight
                                                                       : host::kInterfaceOrientationPortrait);
    setView(m_defaultImageView);
}

void CTDefaultImageViewController::viewDidLoad()
{
    startListeningForRotation();
    host::ViewController::viewDidLoad();
}

void CTDefaultImageViewController::startListeningForRotation()
{
    if (m_listeningForRotation)
        return;
    host::Device::current().beginGeneratingDeviceOrientationNotifications();
    host::NotificationCenter::defaultCenter().addObserver(
        host::kDeviceOrientationDidChangeNotification, nullptr, [this](const host::Notification&) { deviceDidRotate(); },
        this);
    m_listeningForRotation = true;
}

void CTDefaultImageViewController::stopListeningForRotation()
{
    if (!m_listeningForRotation)
        return;
    host::Device::current().endGeneratingDeviceOrientationNotifications();
    host::NotificationCenter::defaultCenter().removeObserversOf(this);
    m_listeningForRotation = false;
}

void CTDefaultImageViewController::deviceDidRotate()
{
    const int32_t device = host::Device::current().orientation();
    // Readings outside the four upright and sideways positions, such as a device lying flat,
    // return here without ending the listening, so a later real turn is still followed. The device
    // value is then used unconverted as the interface orientation.
    if (device < host::kDeviceOrientationPortrait || device > host::kDeviceOrientationLandscapeRight)
        return;
    host::Application::shared()->setStatusBarOrientation(device);
    setImageViewForDeviceOrientation(device);
    storeLaunchOrientationOfDelegate(device);
    stopListeningForRotation();
}

void CTDefaultImageViewController::setImageViewForDeviceOrientation(int32_t deviceOrientation)
{
    if (!m_defaultImageView)
        return;
    m_defaultImageView->setImage(CTAppDescriptor::activeDescriptor()->defaultImageForDeviceOrientation(deviceOrientation));
    // Without a superview there is no size to take, so only the image changes.
    if (const std::shared_ptr<host::View> superview = m_defaultImageView->superview()) {
        m_defaultImageView->setBounds(superview->bounds());
        m_defaultImageView->setFrame(superview->bounds());
    }
}

bool CTDefaultImageViewController::shouldAutorotateToInterfaceOrientation(int32_t orientation)
{
    if (m_hasLaunchCompleted)
        return false;
    CTAppDescriptor* descriptor = CTAppDescriptor::activeDescriptor();
    if (!descriptor->hasDefaultOrientation())
        return true;
    const int32_t device = host::Device::current().orientation();
    bool accepted = false;
    // Auto-orienting content turns freely on a pad and not at all elsewhere. Otherwise the
    // descriptor's main direction is accepted outright and its opposite only when the device is
    // held that way: a landscape application gets LandscapeRight at any time, but LandscapeLeft
    // only while the device reports LandscapeRight.
    if (CTOrientationChaining::autoOrients(*this))
        accepted = descriptor->isPadDevice() != 0;
    else if (descriptor->wantsLandscape())
        accepted = orientation == host::kInterfaceOrientationLandscapeRight ||
                   (orientation == host::kInterfaceOrientationLandscapeLeft &&
                    device == host::kDeviceOrientationLandscapeRight);
    else
        accepted = descriptor->wantsPortrait() &&
                   (orientation == host::kInterfaceOrientationPortrait ||
                    (orientation == host::kInterfaceOrientationPortraitUpsideDown &&
                     device == host::kDeviceOrientationPortraitUpsideDown));
    if (!accepted)
        return false;
    // Recorded only for a request that passed the checks above; the early acceptance without a
    // default orientation leaves it unchanged.
    m_orientation = orientation;
    return true;
}

std::shared_ptr<host::View> CTDefaultImageViewController::detachImageView()
{
    // The local pointer keeps the view alive while it leaves its superview. With the member empty,
    // a later turn still updates the status bar and the stored orientation but no longer touches
    // the image.
    std::shared_ptr<host::View> image = std::move(m_defaultImageView);
    m_defaultImageView.reset();
    if (image && image->superview())
        image->removeFromSuperview();
    return image;
}

void CTDefaultImageViewController::stageLoaded()
{
    // Set even when the image was detached earlier, since this flag is what makes later rotation
    // requests fail. The rotation observer is not ended here; stopListeningForRotation does that
    // separately.
    m_hasLaunchCompleted = true;
    if (m_defaultImageView) {
        if (m_defaultImageView->superview())
            m_defaultImageView->removeFromSuperview();
        m_defaultImageView.reset();
    }
}

CTDefaultImageLaunch::CTDefaultImageLaunch() : m_controller(std::make_shared<CTDefaultImageViewController>()) {}

std::unique_ptr<CTLaunchImageController> CTDefaultImageLaunch::make()
{
    return std::make_unique<CTDefaultImageLaunch>();
}
