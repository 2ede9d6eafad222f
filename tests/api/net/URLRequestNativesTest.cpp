// URLRequest made through its class: the method check for privileged and
// other code, the application-only members (3205), the digest, the query and
// body services, the header block with its 8192-byte limit and its filter,
// and the credentials of a host.
#include "tests/api/net/NetFixture.h"

#include "player/security/UrlResolution.h"
#include "vm/values/bytes/ByteArrayObject.h"

#include <functional>
#include <string>
#include <vector>

namespace tolvane {
namespace {

// The tests drive the request natives directly from C++, mostly without going through script
// properties. The flag passed to request() decides whether the object is privileged, and most
// tests compare one object of each kind. Calls that may raise go through run(), which hands the
// script error back as a Thrown; its id is 0 when nothing was raised, so a table row can use 0 for
// success.
class URLRequestNativesTest : public NetFixture {};

// The headers start as an empty array, not null. The difference matters because buildHeaders
// returns false for a null array.
TEST_F(URLRequestNativesTest, NewRequestHasGetMethodAndEmptyHeaders)
{
    URLRequestObject* r = request(true);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(text(r->get_method()), "GET");
    EXPECT_EQ(r->get_url(), nullptr);
    EXPECT_TRUE(atomIsNull(r->get_data()));
    ASSERT_NE(r->get_requestHeaders(), nullptr);
    EXPECT_EQ(r->get_requestHeaders()->getLength(), 0u);
    EXPECT_TRUE(r->privileged());
    EXPECT_EQ(text(request(true, "http://a/")->get_url()), "http://a/");
}

// Unprivileged code may set GET or POST only, written wholly in upper or wholly in lower case, so
// "Post" raises 2008. Privileged code may also set other names such as "X-CUSTOM". An accepted
// name is stored as given: "post" reads back as "post".
TEST_F(URLRequestNativesTest, MethodCheckByPrivilege)
{
    const struct Row {
        const char* method;
        bool privileged;
        int32_t error;  // 0: stored
    } rows[] = {
        {"post", false, 0},   {"GET", false, 0},    {"get", false, 0},      {"POST", false, 0},
        {"PUT", false, 2008}, {"Post", false, 2008}, {"DELETE", false, 2008}, {"PUT", true, 0},
        {"DELETE", true, 0},  {"X-CUSTOM", true, 0},
    };
    URLRequestObject* plain = request(false);
    URLRequestObject* privileged = request(true);
    EXPECT_FALSE(plain->privileged());
    for (const Row& row : rows) {
        URLRequestObject* r = row.privileged ? privileged : plain;
        // Both objects are reused across rows, so each row starts from "GET". After a refused
        // "PUT" the method must still read "GET", which shows that the check comes before the
        // store.
        r->setMethod(str("GET"));
        const Thrown thrown = run([&] { r->setMethod(str(row.method)); });
        EXPECT_EQ(thrown.id, row.error) << row.method;
        EXPECT_EQ(text(r->get_method()), row.error ? "GET" : row.method) << row.method;
    }
    const Thrown null = run([&] { plain->setMethod(nullptr); });
    EXPECT_EQ(null.id, 2007);
}

TEST_F(URLRequestNativesTest, ApplicationOnlyMembersRaise3205ForOtherContent)
{
    URLRequestObject* plain = request(false);
    URLRequestObject* privileged = request(true);
    // Getters and setters are listed separately because each one has to make the privilege check
    // itself. A new application-only member needs its own entry here.
    const std::vector<std::function<void(URLRequestObject*)>> members = {
        [](URLRequestObject* r) { r->get_followRedirects(); },
        [](URLRequestObject* r) { r->set_followRedirects(false); },
        [](URLRequestObject* r) { r->get_manageCookies(); },
        [](URLRequestObject* r) { r->set_manageCookies(false); },
        [](URLRequestObject* r) { r->get_useCache(); },
        [](URLRequestObject* r) { r->set_useCache(false); },
        [](URLRequestObject* r) { r->get_cacheResponse(); },
        [](URLRequestObject* r) { r->set_cacheResponse(false); },
        [](URLRequestObject* r) { r->get_authenticate(); },
        [](URLRequestObject* r) { r->set_authenticate(false); },
        [](URLRequestObject* r) { r->get_idleTimeout(); },
        [](URLRequestObject* r) { r->_SetIdleTimeout(5); },
        [](URLRequestObject* r) { r->get_userAgent(); },
        [this](URLRequestObject* r) { r->set_userAgent(str("agent")); },
    };
    for (size_t i = 0; i < members.size(); ++i) {
        const Thrown refused = run([&] { members[i](plain); });
        EXPECT_EQ(refused.id, 3205) << "member " << i;
        EXPECT_EQ(refused.className, "SecurityError") << "member " << i;
        // The same call on the privileged object must succeed, so the refusal above comes from
        // privilege and not from the arguments.
        EXPECT_FALSE(run([&] { members[i](privileged); }).raised) << "member " << i;
    }
    privileged->set_useCache(false);
    EXPECT_FALSE(privileged->get_useCache());
    // Null does not leave the agent empty: the getter then answers the default text in place of
    // the "agent" set in the loop. Only the start of that text is compared.
    privileged->set_userAgent(nullptr);
    EXPECT_EQ(text(privileged->get_userAgent()).rfind("Mozilla/5.0 (Macintosh; U; ARM Mac OS X; ", 0), 0u);
}

// A digest is 64 hex digits held as 32 bytes. Either case is accepted, and it is always formatted
// in upper case here.
TEST_F(URLRequestNativesTest, DigestParsesAndFormats)
{
    URLRequestObject* r = request(true);
    const std::string lower = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
    std::string upper = lower;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    ASSERT_FALSE(run([&] { r->set_digest(str(lower)); }).raised);
    EXPECT_EQ(text(r->get_digest()), upper);
    // Byte n comes from digits 2n and 2n+1: digits 2 and 3 are "11", giving 0x11, and the last two
    // are "ff", giving 0xFF at index 31.
    EXPECT_EQ(r->digestBytes()[1], 0x11);
    EXPECT_EQ(r->digestBytes()[31], 0xFF);
    // In order: 63 digits, 65 digits, 64 characters ending in a non-hex "g", and 64 spaces. The
    // last two have the right length, so a length check alone would let them through.
    const std::string bad[] = {lower.substr(1), lower + "0", lower.substr(1) + "g", std::string(64, ' ')};
    for (const std::string& value : bad) {
        const Thrown thrown = run([&] { r->set_digest(str(value)); });
        EXPECT_EQ(thrown.id, 2034) << value;
        EXPECT_EQ(text(r->get_digest()), upper) << "a refused digest keeps the old one";
    }
    r->set_digest(nullptr);
    EXPECT_EQ(r->get_digest(), nullptr);
    EXPECT_FALSE(r->hasDigest());
}

// With GET in either case the data joins the URL and there is no body; with POST the URL stays as
// it is and the data becomes the body. A "?" is added only when the URL has none, and no "&" is
// put in, so "x?y=1" with "z=2" becomes "x?y=1z=2".
TEST_F(URLRequestNativesTest, QueryAndBodyFollowTheMethod)
{
    URLRequestObject* r = request(false);
    const struct Row {
        const char* url;
        const char* method;
        const char* data;
        std::string query;
        bool body;
    } rows[] = {
        {"http://a/x?y=1", "GET", "z=2", "http://a/x?y=1z=2", false},
        {"http://a/x", "get", "z=2", "http://a/x?z=2", false},
        {"http://a/x", "POST", "z=2", "http://a/x", true},
        {"http://a/x", "GET", nullptr, "http://a/x", false},
    };
    for (const Row& row : rows) {
        r->set_url(str(row.url));
        r->setMethod(str(row.method));
        r->set_data(row.data ? str(row.data)->toAtom() : kNullObjectAtom);
        EXPECT_EQ(r->getURLWithQueryText(), row.query) << row.url << " " << row.method;
        std::vector<uint8_t> body;
        EXPECT_EQ(r->getPostData(body), row.body) << row.method;
        if (row.body) {
            EXPECT_EQ(std::string(body.begin(), body.end()), row.data);
        }
        // hasPostData must agree with what getPostData has just returned for the same state.
        EXPECT_EQ(r->hasPostData(), row.body);
    }
    // Without a URL there is nothing to add a query to, so the call raises 2007 instead of
    // returning an empty text.
    r->set_url(nullptr);
    EXPECT_EQ(run([&] { r->getURLWithQueryText(); }).id, 2007);
}

TEST_F(URLRequestNativesTest, ByteArrayBodyGoesWholeFromTheStart)
{
    URLRequestObject* r = request(true);
    // The first slot holds the class itself and is not counted, hence a count of 0 with one
    // element.
    Atom argv[] = {toplevel->byteArrayClass()->toAtom()};
    auto* bytes = static_cast<ByteArrayObject*>(atomToObject(toplevel->byteArrayClass()->construct(0, argv)));
    ASSERT_NE(bytes, nullptr);
    keep(bytes);
    for (int v : {1, 2, 3, 0, 5})
        bytes->writeByte(v);
    // The writes leave the position at the end. A body taken from the position onward would be
    // empty, so the five bytes expected below show that the position is ignored. The zero among
    // them shows that the body does not stop at a null byte.
    EXPECT_EQ(bytes->byteArray().position(), 5u);
    r->set_data(bytes->toAtom());
    // A privileged request sends its data with any method.
    std::vector<uint8_t> body;
    ASSERT_TRUE(r->getPostData(body));
    EXPECT_EQ(body, (std::vector<uint8_t>{1, 2, 3, 0, 5}));
}

TEST_F(URLRequestNativesTest, HeaderBlockLimitAndRefusals)
{
    URLRequestObject* plain = request(false);
    // "application/x-www-form-urlencoded" (33) + "\r\nX-A: " (7) + value.
    const struct Row {
        size_t valueLength;
        int32_t error;
    } rows[] = {{8151, 0}, {8152, 2145}, {9000, 2145}};
    // The fixed part is 40 characters: 8151 more make 8191, which passes, and 8152 make 8192,
    // which raises 2145. The whole block must therefore stay below 8192.
    for (const Row& row : rows) {
        plain->setRequestHeaders(array({header("X-A", std::string(row.valueLength, 'v'))}));
        std::string block;
        const Thrown thrown = run([&] { plain->buildHeaders(block, nullptr); });
        EXPECT_EQ(thrown.id, row.error) << row.valueLength;
        if (!row.error) {
            EXPECT_EQ(block.size(), 8191u);
        }
    }
    // Referer is refused for other content and sent for application content.
    plain->setRequestHeaders(array({header("Referer", "http://a/")}));
    std::string block;
    EXPECT_EQ(run([&] { plain->buildHeaders(block, nullptr); }).id, 2096);
    URLRequestObject* privileged = request(true);
    privileged->setRequestHeaders(array({header("Referer", "http://a/"), header("Content-Type", "a/b")}));
    bool contentTypeSet = false;
    ASSERT_FALSE(run([&] { privileged->buildHeaders(block, &contentTypeSet); }).raised);
    // The block opens with the bare content type value, without its name. A Content-Type header
    // replaces the default there, even as the second element, and is reported through the flag.
    // The string is reused between calls, and the exact comparison shows that no earlier text
    // remains in it.
    EXPECT_EQ(block, "a/b\r\nReferer: http://a/");
    EXPECT_TRUE(contentTypeSet);
    // A null element and a value that is no header.
    plain->setRequestHeaders(array({nullptr}));
    EXPECT_EQ(run([&] { plain->buildHeaders(block, nullptr); }).id, 2153);
    plain->setRequestHeaders(array({plain}));
    EXPECT_EQ(run([&] { plain->buildHeaders(block, nullptr); }).id, 1034);
    // An empty value goes as two quotation marks; no array, no block.
    plain->setRequestHeaders(array({header("X-E", "")}));
    ASSERT_FALSE(run([&] { plain->buildHeaders(block, nullptr); }).raised);
    EXPECT_EQ(block, "application/x-www-form-urlencoded\r\nX-E: \"\"");
    plain->setRequestHeaders(nullptr);
    EXPECT_FALSE(plain->buildHeaders(block, nullptr));
}

TEST_F(URLRequestNativesTest, CompiledSetterDropsUserAgentForApplicationContent)
{
    URLRequestObject* privileged = request(true);
    ClassClosure* cls = requestClass();
    (void)cls;
    const Thrown thrown = run([&] {
        // Setting the property by name runs the script-visible setter, unlike the direct
        // setRequestHeaders calls above. It matches the agent header without regard to case, moves
        // its value to userAgent and leaves only Accept in the array.
        toplevel->setPublicProperty(privileged, "requestHeaders",
                                    array({header("user-AGENT", "mine/1"), header("Accept", "x")})->toAtom());
    });
    ASSERT_FALSE(thrown.raised) << thrown.message;
    EXPECT_EQ(text(privileged->get_userAgent()), "mine/1");
    ASSERT_NE(privileged->get_requestHeaders(), nullptr);
    EXPECT_EQ(privileged->get_requestHeaders()->getLength(), 1u);
    // Privilege does not lift the check on the form of a name: the space in "A B" raises 2004.
    const Thrown bad = run([&] { toplevel->setPublicProperty(privileged, "method", str("A B")->toAtom()); });
    EXPECT_EQ(bad.id, 2004);
}

TEST_F(URLRequestNativesTest, LoginCredentialsByHostAndPort)
{
    ClassClosure* defaults = toplevel->resolveClassById(URLRequestDefaultsClass::kClassId);
    ASSERT_NE(dynamic_cast<URLRequestDefaultsClass*>(defaults), nullptr);
    auto* cls = static_cast<URLRequestDefaultsClass*>(defaults);
    const Atom table = cls->initLoginCredentials();
    ASSERT_TRUE(isNonNullObject(table));
    // The lookup below is static and gets only the core, so it can find the entry only if it
    // reaches this same table.
    EXPECT_EQ(cls->initLoginCredentials(), table) << "one table for the runtime";
    ScriptObject* entry = toplevel->objectClass->newScriptObjectInstance();
    toplevel->setPublicProperty(entry, "user", str("u")->toAtom());
    toplevel->setPublicProperty(entry, "pw", str("p")->toAtom());
    // The key is the bare host. It matches http and https on their default ports, but not port
    // 8080 on the same host.
    atomToObject(table)->setAtomProperty(core->internString(str("example.com"))->toAtom(), entry->toAtom());
    const struct Row {
        const char* url;
        bool found;
    } rows[] = {{"http://example.com/", true},
                {"https://example.com/", true},
                {"http://example.com:8080/", false},
                {"http://other.com/", false}};
    for (const Row& row : rows) {
        UrlResolution url;
        url.set(row.url, nullptr, false);
        std::string user;
        std::string password;
        EXPECT_EQ(URLRequestDefaultsClass::lookupLoginCredentials(core, url, &user, &password), row.found) << row.url;
        // The two strings are new in each round and are compared only for a host that was found.
        if (row.found) {
            EXPECT_EQ(user, "u");
            EXPECT_EQ(password, "p");
        }
    }
}

}  // namespace
}  // namespace tolvane
