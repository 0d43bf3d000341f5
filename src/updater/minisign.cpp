/*
 * Reads, checks and writes minisign-style public keys and signatures using libsodium's Ed25519 and
 * BLAKE2b. Each text goes through unwrapFile, which accepts the file itself or its base64
 * wrapping. splitLines then splits it, and fixed lines are base64-decoded into binary blocks. Each
 * block is two algorithm bytes, an 8-byte key id, then the 32-byte key or the 64-byte signature.
 * verify checks the key id, then the signature over the file or over its BLAKE2b-512 hash. It then
 * checks the global signature over that signature plus the trusted comment. sign and publicKeyFile
 * build the same layouts in reverse.
 */
#include "updater/minisign.h"

#include <sodium.h>

#include <cstdio>
#include <optional>
#include <vector>

namespace krov::update {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
// Ends in a space, so the trusted comment is taken as everything after it.
constexpr std::string_view kTrusted = "trusted comment: ";
// Longer inputs are refused before any decoding work.
constexpr std::size_t kMaxSignatureText = 8192;

// sodium_init returns 1 on repeated calls, which is not a failure, so each entry point calls this
// first.
void ensureSodium() {
  if (sodium_init() < 0) {
    throw SignatureError("无法初始化更新包签名校验");
  }
}

std::optional<std::vector<std::uint8_t>> fromBase64(std::string_view text) {
  // Each 4 base64 characters give at most 3 bytes; 3 extra bytes cover padding. A 56-character key
  // line gets a 45-byte buffer and decodes to 42 bytes.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t len = 0;
  const char* end = nullptr;
  // No characters are ignored, and libsodium stops at the first one it cannot decode. The end
  // check turns trailing junk or embedded whitespace into a failure instead of a silently short
  // result.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(len);
  return out;
}

// One trailing CR is removed from each line, so CRLF files parse like LF files. A final newline
// adds no empty line. For example "a\r\nb\n" gives {"a", "b"}, while "a\n\nb" keeps the empty
// middle line.
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    lines.push_back(line);
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
  }
  return lines;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() &&
         (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n')) {
    s.remove_prefix(1);
  }
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

// The file text itself when it already looks like one, else the decoded base64 wrapping.
std::string unwrapFile(std::string_view text) {
  text = trim(text);
  if (text.starts_with(kUntrusted)) {
    return std::string(text);
  }
  const auto decoded = fromBase64(text);
  if (!decoded) {
    return std::string(text);  // maybe a bare key line; judged by the caller
  }
  const std::string inner(decoded->begin(), decoded->end());
  if (!trim(inner).starts_with(kUntrusted)) {
    return std::string(text);
  }
  return std::string(trim(inner));
}

std::string keyIdHex(const KeyId& id) {
  // minisign prints the id as a little-endian 64-bit number.
  std::string out;
  char digits[3];
  // The bytes are written from last to first. An id whose bytes are all 0x5A prints as
  // "5A5A5A5A5A5A5A5A". Three chars hold two hex digits and the NUL.
  for (std::size_t i = 0; i < id.size(); ++i) {
    std::snprintf(digits, sizeof digits, "%02X", id[id.size() - 1 - i]);
    out += digits;
  }
  return out;
}

}  // namespace

std::string toBase64(std::span<const std::uint8_t> bytes) {
  ensureSodium();
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  // sodium_base64_ENCODED_LEN counts the NUL that sodium_bin2base64 writes, so the last char is
  // dropped.
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

PublicKey parsePublicKey(std::string_view text) {
  ensureSodium();
  constexpr const char* kInvalid = "应用更新公钥无效";
  const std::string file = unwrapFile(text);
  const auto lines = splitLines(file);
  std::string_view keyLine;
  // In a two-or-more-line file the key is on the second line. A single line is taken as the key
  // itself. Anything else, including an empty text, is refused.
  if (lines.size() >= 2 && lines[0].starts_with(kUntrusted)) {
    keyLine = trim(lines[1]);
  } else if (lines.size() == 1) {
    keyLine = trim(lines[0]);
  } else {
    throw SignatureError(kInvalid);
  }
  const auto raw = fromBase64(keyLine);
  // 42 bytes is "Ed" plus an 8-byte id plus a 32-byte Ed25519 key.
  if (!raw || raw->size() != 42 || (*raw)[0] != 'E' || (*raw)[1] != 'd') {
    throw SignatureError(kInvalid);
  }
  PublicKey key;
  std::copy(raw->begin() + 2, raw->begin() + 10, key.keyId.begin());
  std::copy(raw->begin() + 10, raw->end(), key.key.begin());
  return key;
}

Signature parseSignature(std::string_view text) {
  ensureSodium();
  constexpr const char* kInvalid = "更新包签名格式无效";
  if (text.size() > kMaxSignatureText) {
    throw SignatureError(kInvalid);
  }
  const std::string file = unwrapFile(text);
  const auto lines = splitLines(file);
  // Four lines are required: untrusted comment, signature block, trusted comment, global
  // signature. Lines after the fourth are ignored.
  if (lines.size() < 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted)) {
    throw SignatureError(kInvalid);
  }
  const auto sigRaw = fromBase64(trim(lines[1]));
  const auto globalRaw = fromBase64(trim(lines[3]));
  // The signature block is 74 bytes: two algorithm bytes, an 8-byte id and a 64-byte signature.
  // The global signature is a bare 64 bytes.
  if (!sigRaw || sigRaw->size() != 74 || !globalRaw || globalRaw->size() != 64) {
    throw SignatureError(kInvalid);
  }
  Signature sig;
  const std::string_view algorithm(reinterpret_cast<const char*>(sigRaw->data()), 2);
  if (algorithm == "ED") {
    sig.prehashed = true;
  } else if (algorithm != "Ed") {
    throw SignatureError(kInvalid);
  }
  std::copy(sigRaw->begin() + 2, sigRaw->begin() + 10, sig.keyId.begin());
  std::copy(sigRaw->begin() + 10, sigRaw->end(), sig.signature.begin());
  // Kept exactly as written after the prefix, not trimmed, because the global signature covers
  // these exact bytes.
  sig.trustedComment = std::string(lines[2].substr(kTrusted.size()));
  std::copy(globalRaw->begin(), globalRaw->end(), sig.globalSignature.begin());
  return sig;
}

void verify(const PublicKey& key, const Signature& signature,
            std::span<const std::uint8_t> message) {
  ensureSodium();
  // Checked first so that a different signing key gets its own message. A key with the same id but
  // a different key still fails at the signature check below.
  if (signature.keyId != key.keyId) {
    throw SignatureError("更新包不是用本应用的发布密钥签名的");
  }
  bool valid = false;
  if (signature.prehashed) {
    // BLAKE2b with the 64-byte maximum output and no key; sign computes the same hash, so both
    // sides sign and check the same 64 bytes.
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
    crypto_generichash(hash.data(), hash.size(), message.data(), message.size(), nullptr, 0);
    valid = crypto_sign_verify_detached(signature.signature.data(), hash.data(), hash.size(),
                                        key.key.data()) == 0;
  } else {
    valid = crypto_sign_verify_detached(signature.signature.data(), message.data(), message.size(),
                                        key.key.data()) == 0;
  }
  if (!valid) {
    throw SignatureError("更新包签名校验失败，已拒绝安装");
  }

  // The global message is the 64 signature bytes followed directly by the comment bytes, with no
  // separator. This ties the trusted comment to this exact signature.
  std::vector<std::uint8_t> global(signature.signature.begin(), signature.signature.end());
  global.insert(global.end(), signature.trustedComment.begin(), signature.trustedComment.end());
  if (crypto_sign_verify_detached(signature.globalSignature.data(), global.data(), global.size(),
                                  key.key.data()) != 0) {
    throw SignatureError("更新包签名的可信注释校验失败，已拒绝安装");
  }
}

std::string sign(std::span<const std::uint8_t, 64> secretKey, const KeyId& keyId,
                 std::span<const std::uint8_t> message, bool prehashed,
                 std::string_view trustedComment) {
  ensureSodium();
  // The comment is written on one line, and a line break would shift the lines that parseSignature
  // expects.
  if (trustedComment.find_first_of("\r\n") != std::string_view::npos) {
    throw SignatureError("可信注释不能包含换行");
  }
  std::vector<std::uint8_t> sigBlock = {'E', static_cast<std::uint8_t>(prehashed ? 'D' : 'd')};
  sigBlock.insert(sigBlock.end(), keyId.begin(), keyId.end());
  std::array<std::uint8_t, 64> sig{};
  if (prehashed) {
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
    crypto_generichash(hash.data(), hash.size(), message.data(), message.size(), nullptr, 0);
    crypto_sign_detached(sig.data(), nullptr, hash.data(), hash.size(), secretKey.data());
  } else {
    crypto_sign_detached(sig.data(), nullptr, message.data(), message.size(), secretKey.data());
  }
  sigBlock.insert(sigBlock.end(), sig.begin(), sig.end());

  std::vector<std::uint8_t> global(sig.begin(), sig.end());
  global.insert(global.end(), trustedComment.begin(), trustedComment.end());
  std::array<std::uint8_t, 64> globalSig{};
  crypto_sign_detached(globalSig.data(), nullptr, global.data(), global.size(), secretKey.data());

  // The untrusted comment line is not covered by any signature; only the trusted comment is.
  return "untrusted comment: signature from krov-update-sign secret key\n" + toBase64(sigBlock) +
         "\ntrusted comment: " + std::string(trustedComment) + "\n" + toBase64(globalSig) + "\n";
}

std::string publicKeyFile(const PublicKey& key) {
  // The same 42-byte "Ed" + id + key layout that parsePublicKey reads back.
  std::vector<std::uint8_t> raw = {'E', 'd'};
  raw.insert(raw.end(), key.keyId.begin(), key.keyId.end());
  raw.insert(raw.end(), key.key.begin(), key.key.end());
  return "untrusted comment: minisign public key " + keyIdHex(key.keyId) + "\n" + toBase64(raw) +
         "\n";
}

}  // namespace krov::update
