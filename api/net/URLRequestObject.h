// The natives of URLRequest: a plain record that content fills in (URL, data,
// method, content type, header array, digest and the HTTP options that only
// application content may touch), and the request services the loading and
// sending natives share: the body, the URL with its query, the resolved URL,
// the header block, the credentials and the multipart upload test.
#pragma once

#include "api/net/RequestHeaderBlock.h"

#include "api.slots.h"
#include "vm/core/Atom.h"
#include "vm/gc/WriteBarrierRC.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/ScriptObject.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class UrlResolution;

namespace tolvane {

class ArrayObject;
class PlayerAvmCore;
class PlayerToplevel;

class URLRequestObject final : public ScriptObject {
public:
    URLRequestObject(VTable* vtable, ScriptObject* delegate);
    ~URLRequestObject() override;

    // ---- Natives
    String* get_url() { return m_url.value(); }
    void set_url(String* value) { m_url = value; }
    Atom get_data() { return m_data; }
    void set_data(Atom value);
    String* get_method() { return m_method.value(); }
    // TypeError 2007 for null; ArgumentError 2008 for a method other than
    // "get", "GET", "post", "POST" unless the request is privileged.
    void setMethod(String* value);
    String* get_contentType() { return m_contentType.value(); }
    void set_contentType(String* value) { m_contentType = value; }
    ArrayObject* get_requestHeaders() { return m_requestHeaders.value(); }
    void setRequestHeaders(ArrayObject* value) { m_requestHeaders = value; }
    // Null without a digest, else 64 upper-case hexadecimal digits.
    String* get_digest();
    // Null clears; otherwise ArgumentError 2034 unless 64 hexadecimal digits.
    void set_digest(String* value);
    // The application-only members: SecurityError 3205 unless privileged.
    bool get_followRedirects();
    void set_followRedirects(bool value);
    bool get_manageCookies();
    void set_manageCookies(bool value);
    bool get_useCache();
    void set_useCache(bool value);
    bool get_cacheResponse();
    void set_cacheResponse(bool value);
    bool get_authenticate();
    void set_authenticate(bool value);
    double get_idleTimeout();
    void _SetIdleTimeout(double value);
    String* get_userAgent();
    // Null stores a fresh default user-agent text.
    void set_userAgent(String* value);

    // ---- Request services
    // The transfer settings as stored, without the privilege check of their
    // getters (a request of other content keeps the defaults).
    struct TransferSettings {
        bool followRedirects;
        bool manageCookies;
        bool useCache;
        bool cacheResponse;
        bool authenticate;
        double idleTimeout;
        String* userAgent;
    };
    TransferSettings transferSettings() const
    {
        return {m_followRedirects, m_manageCookies, m_useCache, m_cacheResponse, m_authenticate, m_idleTimeout,
                m_userAgent.value()};
    }
    // The bytes to send as the body: false (and an empty body) when there is
    // none. A ByteArray goes whole from byte 0; other data as its text. The
    // navigation and send natives read the same body (no separate reader).
    bool getPostData(std::vector<uint8_t>& body);
    // Data is set and the method is "post" or "POST".
    bool hasPostData();
    // The URL for the transfer: with "GET"/"get" and data, the data's text
    // appended as the query. TypeError 2007 ("url") without a URL. This is
    // also the effective URL of a navigation (getEffectiveURL, urlWithQuery):
    // one function under this name.
    String* getURLWithQuery();
    std::string getURLWithQueryText();
    // The absolute URL of the request for the running code.
    void resolveURL(UrlResolution& out);
    // The header block, or false without a header array. Raises 1034, 2153,
    // 2096 and 2145 (a block of 8192 bytes or more). contentTypeSet reports a
    // "Content-Type" header, for privileged requests only. The header text of
    // navigations and sends (getHeaderText, headerText) is this block.
    bool buildHeaders(std::string& block, bool* contentTypeSet);
    // The request's own user name (and password) when a name is set.
    bool getCredentials(std::string* user, std::string* password);
    // The request posts a multipart body that the player treats as an upload
    // (the upload flag of navigations and sends, needsUploadCheck).
    bool isRestrictedUpload();

    bool privileged() const { return m_privileged; }
    bool hasDigest() const { return m_hasDigest; }
    const std::array<uint8_t, 32>& digestBytes() const { return m_digest; }
    // Per-request credentials (no script operation sets them).
    void setCredentials(String* user, String* password);

    // 64 hexadecimal digits into 32 bytes (ArgumentError 2034 otherwise).
    static void parseDigest(Toplevel* toplevel, String* value, std::array<uint8_t, 32>& out);
    static String* formatDigest(AvmCore* core, const std::array<uint8_t, 32>& digest);
    // The data's text (XML by its XML text) as UTF-8; the query and body
    // text (dataAsText).
    std::string dataAsText();

    // The header filter of privileged requests: the request's own
    // shouldFilterHTTPHeader method decides; an error it raises lets the
    // header through.
    class CPolicyBasedHTTPHeaderFilter final : public HttpHeaderNameFilter {
    public:
        explicit CPolicyBasedHTTPHeaderFilter(URLRequestObject* request) : owner(request) {}
        bool shouldFilterHTTPHeader(const char* name) override;
        URLRequestObject* owner;
    };

private:
    PlayerToplevel* playerToplevel();
    // SecurityError 3205 unless privileged.
    void checkPrivileged();
    bool methodIs(const char* lower, const char* upper);
    void copyDefaults();

    Krgc::WriteBarrierRC<String*> m_url;
    Atom m_data = kNullObjectAtom;
    Krgc::WriteBarrierRC<String*> m_contentType;
    Krgc::WriteBarrierRC<ArrayObject*> m_requestHeaders;
    Krgc::WriteBarrierRC<String*> m_method;
    std::array<uint8_t, 32> m_digest{};
    bool m_hasDigest = false;
    bool m_followRedirects = true;
    Krgc::WriteBarrierRC<String*> m_userAgent;
    bool m_useCache = true;
    bool m_cacheResponse = true;
    double m_idleTimeout = 0;
    bool m_manageCookies = true;
    bool m_authenticate = true;
    // userName and password: per-request credentials.
    Krgc::WriteBarrierRC<String*> m_userName;
    Krgc::WriteBarrierRC<String*> m_password;
    bool m_privileged = false;
};

class URLRequestClass final : public ClassClosure {
public:
    explicit URLRequestClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<URLRequestObject>(ivtable, prototype);
    }

    aot::api::URLRequestClassSlots slots;
};

// The class object of URLRequestDefaults: its private class slots hold the
// defaults every new request copies and the runtime-wide credentials table.
class URLRequestDefaultsClass final : public ClassClosure {
public:
    // The API class id by which requests find the class.
    static constexpr int32_t kClassId = 133;

    explicit URLRequestDefaultsClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }
    static URLRequestDefaultsClass* of(PlayerToplevel* toplevel);

    // The default user-agent text.
    String* initUA();
    // The VM core's one credentials table.
    Atom initLoginCredentials();
    // The user name and password stored for the URL's host ("host:port",
    // or the bare host on the ports 80 and 443).
    static bool lookupLoginCredentials(PlayerAvmCore* core, const UrlResolution& url, std::string* user,
                                       std::string* password);

    aot::api::URLRequestDefaultsClassSlots slots;
};

}  // namespace tolvane
