// The packaged application's descriptor: every question the shell asks about
// the application (initial window, version, identifier, descriptor
// namespace, orientations, full screen, render mode, keyboard, display
// resolution, maximum SWF version, a few runtime switches), each read once
// from the main bundle's Info.plist and kept; an absent key takes the
// default descriptor's answer. It also picks the launch image shown until
// the stage has loaded. A key present with a false or empty value is kept as
// it reads.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace host {
class Bundle;
class Image;
}

// The runtime's application-descriptor namespace; a descriptor's namespace is
// this, "/" and its version.
inline constexpr const char* kApplicationDescriptorNamespace = "http://ns.telvo.com/zinth/application";
// The newest descriptor version.
inline constexpr const char* kNewestDescriptorVersion = "2.6";

class CTAppDescriptor {
public:
    using ImagePtr = std::shared_ptr<const host::Image>;

    // The Info.plist keys, device model names and launch-image words.
    struct Keys {
        static constexpr const char* kInitialWindowContent = "CTInitialWindowContent";
        static constexpr const char* kInitialWindowTitle = "CTInitialWindowTitle";
        static constexpr const char* kVersion = "CFBundleShortVersionString";
        static constexpr const char* kNamespaceURI = "CTNamespaceURI";
        static constexpr const char* kAppID = "CFBundleIdentifier";
        static constexpr const char* kInterfaceOrientation = "UIInterfaceOrientation";
        static constexpr const char* kStatusBarHidden = "UIStatusBarHidden";
        static constexpr const char* kAutoOrients = "CTAutoOrients";
        static constexpr const char* kRenderMode = "renderMode";
        static constexpr const char* kDebugHost = "DebugHost";
        static constexpr const char* kDisplayResolution = "CTRequestedDisplayResolution";
        static constexpr const char* kTextureUploadTracking = "CTTextureUploadTracking";
        static constexpr const char* kSoftKeyboardBehavior = "CTSoftKeyboardBehavior";
        static constexpr const char* kResolveURLAgainstRootSWF = "CTResolveURLAgainstRootSWF";
        static constexpr const char* kMaxSWFMajorVersion = "CTMaxSWFMajorVersion";
        static constexpr const char* kPortraitPrefix = "UIInterfaceOrientationPortrait";
        static constexpr const char* kLandscapePrefix = "UIInterfaceOrientationLandscape";
        static constexpr const char* kModelPhone = "iPhone";
        static constexpr const char* kModelPod = "iPod Touch";
        static constexpr const char* kModelPad = "iPad";
        static constexpr const char* kSuffixPhone = "iphone";
        static constexpr const char* kSuffixPod = "ipod";
        static constexpr const char* kSuffixPad = "ipad";
        static constexpr const char* kLaunchImageFile = "UILaunchImageFile";
        static constexpr const char* kDefault = "Default";
        static constexpr const char* kPortrait = "Portrait";
        static constexpr const char* kLandscape = "Landscape";
        static constexpr const char* kPortraitUpsideDown = "PortraitUpsideDown";
        static constexpr const char* kLandscapeLeft = "LandscapeLeft";
        static constexpr const char* kLandscapeRight = "LandscapeRight";
    };
    static constexpr int32_t kDefaultMaxSWFMajorVersion = 11;
    static constexpr const char* kDefaultAppID = "com.telvo.zinth.TestApp";

    // The shared descriptor every caller uses, and the shared fallback
    // filled with the defaults. Both live for the whole process.
    static CTAppDescriptor* activeDescriptor();
    static CTAppDescriptor* defaultDescriptor();
    // Forgets both (a new process would read the bundle afresh); for tests
    // that change the main bundle.
    static void resetShared();

    std::string initialWindowContent();
    std::string initialWindowTitle();
    std::string version();
    std::string namespaceURI();
    std::string appID();
    std::string renderMode();
    std::string softKeyboardBehavior();
    // None when absent (the default has none).
    std::optional<std::string> debugHost();
    std::string displayMode();
    int32_t initialWindowVisible() const { return m_initialWindowVisible; }
    int32_t autoOrients();
    int32_t wantsLandscape();
    int32_t wantsPortrait();
    int32_t hasDefaultOrientation();
    int32_t wantsFullScreen();
    int32_t resolveURLAgainstRootSWF();
    int32_t maxSWFMajorVersion();
    int32_t wantsTextureUploadTracking();
    int32_t isPadDevice();

    // Launch data for the start-up.
    std::vector<std::string> args() const { return m_args; }
    void setArgs(std::vector<std::string> args) { m_args = std::move(args); }
    std::optional<std::string> urlToOpen() const { return m_urlToOpen; }
    void setUrlToOpen(std::optional<std::string> url) { m_urlToOpen = std::move(url); }

    // ---- Launch images
    // "ipad", "iphone", "ipod" for the three models, none otherwise.
    std::optional<std::string> deviceModelSuffix();
    std::string launchImageFileBase();
    ImagePtr defaultImage();
    // *didFallback: 0 found under the suffix (or no fallback asked), 1 the
    // fallback suffix's image, 2 the default image.
    ImagePtr defaultImageForOrientationSuffix(const std::string& suffix, const std::optional<std::string>& fallback,
                                              bool doFallback, int* didFallback);
    ImagePtr launchImageForDescriptorOrientation();
    ImagePtr defaultImageForDeviceOrientation(int32_t orientation);
    ImagePtr currentLaunchImage();

private:
    explicit CTAppDescriptor(bool isDefault);

    // The bundle the answers are read from (the main bundle when asked).
    std::shared_ptr<host::Bundle> bundle() const;
    std::string stringAnswer(std::optional<std::string>& field, const char* key,
                             std::optional<std::string> CTAppDescriptor::*defaultField);
    int32_t booleanAnswer(int32_t& field, const char* key, int32_t CTAppDescriptor::*defaultField);
    std::optional<std::string> interfaceOrientationValue() const;
    std::optional<std::string> infoString(const std::string& key) const;
    ImagePtr rotated(const ImagePtr& image, int orientation) const;
    bool isPad();

    std::optional<std::string> m_initialWindowContent;
    std::optional<std::string> m_initialWindowTitle;
    std::optional<std::string> m_version;
    std::optional<std::string> m_namespaceURI;
    std::optional<std::string> m_appID;
    std::optional<std::string> m_renderMode;
    std::optional<std::string> m_softKeyboardBehavior;
    std::optional<std::string> m_debugHost;
    bool m_debugHostRead = false;
    std::optional<std::string> m_displayMode;
    int32_t m_initialWindowVisible = 0;
    int32_t m_autoOrients = -1;
    int32_t m_wantsLandscape = -1;
    int32_t m_wantsPortrait = -1;
    int32_t m_hasDefaultOrientation = -1;
    int32_t m_wantsFullScreen = -1;
    int32_t m_resolveURLAgainstRootSWF = -1;
    int32_t m_maxSWFMajorVersion = -1;
    int32_t m_wantsTextureUploadTracking = -1;
    std::vector<std::string> m_args;
    std::optional<std::string> m_urlToOpen;
    int32_t m_isPadDevice = -1;
    // The first call of defaultImageForDeviceOrientation.
    bool m_firstDeviceOrientationImage = true;
};
