/*
 * Provides certificate and key file paths for local TLS. If both files already exist in the
 * directory they are reused; otherwise a self-signed P-256 identity is generated and both files
 * are written. The key file is restricted to its owner before the key goes into it.
 */
#include "crypto/tls_identity.h"

#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "crypto/openssl_handles.h"

namespace krov::devapi {
namespace {

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using FileHandle = std::unique_ptr<FILE, FileCloser>;

// The certificate is self-signed, so it is both issuer and subject in the extension context; any
// failure throws.
void addExtension(X509* cert, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  std::unique_ptr<X509_EXTENSION, OpenSslDeleter<X509_EXTENSION_free>> ext(
      X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
  if (!ext || X509_add_ext(cert, ext.get(), -1) != 1) {
    throw std::runtime_error("certificate extension failed");
  }
}

}  // namespace

TlsIdentity ensureTlsIdentity(const std::string& dir) {
  namespace fs = std::filesystem;
  fs::create_directories(dir);
  TlsIdentity id{(fs::path(dir) / "realtime-cert.pem").string(),
                 (fs::path(dir) / "realtime-key.pem").string()};
  // Both files must exist; if only one does, both are generated again and overwritten.
  if (fs::exists(id.certificatePath) && fs::exists(id.privateKeyPath)) return id;

  PkeyHandle key(EVP_EC_gen("P-256"));
  X509Handle cert(X509_new());
  if (!key || !cert) throw std::runtime_error("TLS identity generation failed");
  // Value 2 means an X.509 v3 certificate, which the extensions below need.
  X509_set_version(cert.get(), 2);
  // The serial is the current time in seconds since the epoch.
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), static_cast<long>(std::time(nullptr)));
  // Valid from one hour before now until 3650 days from now.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3650L * 24 * 3600);
  X509_set_pubkey(cert.get(), key.get());
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("KROV Admin devapi"), -1, -1,
                             0);
  // Issuer equals subject, which makes the certificate self-signed.
  X509_set_issuer_name(cert.get(), name);
  addExtension(cert.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  addExtension(cert.get(), NID_basic_constraints, "critical,CA:FALSE");
  addExtension(cert.get(), NID_ext_key_usage, "serverAuth");
  if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0) {
    throw std::runtime_error("certificate signing failed");
  }
  {
    FileHandle f(std::fopen(id.privateKeyPath.c_str(), "wb"));
    if (!f) throw std::runtime_error("cannot write " + id.privateKeyPath);
    // Permissions become owner read and write right after the file is created and before the key
    // is written.
    fs::permissions(id.privateKeyPath, fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::replace);
    PEM_write_PrivateKey(f.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  }
  FileHandle f(std::fopen(id.certificatePath.c_str(), "wb"));
  if (!f) throw std::runtime_error("cannot write " + id.certificatePath);
  PEM_write_X509(f.get(), cert.get());
  return id;
}

}  // namespace krov::devapi
