/*
 * Keeps the server's single active RSA key for sealed requests, backed by the crypto_keys table.
 * Construction loads the newest row with no retired_at, or calls rotate when there is none. rotate
 * retires every active row, stores a new one, then replaces the in-memory key id, key and base64
 * SPKI together.
 */
#include "crypto/keyring.h"

#include "core/ids.h"

namespace krov::devapi {

Keyring::Keyring(Database& db, const Clock& clock) : db_(db), clock_(clock) { load(); }

void Keyring::load() {
  {
    auto st = db_.prepare(
        "SELECT kid, private_pem FROM crypto_keys WHERE retired_at IS NULL "
        "ORDER BY created_at DESC LIMIT 1");
    if (st.next()) {
      kid_ = st.text("kid");
      key_ = std::make_unique<RsaKey>(RsaKey::fromPrivatePem(st.text("private_pem")));
      spki_ = base64Encode(key_->publicSpki());
      return;
    }
  }
  rotate();
}

void Keyring::rotate() {
  auto fresh = std::make_unique<RsaKey>(RsaKey::generate());
  const auto now = clock_.nowMs();
  // Key ids take the form "kr-", the creation time in milliseconds, "-", then the result of
  // newSecret(6).
  std::string kid = "kr-" + std::to_string(now) + "-" + newSecret(6);
  db_.run("UPDATE crypto_keys SET retired_at = ? WHERE retired_at IS NULL", now);
  db_.run("INSERT INTO crypto_keys (kid, private_pem, created_at) VALUES (?, ?, ?)", kid,
          fresh->privatePem(), now);
  kid_ = std::move(kid);
  key_ = std::move(fresh);
  spki_ = base64Encode(key_->publicSpki());
}

}  // namespace krov::devapi
