/*
 * Answers questions about the application's settings and picks its launch image. The active
 * descriptor reads a setting from the main bundle's information on first request and caches it;
 * where the key gives no usable value, most getters borrow the matching field of a second, default
 * descriptor whose fields are filled in when it is built. Unread fields are marked by an empty
 * optional or by -1. The launch-image methods combine these answers with the device's model and
 * orientation, trying specific file names before the plain default image.
 */
#include "shell/ios/CTAppDescriptor.h"

#include "host/cg/ImageLoader.h"
#include "host/cg/ImageOrientation.h"
#include "host/found/Bundle.h"
#include "host/found/Paths.h"
#include "host/found/PropertyValue.h"
#include "host/ui/Device.h"
#include "shell/ios/CTUtilities.h"

#include <climits>
#include <unistd.h>

namespace {

// A function-local static is built on first use, so the slot can be reached from other static
// initialisers without depending on their order.
std::unique_ptr<CTAppDescriptor>& activeSlot()
{
    static std::unique_ptr<CTAppDescriptor> descriptor;
    return descriptor;
}

std::unique_ptr<CTAppDescriptor>& defaultSlot()
{
    static std::unique_ptr<CTAppDescriptor> descriptor;
    return descriptor;
}

// A value's truth as the platform's objects read it: booleans and numbers
// as they are, strings by their leading text; anything else is false.
bool boolValueOf(const host::PropertyValue& value)
{
    // The order of the tests matters only for a value that answers to more than one kind: the
    // first kind that matches decides.
    if (std::optional<bool> flag = value.asBoolean())
        return *flag;
    if (std::optional<int64_t> number = value.asInteger())
        return *number != 0;
    if (std::optional<double> real = value.asReal())
        return *real != 0;
    if (const std::string* text = value.asString())
        return host::textBoolValue(*text);
    return false;
}

// A value as a 32-bit integer (saturated); 0 for kinds without a number.
int32_t intValueOf(const host::PropertyValue& value)
{
    int64_t number = 0;
    // Range and NaN are tested before the cast because converting such a double to an integer is
    // undefined. A real of 3e9 gives 2147483647, -7.9 gives -7 and NaN gives 0.
    if (std::optional<bool> flag = value.asBoolean())
        number = *flag ? 1 : 0;
    else if (std::optional<int64_t> integer = value.asInteger())
        number = *integer;
    else if (std::optional<double> real = value.asReal())
        number = *real >= static_cast<double>(INT32_MAX) ? INT32_MAX
                 : *real <= static_cast<double>(INT32_MIN) ? INT32_MIN
                 : *real == *real ? static_cast<int64_t>(*real) : 0;
    else if (const std::string* text = value.asString())
        number = host::textIntegerValue(*text);
    // Integers and numeric text reach this point as 64 bits, so 5000000000 is held at 2147483647
    // instead of wrapping.
    if (number > INT32_MAX)
        return INT32_MAX;
    if (number < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(number);
}

bool hasLeadingText(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

std::string executableName()
{
    char path[4096];
    // readlink writes no terminating zero, so the text is built from the returned length. A failed
    // or empty read falls back to a fixed name.
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return "TestApp";
    return host::Paths::lastPathComponent(std::string(path, static_cast<size_t>(length)));
}

}  // namespace

// The slot owns the descriptor. The pointer stays valid until resetShared, and callers must not
// delete it.
CTAppDescriptor* CTAppDescriptor::activeDescriptor()
{
    std::unique_ptr<CTAppDescriptor>& slot = activeSlot();
    if (!slot)
        slot.reset(new CTAppDescriptor(false));
    return slot.get();
}

CTAppDescriptor* CTAppDescriptor::defaultDescriptor()
{
    std::unique_ptr<CTAppDescriptor>& slot = defaultSlot();
    if (!slot)
        slot.reset(new CTAppDescriptor(true));
    return slot.get();
}

// Destroys both descriptors together with their cached answers, so pointers handed out earlier
// dangle. The next request builds new ones that read the bundle again.
void CTAppDescriptor::resetShared()
{
    activeSlot().reset();
    defaultSlot().reset();
}

// The active descriptor returns early and keeps its fields unread for the getters to fill. The
// default one must set every field that a getter can borrow: one left unread would send the active
// getter away without a real value.
CTAppDescriptor::CTAppDescriptor(bool isDefault)
{
    if (!isDefault)
        return;
    std::string bundleName = "TestApp.app";
    if (std::shared_ptr<host::Bundle> main = host::Bundle::main())
        bundleName = host::Paths::lastPathComponent(main->path());
    // A bundle at /Apps/Demo.app with an executable named demo gives Demo.app/demo.swf.
    m_initialWindowContent = bundleName + "/" + executableName() + ".swf";
    m_initialWindowTitle = "TestApp";
    m_version = "1.0";
    m_namespaceURI = std::string(kApplicationDescriptorNamespace) + "/" + kNewestDescriptorVersion;
    m_appID = kDefaultAppID;
    m_renderMode = "auto";
    m_softKeyboardBehavior = "pan";
    // Marks the debug host as already looked up, so the default descriptor never takes one from
    // the bundle.
    m_debugHostRead = true;
    m_displayMode = "standard";
    m_autoOrients = 0;
    m_wantsLandscape = 0;
    m_wantsPortrait = 0;
    m_hasDefaultOrientation = 0;
    m_wantsFullScreen = 1;
    m_resolveURLAgainstRootSWF = 0;
    m_maxSWFMajorVersion = kDefaultMaxSWFMajorVersion;
    m_wantsTextureUploadTracking = 0;
    m_isPadDevice = 0;
}

std::shared_ptr<host::Bundle> CTAppDescriptor::bundle() const
{
    return host::Bundle::main();
}

// Empty when there is no main bundle, no such key, or a value of another kind. An empty string in
// the bundle is still a value and is returned as one.
std::optional<std::string> CTAppDescriptor::infoString(const std::string& key) const
{
    // The shared pointer is held to the end because the value and text pointers lead into the
    // bundle's data.
    std::shared_ptr<host::Bundle> main = bundle();
    const host::PropertyValue* value = main ? main->infoValue(key) : nullptr;
    const std::string* text = value ? value->asString() : nullptr;
    if (!text)
        return std::nullopt;
    return *text;
}

// Field is the cache and defaultField names the same member on the default descriptor, read
// directly there. A bundle without a version string therefore answers 1.0, and later calls return
// the cached text without a lookup.
std::string CTAppDescriptor::stringAnswer(std::optional<std::string>& field, const char* key,
                                          std::optional<std::string> CTAppDescriptor::*defaultField)
{
    if (!field) {
        // A value that is not a string counts as absent.
        field = infoString(key);
        if (!field)
            field = defaultDescriptor()->*defaultField;
    }
    return field.value_or(std::string());
}

// Unlike a string, a value of an unsuitable kind does not fall back: it is present, so it reads as
// 0. The default's field is used only when the key or the bundle is missing, and the result is
// cached as 0 or 1.
int32_t CTAppDescriptor::booleanAnswer(int32_t& field, const char* key, int32_t CTAppDescriptor::*defaultField)
{
    if (field == -1) {
        std::shared_ptr<host::Bundle> main = bundle();
        const host::PropertyValue* value = main ? main->infoValue(key) : nullptr;
        field = value ? (boolValueOf(*value) ? 1 : 0) : defaultDescriptor()->*defaultField;
    }
    return field;
}

std::string CTAppDescriptor::initialWindowContent()
{
    return stringAnswer(m_initialWindowContent, Keys::kInitialWindowContent, &CTAppDescriptor::m_initialWindowContent);
}

std::string CTAppDescriptor::initialWindowTitle()
{
    return stringAnswer(m_initialWindowTitle, Keys::kInitialWindowTitle, &CTAppDescriptor::m_initialWindowTitle);
}

std::string CTAppDescriptor::version()
{
    return stringAnswer(m_version, Keys::kVersion, &CTAppDescriptor::m_version);
}

std::string CTAppDescriptor::namespaceURI()
{
    return stringAnswer(m_namespaceURI, Keys::kNamespaceURI, &CTAppDescriptor::m_namespaceURI);
}

std::string CTAppDescriptor::appID()
{
    return stringAnswer(m_appID, Keys::kAppID, &CTAppDescriptor::m_appID);
}

std::string CTAppDescriptor::renderMode()
{
    return stringAnswer(m_renderMode, Keys::kRenderMode, &CTAppDescriptor::m_renderMode);
}

std::string CTAppDescriptor::softKeyboardBehavior()
{
    return stringAnswer(m_softKeyboardBehavior, Keys::kSoftKeyboardBehavior, &CTAppDescriptor::m_softKeyboardBehavior);
}

std::optional<std::string> CTAppDescriptor::debugHost()
{
    // Having no debug host is a normal answer, so an empty optional cannot also mean unread. The
    // separate flag keeps an absent key from being looked up on each call.
    if (!m_debugHostRead) {
        m_debugHostRead = true;
        m_debugHost = infoString(Keys::kDebugHost);
    }
    return m_debugHost;
}

std::string CTAppDescriptor::displayMode()
{
    return stringAnswer(m_displayMode, Keys::kDisplayResolution, &CTAppDescriptor::m_displayMode);
}

int32_t CTAppDescriptor::autoOrients()
{
    return booleanAnswer(m_autoOrients, Keys::kAutoOrients, &CTAppDescriptor::m_autoOrients);
}

int32_t CTAppDescriptor::wantsFullScreen()
{
    // The answer comes from the status bar key. When it is missing the default is 1, unlike the
    // other yes or no settings here, which default to 0.
    return booleanAnswer(m_wantsFullScreen, Keys::kStatusBarHidden, &CTAppDescriptor::m_wantsFullScreen);
}

int32_t CTAppDescriptor::resolveURLAgainstRootSWF()
{
    return booleanAnswer(m_resolveURLAgainstRootSWF, Keys::kResolveURLAgainstRootSWF,
                         &CTAppDescriptor::m_resolveURLAgainstRootSWF);
}

int32_t CTAppDescriptor::wantsTextureUploadTracking()
{
    return booleanAnswer(m_wantsTextureUploadTracking, Keys::kTextureUploadTracking,
                         &CTAppDescriptor::m_wantsTextureUploadTracking);
}

int32_t CTAppDescriptor::maxSWFMajorVersion()
{
    if (m_maxSWFMajorVersion == -1) {
        std::shared_ptr<host::Bundle> main = bundle();
        const host::PropertyValue* value = main ? main->infoValue(Keys::kMaxSWFMajorVersion) : nullptr;
        // A present value without a number becomes 0 and not the default, which applies only when
        // the key is missing.
        m_maxSWFMajorVersion = value ? intValueOf(*value) : kDefaultMaxSWFMajorVersion;
    }
    return m_maxSWFMajorVersion;
}

std::optional<std::string> CTAppDescriptor::interfaceOrientationValue() const
{
    return infoString(Keys::kInterfaceOrientation);
}

int32_t CTAppDescriptor::wantsLandscape()
{
    if (m_wantsLandscape == -1) {
        std::optional<std::string> value = interfaceOrientationValue();
        // Landscape and portrait are read from the same text, each by its own prefix. A value that
        // starts with neither gives 0 for both, as does a missing one through the default
        // descriptor.
        m_wantsLandscape = value ? (hasLeadingText(*value, Keys::kLandscapePrefix) ? 1 : 0)
                                 : defaultDescriptor()->m_wantsLandscape;
    }
    return m_wantsLandscape;
}

int32_t CTAppDescriptor::wantsPortrait()
{
    if (m_wantsPortrait == -1) {
        std::optional<std::string> value = interfaceOrientationValue();
        m_wantsPortrait = value ? (hasLeadingText(*value, Keys::kPortraitPrefix) ? 1 : 0)
                                : defaultDescriptor()->m_wantsPortrait;
    }
    return m_wantsPortrait;
}

int32_t CTAppDescriptor::hasDefaultOrientation()
{
    // Any string under the key counts, even one that matches neither prefix, so this can be 1
    // while wantsLandscape and wantsPortrait are both 0.
    if (m_hasDefaultOrientation == -1)
        m_hasDefaultOrientation = interfaceOrientationValue() ? 1 : 0;
    return m_hasDefaultOrientation;
}

int32_t CTAppDescriptor::isPadDevice()
{
    // Cached on first use, while isPad asks the device on each call. On the default descriptor
    // this stays 0 whatever the device is.
    if (m_isPadDevice == -1)
        m_isPadDevice = host::Device::current().model() == Keys::kModelPad ? 1 : 0;
    return m_isPadDevice;
}

bool CTAppDescriptor::isPad()
{
    return host::Device::current().model() == Keys::kModelPad;
}

// ---- Launch images

std::optional<std::string> CTAppDescriptor::deviceModelSuffix()
{
    const std::string model = host::Device::current().model();
    if (model == Keys::kModelPad)
        return std::string(Keys::kSuffixPad);
    if (model == Keys::kModelPhone)
        return std::string(Keys::kSuffixPhone);
    if (model == Keys::kModelPod)
        return std::string(Keys::kSuffixPod);
    return std::nullopt;
}

std::string CTAppDescriptor::launchImageFileBase()
{
    // The key for this device model wins and its value is used exactly as written. The general key
    // comes next, with its extension removed, so Splash.png gives Splash, and the built-in name is
    // last.
    if (std::optional<std::string> suffix = deviceModelSuffix()) {
        if (std::optional<std::string> value = infoString(std::string(Keys::kLaunchImageFile) + "~" + *suffix))
            return *value;
    }
    if (std::optional<std::string> value = infoString(Keys::kLaunchImageFile))
        return host::Paths::deletingPathExtension(*value);
    return Keys::kDefault;
}

CTAppDescriptor::ImagePtr CTAppDescriptor::defaultImage()
{
    // Uses the built-in name and not launchImageFileBase, so it stays a last resort when the
    // configured files are missing.
    return host::ImageLoader::imageNamed(std::string(Keys::kDefault) + ".png", CTUtilities::scale());
}

CTAppDescriptor::ImagePtr CTAppDescriptor::rotated(const ImagePtr& image, int orientation) const
{
    return host::imageRotatedToOrientation(image, orientation, CTUtilities::scale());
}

CTAppDescriptor::ImagePtr CTAppDescriptor::defaultImageForOrientationSuffix(const std::string& suffix,
                                                                           const std::optional<std::string>& fallback,
                                                                           bool doFallback, int* didFallback)
{
    const std::string base = launchImageFileBase();
    // Records which step was tried last, not whether it worked: 0 for the first name only, 1 for
    // the fallback suffix, 2 for the plain default image. The image can be null with any of them.
    int report = 0;
    ImagePtr image = host::ImageLoader::imageNamed(base + "-" + suffix + ".png", CTUtilities::scale());
    // Only one fallback is tried: when a fallback suffix is given and its file is missing, the
    // plain default image is not attempted.
    if (!image && doFallback) {
        if (fallback) {
            report = 1;
            image = host::ImageLoader::imageNamed(base + "-" + *fallback + ".png", CTUtilities::scale());
        } else {
            report = 2;
            image = defaultImage();
        }
    }
    if (didFallback)
        *didFallback = report;
    return image;
}

CTAppDescriptor::ImagePtr CTAppDescriptor::launchImageForDescriptorOrientation()
{
    std::optional<std::string> value = interfaceOrientationValue();
    if (!value)
        return nullptr;
    std::string suffix = *value;
    const std::string word = Keys::kInterfaceOrientation;
    // Strips the key's own name out of the value, so UIInterfaceOrientationLandscapeLeft under the
    // key UIInterfaceOrientation leaves LandscapeLeft as file suffix. Each pass shortens the text,
    // so the loop ends.
    for (size_t at = suffix.find(word); at != std::string::npos; at = suffix.find(word))
        suffix.erase(at, word.size());
    int report = 0;
    ImagePtr image = defaultImageForOrientationSuffix(suffix, std::nullopt, false, &report);
    // No fallback was allowed above, so null tells currentLaunchImage to go on to its next choice.
    if (!image)
        return nullptr;
    return rotated(image, wantsLandscape() ? host::kImageOrientationRight : host::kImageOrientationUp);
}

CTAppDescriptor::ImagePtr CTAppDescriptor::defaultImageForDeviceOrientation(int32_t orientation)
{
    const int32_t device = host::Device::current().orientation();
    // Other models have no file per orientation here: the plain image is turned by the device's
    // current orientation and the argument is not used.
    if (!isPad()) {
        ImagePtr image = defaultImage();
        if (!image)
            return nullptr;
        const int rotation = device == 3 ? 2 : device == 4 ? 3 : device == 2 ? 1 : 0;
        return rotated(image, rotation);
    }
    std::string suffix = Keys::kPortrait;
    std::optional<std::string> fallback;
    int rotation = 0;
    switch (orientation) {
    case 2:
        // Each case sets the exact file, a more general one to try next, and the rotation that
        // holds unless the block below replaces it. Other orientations keep the portrait file,
        // unrotated, with the plain default image as fallback.
        suffix = Keys::kPortraitUpsideDown, fallback = Keys::kPortrait, rotation = 1;
        break;
    case 3:
        suffix = Keys::kLandscapeRight, fallback = Keys::kLandscape, rotation = 3;
        break;
    case 4:
        suffix = Keys::kLandscapeLeft, fallback = Keys::kLandscape, rotation = 2;
        break;
    default:
        break;
    }
    int report = 0;
    ImagePtr image = defaultImageForOrientationSuffix(suffix, fallback, true, &report);
    // With the device at orientation 1 the rotation from the switch stands, whichever file was
    // loaded.
    if (device != 1) {
        if (report == 2) {
            // The plain default image is not drawn for a given orientation, so its rotation
            // follows the device and not the requested orientation.
            rotation = device == 3 ? 2 : device == 4 ? 3 : device == 2 ? 1 : 0;
        } else if (hasDefaultOrientation()) {
            // An application that wants landscape, asked for orientation 4 with the exact file
            // found, gets rotation 1 on the first call and 0 afterwards. Orientation 3 gives 0
            // both times.
            const bool turned = (wantsLandscape() && orientation != 3) || (wantsPortrait() && orientation == 2);
            rotation = (report == 1 || m_firstDeviceOrientationImage) && turned ? 1 : 0;
        }
    }
    // Cleared even when no image was found, so only the first request that gets this far counts as
    // first.
    m_firstDeviceOrientationImage = false;
    return rotated(image, rotation);
}

CTAppDescriptor::ImagePtr CTAppDescriptor::currentLaunchImage()
{
    if (!isPad())
        return defaultImage();
    // An explicit orientation setting comes before the device's position, which is consulted only
    // for an application that auto-orients. Each step that finds no image passes on to the next.
    if (ImagePtr image = launchImageForDescriptorOrientation())
        return image;
    if (autoOrients()) {
        if (ImagePtr image = defaultImageForDeviceOrientation(host::Device::current().orientation()))
            return image;
    }
    int report = 0;
    const bool landscape = wantsLandscape() != 0;
    ImagePtr image = defaultImageForOrientationSuffix(landscape ? Keys::kLandscape : Keys::kPortrait, std::nullopt,
                                                      true, &report);
    // The landscape image is turned only while the device reports orientation 1. In the other
    // orientations, and for portrait, it is shown upright.
    const bool turn = landscape && host::Device::current().orientation() == 1;
    return rotated(image, turn ? host::kImageOrientationRight : host::kImageOrientationUp);
}
