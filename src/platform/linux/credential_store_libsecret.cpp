/*
 * Keeps secrets in the Secret Service through libsecret's synchronous calls. Each item is found by
 * two string attributes: service, fixed at construction, and account, the key given to get, set or
 * remove. Each call turns a returned GError, or a failed store, into CredentialStoreError. GLib
 * values are released by unique_ptr deleters as each call returns.
 */
#include "platform/linux/credential_store_libsecret.h"

#include <libsecret/secret.h>

#include <memory>
#include <utility>

namespace krov {
namespace {

const SecretSchema* rememberedLoginSchema() {
  // Static, so the pointer handed to each libsecret call stays valid. The attribute with a null
  // name ends the attribute list, and the trailing nulls fill the schema's remaining fields.
  static const SecretSchema schema = {"com.krov.admin.remembered-login",
                                      SECRET_SCHEMA_NONE,
                                      {
                                          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                      },
                                      0,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr};
  return &schema;
}

struct GErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct SecretValueUnref {
  void operator()(SecretValue* v) const { secret_value_unref(v); }
};
using SecretValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;

struct ObjectUnref {
  void operator()(gpointer o) const { g_object_unref(o); }
};

// Falls back to fixed text when libsecret gave no error or no message, so the exception always
// carries a sentence.
[[noreturn]] void throwError(const ErrorPtr& error) {
  throw CredentialStoreError(error && error->message ? error->message : "未知错误");
}

}  // namespace

LibsecretCredentialStore::LibsecretCredentialStore(std::string service)
    : service_(std::move(service)) {}

// Only checks that the service can be reached; the returned object is released again at once.
void LibsecretCredentialStore::open() {
  GError* raw = nullptr;
  // The connection is shared and cached by libsecret after the first call.
  std::unique_ptr<SecretService, ObjectUnref> service(
      secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &raw));
  ErrorPtr error(raw);
  if (!service) {
    throwError(error);
  }
}

std::optional<std::string> LibsecretCredentialStore::get(const std::string& key) {
  GError* raw = nullptr;
  // The binary lookup returns the stored bytes as they are. No match leaves both the value and the
  // error null.
  SecretValuePtr value(secret_password_lookup_binary_sync(rememberedLoginSchema(), nullptr, &raw,
                                                          "service", service_.c_str(), "account",
                                                          key.c_str(), nullptr));
  ErrorPtr error(raw);
  if (error) {
    throwError(error);
  }
  if (!value) {
    return std::nullopt;
  }
  gsize length = 0;
  const gchar* data = secret_value_get(value.get(), &length);
  // The length comes from libsecret, so embedded zero bytes survive; no terminator is relied on.
  return std::string(data, length);
}

void LibsecretCredentialStore::set(const std::string& key, const std::string& secret) {
  SecretValuePtr value(
      secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
  GError* raw = nullptr;
  const gboolean stored = secret_password_store_binary_sync(
      rememberedLoginSchema(), SECRET_COLLECTION_DEFAULT, "KROV Admin 保存的登录信息", value.get(),
      nullptr, &raw, "service", service_.c_str(), "account", key.c_str(), nullptr);
  ErrorPtr error(raw);
  // A failed store without a GError still throws, with the fallback text.
  if (!stored || error) {
    throwError(error);
  }
}

bool LibsecretCredentialStore::remove(const std::string& key) {
  GError* raw = nullptr;
  const gboolean removed =
      secret_password_clear_sync(rememberedLoginSchema(), nullptr, &raw, "service",
                                 service_.c_str(), "account", key.c_str(), nullptr);
  ErrorPtr error(raw);
  if (error) {
    throwError(error);
  }
  // false when nothing matched and libsecret reported no error.
  return removed != FALSE;
}

}  // namespace krov
