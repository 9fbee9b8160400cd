/*
 * Makes a throwaway P-256 certificate authority and signs server certificates with it, handing
 * both out as PEM text. TestCa's constructor builds and self-signs the CA certificate once and
 * keeps its key and certificate in Impl. issue() makes a new key for each server certificate,
 * names the CA as issuer, adds the server extensions and signs with the CA's key. OpenSSL objects
 * are held by unique_ptr with custom deleters, and any step that check() finds failed throws
 * std::runtime_error.
 */
#include "pki.hpp"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace fake_cloud {

namespace {

// Deleters that let unique_ptr free OpenSSL keys and certificates on every path, including when
// check() throws partway through.
struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
  void operator()(X509* c) const { X509_free(c); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

// Every failure becomes a std::runtime_error prefixed with "test PKI: " and the step's name;
// OpenSSL's own error queue is not read here.
void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test PKI: ") + what);
}

// An EC key on the NIST P-256 curve; EVP_EC_gen returns null on failure, and check() turns that
// into a throw.
Key make_key() {
  Key k(EVP_EC_gen("P-256"));
  check(k != nullptr, "key generation");
  return k;
}

// Adds one extension parsed from OpenSSL's configuration-string form, such as "critical,CA:TRUE".
// The context carries issuer and subject so that values like "hash" and "keyid:always" can be
// computed from their keys. X509_add_ext stores its own copy, so the local extension is freed
// afterwards.
void add_ext(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  check(ext != nullptr, "extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// Fills in an unsigned certificate (version, serial, validity, public key, subject and issuer
// names); callers add extensions and sign. With no issuer, the issuer name is the certificate's
// own subject, which makes a self-signed certificate.
Cert make_cert(EVP_PKEY* key, const std::string& cn, X509* issuer, EVP_PKEY* issuer_key) {
  Cert c(X509_new());
  check(c != nullptr, "certificate");
  // The value 2 means X.509 version 3, which is needed to carry extensions.
  X509_set_version(c.get(), 2);
  unsigned char serial[16];
  check(RAND_bytes(serial, sizeof serial) == 1, "serial");
  // Clearing the top bit keeps the 128-bit random serial positive, because a DER INTEGER whose
  // first bit is set reads as negative.
  serial[0] &= 0x7f;
  BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(c.get()));
  BN_free(bn);
  // Valid from an hour ago until two days from now (172800 seconds), so a certificate is already
  // valid even when a peer's clock runs a little behind.
  X509_gmtime_adj(X509_getm_notBefore(c.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(c.get()), 2 * 24 * 3600);
  X509_set_pubkey(c.get(), key);
  X509_NAME* name = X509_get_subject_name(c.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn.c_str()), -1,
                             -1, 0);
  X509_set_issuer_name(c.get(), issuer ? X509_get_subject_name(issuer) : name);
  return c;
}

// Serialises through an in-memory BIO; the string copies the BIO's buffer before BIO_free releases
// it.
std::string to_pem(X509* c) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, c);
  char* data = nullptr;
  long n = BIO_get_mem_data(bio, &data);
  std::string out(data, static_cast<std::size_t>(n));
  BIO_free(bio);
  return out;
}

// The private key is written unencrypted, with no cipher and no passphrase.
std::string to_pem(EVP_PKEY* k) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(bio, k, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  long n = BIO_get_mem_data(bio, &data);
  std::string out(data, static_cast<std::size_t>(n));
  BIO_free(bio);
  return out;
}

}  // namespace

struct TestCa::Impl {
  Key key;
  Cert cert;
  std::string pem;
};

TestCa::TestCa(std::string common_name) : impl_(std::make_unique<Impl>()) {
  impl_->key = make_key();
  impl_->cert = make_cert(impl_->key.get(), common_name, nullptr, nullptr);
  X509* c = impl_->cert.get();
  // The CA is both subject and issuer of its own extensions. CA:TRUE and keyCertSign, both
  // critical, let verifiers accept the certificates it signs.
  add_ext(c, c, NID_basic_constraints, "critical,CA:TRUE");
  add_ext(c, c, NID_key_usage, "critical,keyCertSign,cRLSign");
  add_ext(c, c, NID_subject_key_identifier, "hash");
  check(X509_sign(c, impl_->key.get(), EVP_sha256()) > 0, "signing the CA");
  impl_->pem = to_pem(c);
}

TestCa::~TestCa() = default;

const std::string& TestCa::certificate_pem() const { return impl_->pem; }

TlsIdentity TestCa::issue(const std::vector<std::string>& dns_names,
                          const std::vector<std::string>& ip_addresses) const {
  Key key = make_key();
  std::string cn = !dns_names.empty() ? dns_names.front() : (!ip_addresses.empty() ? ip_addresses.front() : "server");
  Cert c = make_cert(key.get(), cn, impl_->cert.get(), impl_->key.get());
  add_ext(c.get(), impl_->cert.get(), NID_basic_constraints, "critical,CA:FALSE");
  add_ext(c.get(), impl_->cert.get(), NID_key_usage, "critical,digitalSignature");
  add_ext(c.get(), impl_->cert.get(), NID_ext_key_usage, "serverAuth");
  // The authority key identifier is taken from the CA's subject key identifier, which links this
  // certificate to its issuer.
  add_ext(c.get(), impl_->cert.get(), NID_authority_key_identifier, "keyid:always");
  std::string san;
  for (const auto& d : dns_names) san += (san.empty() ? "" : ",") + std::string("DNS:") + d;
  for (const auto& ip : ip_addresses) san += (san.empty() ? "" : ",") + std::string("IP:") + ip;
  // With neither names nor addresses, no subjectAltName extension is added.
  if (!san.empty()) add_ext(c.get(), impl_->cert.get(), NID_subject_alt_name, san);
  // Signed with the CA's key, not with the newly made one.
  check(X509_sign(c.get(), impl_->key.get(), EVP_sha256()) > 0, "signing the certificate");
  return TlsIdentity{to_pem(c.get()), to_pem(key.get())};
}

}  // namespace fake_cloud
