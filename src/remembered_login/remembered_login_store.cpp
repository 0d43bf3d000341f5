/*
 * Implements remembered sign-ins on a CredentialStore. Each entry key is the trimmed API address
 * and account joined by a line feed, and its secret is a record holding the save time and the
 * password. Reads delete unreadable and expired entries as they find them, while a record of an
 * unsupported version stops the operation with an error. list() may first migrate the single
 * legacy entry into an account name, and store failures surface as CommandError with the store's
 * text appended.
 */
#include "remembered_login/remembered_login_store.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <variant>

#include "remembered_login/remembered_record.h"
#include "remembered_login/unicode_trim.h"

namespace krov {
namespace {

constexpr const char* kLegacyKey = "default";

// A line feed in either part would make keys ambiguous, because the key joins address and account
// with one: ("a\nb", "c") and ("a", "b\nc") would both give "a\nb\nc".
bool hasLineFeedOrNul(std::string_view text) {
  return text.find('\n') != std::string_view::npos || text.find('\0') != std::string_view::npos;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  // Only A to Z are folded, other bytes compare as they are, and strings of different lengths
  // never match.
  return std::ranges::equal(a, b, [](char x, char y) {
    const auto lower = [](char c) {
      return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    };
    return lower(x) == lower(y);
  });
}

[[noreturn]] void fail(const std::string& prefix, const CredentialStoreError& error) {
  throw CommandError(prefix + error.what());
}

}  // namespace

RememberedLoginStore::RememberedLoginStore(std::shared_ptr<CredentialStore> store, WallClock clock)
    : store_(std::move(store)), clock_(std::move(clock)) {}

// Example: " A " and "bob " give the key "A\nbob"; the store is opened before any key is handed
// out.
std::string RememberedLoginStore::openEntry(const std::string& apiBaseUrl,
                                            const std::string& account) {
  const std::string_view address = trimUnicodeWhitespace(apiBaseUrl);
  const std::string_view name = trimUnicodeWhitespace(account);
  if (address.empty() || name.empty() || hasLineFeedOrNul(address) || hasLineFeedOrNul(name)) {
    throw CommandError("API 地址和账号格式无效");
  }
  try {
    store_->open();
  } catch (const CredentialStoreError& e) {
    fail("无法访问系统凭据库: ", e);
  }
  std::string key(address);
  key.push_back('\n');
  key.append(name);
  return key;
}

void RememberedLoginStore::deleteEntry(const std::string& key) {
  try {
    store_->remove(key);  // already gone counts as deleted
  } catch (const CredentialStoreError& e) {
    fail("无法清除保存的登录信息: ", e);
  }
}

std::optional<std::string> RememberedLoginStore::readPassword(const std::string& apiBaseUrl,
                                                              const std::string& account) {
  const std::string key = openEntry(apiBaseUrl, account);
  std::optional<std::string> secret;
  try {
    secret = store_->get(key);
  } catch (const CredentialStoreError& e) {
    fail("无法读取系统保存的登录信息: ", e);
  }
  if (!secret) {
    return std::nullopt;
  }

  // An unsupported version throws and leaves the entry in place; an unreadable or expired one is
  // deleted and read as absent.
  auto decoded = remembered::decodeRecord(*secret);
  if (std::holds_alternative<remembered::UnsupportedVersion>(decoded)) {
    throw CommandError("保存的登录信息版本不受支持");
  }
  if (std::holds_alternative<remembered::UnreadableRecord>(decoded)) {
    deleteEntry(key);
    return std::nullopt;
  }
  auto& record = std::get<remembered::ValidRecord>(decoded);
  const std::uint64_t now = millisSinceEpoch(clock_());
  if (!remembered::withinValidity(record.savedAtMs, now)) {
    deleteEntry(key);
    return std::nullopt;
  }
  return std::move(record.password);
}

std::optional<RememberedLogin> RememberedLoginStore::read(const std::string& apiBaseUrl,
                                                          const std::string& account) {
  // The trimmed name is also the name the result carries.
  const std::string_view name = trimUnicodeWhitespace(account);
  if (name.empty()) {
    throw CommandError("账号不能为空");
  }
  auto password = readPassword(apiBaseUrl, std::string(name));
  if (!password) {
    return std::nullopt;
  }
  return RememberedLogin{std::string(name), std::move(*password)};
}

void RememberedLoginStore::save(const std::string& apiBaseUrl, const std::string& account,
                                const std::string& password) {
  // The password is checked only for emptiness and is stored untrimmed.
  if (trimUnicodeWhitespace(apiBaseUrl).empty() || trimUnicodeWhitespace(account).empty() ||
      password.empty()) {
    throw CommandError("API 地址、账号和密码不能为空");
  }
  const std::string key = openEntry(apiBaseUrl, account);
  std::optional<std::string> existing;
  try {
    existing = store_->get(key);
  } catch (const CredentialStoreError& e) {
    fail("无法读取系统保存的登录信息: ", e);
  }
  // Only an entry of another version blocks the save; an unreadable or valid one is overwritten
  // with a fresh save time, which restarts its validity.
  if (existing &&
      std::holds_alternative<remembered::UnsupportedVersion>(remembered::decodeRecord(*existing))) {
    throw CommandError("保存的登录信息版本不受支持");
  }
  const std::uint64_t now = millisSinceEpoch(clock_());
  try {
    store_->set(key, remembered::encodeRecord(now, password));
  } catch (const CredentialStoreError& e) {
    fail("无法保存登录信息: ", e);
  }
}

void RememberedLoginStore::clear(const std::string& apiBaseUrl, const std::string& account) {
  deleteEntry(openEntry(apiBaseUrl, account));
}

std::optional<std::string> RememberedLoginStore::migrateLegacyEntry() {
  try {
    store_->open();
  } catch (const CredentialStoreError& e) {
    fail("无法访问系统凭据库: ", e);
  }
  std::optional<std::string> secret;
  try {
    secret = store_->get(kLegacyKey);
  } catch (const CredentialStoreError& e) {
    fail("无法读取系统保存的登录信息: ", e);
  }
  if (!secret) {
    return std::nullopt;
  }
  // A secret already in record form is left untouched and yields no account.
  if (secret->size() > 20 && secret->starts_with(remembered::kRecordMarker)) {
    return std::nullopt;
  }

  // Earlier versions stored "account\npassword" here; only the account name is carried over.
  std::optional<std::string> candidate;
  const std::size_t lineEnd = secret->find('\n');
  // A name is taken only when something follows the line feed: "ann\nsecret" gives "ann", while
  // "ann\n" or a secret without a line feed gives none; in every case the legacy entry is then
  // deleted.
  if (lineEnd != std::string::npos && lineEnd + 1 < secret->size()) {
    const std::string_view first =
        trimUnicodeWhitespace(std::string_view(*secret).substr(0, lineEnd));
    if (!first.empty()) {
      candidate = std::string(first);
    }
  }
  deleteEntry(kLegacyKey);
  return candidate;
}

std::vector<RememberedAccount> RememberedLoginStore::list(
    const std::string& apiBaseUrl, const std::vector<std::string>& accounts) {
  if (trimUnicodeWhitespace(apiBaseUrl).empty() || hasLineFeedOrNul(apiBaseUrl)) {
    throw CommandError("API 地址格式无效");
  }
  std::vector<std::string> candidates = accounts;
  // The legacy entry is consulted only when the caller passed no accounts.
  if (accounts.empty()) {
    if (auto migrated = migrateLegacyEntry()) {
      candidates.push_back(std::move(*migrated));
    }
  }

  std::vector<std::string> kept;
  for (const std::string& candidate : candidates) {
    const std::string_view name = trimUnicodeWhitespace(candidate);
    if (name.empty() || hasLineFeedOrNul(name)) {
      continue;
    }
    // The first spelling of a name wins, so "Ann" followed by "ann" keeps "Ann".
    const bool duplicate = std::ranges::any_of(
        kept, [&](const std::string& k) { return equalsIgnoringAsciiCase(k, name); });
    if (!duplicate) {
      kept.emplace_back(name);
    }
  }

  std::vector<RememberedAccount> result;
  result.reserve(kept.size());
  for (std::string& name : kept) {
    // expired is also true when no entry exists, and readPassword deletes expired or unreadable
    // entries along the way; an unsupported record makes the whole list throw.
    const bool expired = !readPassword(apiBaseUrl, name).has_value();
    result.push_back({std::move(name), expired});
  }
  return result;
}

}  // namespace krov
