/*
 * Builds X.509 certificates in memory with OpenSSL and hands them out as PEM text, and keeps files
 * for tests in a temporary folder. The CA, the certificates it issues and the self-signed ones all
 * go through makeCertificate, which differs by whether an issuer is passed. The authority stores
 * just PEM strings and parses them back each time it issues. Failures to create a key, sign or
 * read the CA back come out as an empty TestCertificate, not as an exception.
 */
#include "tests/support/net/TestCertificates.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

// These deleters let unique_ptr release OpenSSL objects through the library's own functions, so
// the early returns in makeCertificate and issue leak nothing.
struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateFree {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
using KeyPointer = std::unique_ptr<EVP_PKEY, KeyFree>;
using CertificatePointer = std::unique_ptr<X509, CertificateFree>;

// Incremented before use, so the first certificate gets 1001. Being atomic, it gives different
// numbers to certificates made on different threads, including those from one issuer.
std::atomic<long> g_nextSerial{1000};

// Writes the key unencrypted, since no cipher or passphrase is passed.
std::string keyToPem(EVP_PKEY* key)
{
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    // BIO_get_mem_data gives a pointer into the BIO's own buffer, so the text is copied before
    // BIO_free.
    std::string pem(data, static_cast<size_t>(length));
    BIO_free(bio);
    return pem;
}

std::string certificateToPem(X509* certificate)
{
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, certificate);
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<size_t>(length));
    BIO_free(bio);
    return pem;
}

// Gives an empty pointer when the text holds no readable key; issue() checks for that. The BIO
// reads the string's memory in place, so the string must stay alive until BIO_free.
KeyPointer readKey(const std::string& pem)
{
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    KeyPointer key(PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr));
    BIO_free(bio);
    return key;
}

CertificatePointer readCertificate(const std::string& pem)
{
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    CertificatePointer certificate(PEM_read_bio_X509(bio, nullptr, nullptr, nullptr));
    BIO_free(bio);
    return certificate;
}

// Parses the value in OpenSSL's configuration syntax. The context supplies the subject certificate
// for values that are computed from it, such as "hash". A value that does not parse adds no
// extension.
void addExtension(X509* certificate, X509* issuer, int nid, const std::string& value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    if (extension) {
        // X509_add_ext stores a copy, at the end because of -1, so the extension made here still
        // has to be freed.
        X509_add_ext(certificate, extension, -1);
        X509_EXTENSION_free(extension);
    }
}

// A certificate for `key` named `commonName`, signed by `issuerKey` as
// `issuer` (itself when null).
TestCertificate makeCertificate(const std::string& commonName, bool isCa, const std::vector<std::string>& dnsNames,
                                const std::vector<std::string>& ipAddresses, X509* issuer, EVP_PKEY* issuerKey)
{
    KeyPointer key(EVP_EC_gen("P-256"));
    CertificatePointer certificate(X509_new());
    if (!key || !certificate)
        return {};
    // The field counts from zero: 2 means X.509 version 3, the version that allows extensions.
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), ++g_nextSerial);
    // Both offsets are seconds from now, so the whole window spans 25 hours. The hour in the past
    // tolerates a client clock that runs slightly behind.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 24 * 3600);
    // Has to come before the subject key identifier below, which is a hash of this public key.
    X509_set_pubkey(certificate.get(), key.get());
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName.c_str()),
                               -1, -1, 0);
    // Without an issuer the certificate is its own signer. Its subject name must therefore be
    // filled in before it is copied as the issuer name.
    X509* signer = issuer ? issuer : certificate.get();
    X509_set_issuer_name(certificate.get(), X509_get_subject_name(signer));
    if (isCa) {
        addExtension(certificate.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(certificate.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(certificate.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(certificate.get(), signer, NID_ext_key_usage, "serverAuth");
    }
    addExtension(certificate.get(), signer, NID_subject_key_identifier, "hash");
    // Joins the entries with commas and puts none before the first: the DNS names a and b give
    // "DNS:a,DNS:b". With no names and no addresses the extension is left out.
    std::string alternatives;
    for (const std::string& dns : dnsNames)
        alternatives += (alternatives.empty() ? "DNS:" : ",DNS:") + dns;
    for (const std::string& ip : ipAddresses)
        alternatives += (alternatives.empty() ? "IP:" : ",IP:") + ip;
    if (!alternatives.empty())
        addExtension(certificate.get(), signer, NID_subject_alt_name, alternatives);
    // Signing comes last because the signature covers the fields and extensions set above; a later
    // change would invalidate it.
    if (X509_sign(certificate.get(), issuerKey ? issuerKey : key.get(), EVP_sha256()) == 0)
        return {};
    return {certificateToPem(certificate.get()), keyToPem(key.get())};
}

}  // namespace

// If creation fails, m_ca stays empty, which isValid() reports.
TestCertificateAuthority::TestCertificateAuthority(const std::string& commonName)
{
    m_ca = makeCertificate(commonName, true, {}, {}, nullptr, nullptr);
}

TestCertificate TestCertificateAuthority::issue(const std::vector<std::string>& dnsNames,
                                                const std::vector<std::string>& ipAddresses) const
{
    CertificatePointer ca = readCertificate(m_ca.certificatePem);
    KeyPointer caKey = readKey(m_ca.keyPem);
    if (!ca || !caKey)
        return {};
    // The first DNS name doubles as the common name; the fixed text serves certificates that have
    // only addresses or no names at all.
    const std::string commonName = dnsNames.empty() ? "loopback server" : dnsNames.front();
    return makeCertificate(commonName, false, dnsNames, ipAddresses, ca.get(), caKey.get());
}

TestCertificate TestCertificateAuthority::selfSigned(const std::vector<std::string>& dnsNames,
                                                     const std::vector<std::string>& ipAddresses)
{
    const std::string commonName = dnsNames.empty() ? "self-signed server" : dnsNames.front();
    // Null issuer and key make the new certificate sign itself with its own key. It is still
    // marked as CA:FALSE.
    return makeCertificate(commonName, false, dnsNames, ipAddresses, nullptr, nullptr);
}

TemporaryFolder::TemporaryFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "zinth-test-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so it needs the string's writable buffer. On
    // failure m_path stays empty, and the destructor then removes nothing.
    if (mkdtemp(pattern.data()))
        m_path = pattern;
}

TemporaryFolder::~TemporaryFolder()
{
    if (m_path.empty())
        return;
    std::error_code ignored;
    // The error_code overload reports a failed removal through its argument, which keeps a
    // filesystem error from being thrown out of a destructor.
    std::filesystem::remove_all(m_path, ignored);
}

std::string TemporaryFolder::write(const std::string& name, const std::string& bytes) const
{
    const std::string path = m_path + "/" + name;
    // Binary mode keeps the bytes as given. An existing file of the same name is overwritten.
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    return path;
}
