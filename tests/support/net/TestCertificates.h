// Certificates made at test time for loopback TLS servers: a test CA, server
// certificates it signs for given names and addresses, and self-signed ones.
// Keys are P-256, signatures SHA-256, validity from an hour ago for a day.
// Nothing here is trusted by the system: a client trusts the CA only when a
// test hands it the CA's certificate file.
#pragma once

#include <string>
#include <vector>

struct TestCertificate {
    std::string certificatePem;
    std::string keyPem;
};

class TestCertificateAuthority {
public:
    explicit TestCertificateAuthority(const std::string& commonName = "Cosvela Test CA");

    bool isValid() const { return !m_ca.certificatePem.empty(); }
    const std::string& certificatePem() const { return m_ca.certificatePem; }

    // A server certificate signed by this CA, with the names as DNS entries
    // and the addresses as IP entries of its subject alternative names.
    TestCertificate issue(const std::vector<std::string>& dnsNames,
                          const std::vector<std::string>& ipAddresses = {}) const;
    // A certificate that signs itself, for the same names.
    static TestCertificate selfSigned(const std::vector<std::string>& dnsNames,
                                      const std::vector<std::string>& ipAddresses = {});

private:
    TestCertificate m_ca;
};

// A temporary folder removed with everything in it when the object goes.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::string& path() const { return m_path; }
    // Writes a file in the folder; answers its path.
    std::string write(const std::string& name, const std::string& bytes) const;

private:
    std::string m_path;
};
