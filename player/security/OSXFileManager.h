// The platform file manager's URL-to-path rule, which the security code
// uses to name local content in the local-security dialog. The rule for
// "file://" URLs is the player's own; other schemes ("app:/",
// "app-storage:/") go to the platform's resolution, which the platform
// layer provides by overriding resolveUrl.
#pragma once

class ZinthString;

class OSXFileManager {
public:
    virtual ~OSXFileManager() = default;

    // The native path of a URL. False and an empty output for an empty or
    // absent URL. lowerCase lower-cases the text (ASCII); decodeEscapes
    // decodes %XX in file URLs. A trailing '/' is dropped.
    bool urlToPath(const char* url, ZinthString& out, bool lowerCase, bool decodeEscapes);

protected:
    // The platform's URL-to-path resolution of a non-file URL into a UTF-8
    // path; false when it cannot resolve it (the base resolves nothing).
    virtual bool resolveUrl(const char* url, ZinthString& path);
};
