/*
 * Tests signing, parsing and verification as a round trip, using keys made at test time. verdict
 * turns each outcome into "ok" or the SignatureError message, so table cases compare exact
 * operator messages.
 */
#include "updater/minisign.h"

#include <gtest/gtest.h>

#include <string>

#include "signing_fixture.h"

namespace krov::update {
namespace {

using testing::base64Of;
using testing::bytesOf;
using testing::TestKey;

// Written as two literals because "\x7fELF" would read E and F as further hex digits of the
// escape. The explicit length 4 takes all four bytes.
const std::string kPackage = std::string(
                                 "\x7f"
                                 "ELF",
                                 4) +
                             std::string(5000, 'k');

std::string verdict(const PublicKey& key, const std::string& signatureText,
                    const std::string& package) {
  try {
    verify(key, parseSignature(signatureText), bytesOf(package));
    return "ok";
  } catch (const SignatureError& e) {
    return e.what();
  }
}

TEST(Minisign, AcceptsLegacyAndPrehashedSignatures) {
  const TestKey key(0x11);
  for (const bool prehashed : {false, true}) {
    // Both signature modes are tried, each as raw .minisig text and base64-wrapped.
    const std::string minisig = key.sign(bytesOf(kPackage), prehashed);
    EXPECT_EQ(verdict(key.publicKey, minisig, kPackage), "ok") << prehashed;
    EXPECT_EQ(verdict(key.publicKey, base64Of(minisig), kPackage), "ok") << prehashed;
    EXPECT_EQ(parseSignature(minisig).prehashed, prehashed);
  }
}

TEST(Minisign, RefusesEverythingThatIsNotTheReleaseKeysSignature) {
  const TestKey release(0x11);
  const TestKey other(0x22);
  // Same id byte but a fresh key pair, so it passes the key-id check and must fail on the
  // signature itself.
  const TestKey sameIdOtherKey(0x11);
  const std::string good = release.sign(bytesOf(kPackage), true);
  std::string tamperedComment = good;
  // "krov-admin" first occurs in the trusted comment. The 10-character replacement keeps the
  // layout, so only the global signature check can fail.
  tamperedComment.replace(tamperedComment.find("krov-admin"), 10, "krov-evil!");
  // Turning each LF into CRLF must still verify, because splitLines strips the CR.
  std::string crlf;
  for (char c : good) {
    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  }

  struct Case {
    std::string name;
    std::string signature;
    std::string package;
    std::string expected;
  };
  const Case cases[] = {
      {"another key", other.sign(bytesOf(kPackage), true), kPackage,
       "更新包不是用本应用的发布密钥签名的"},
      {"same id, another key", sameIdOtherKey.sign(bytesOf(kPackage), false), kPackage,
       "更新包签名校验失败，已拒绝安装"},
      {"tampered package", good, kPackage.substr(0, kPackage.size() - 1) + "x",
       "更新包签名校验失败，已拒绝安装"},
      {"tampered legacy package", release.sign(bytesOf(kPackage), false), kPackage + "\n",
       "更新包签名校验失败，已拒绝安装"},
      {"truncated signature", good.substr(0, good.size() / 2), kPackage, "更新包签名格式无效"},
      {"truncated base64", base64Of(good).substr(0, 100), kPackage, "更新包签名格式无效"},
      {"tampered trusted comment", tamperedComment, kPackage,
       "更新包签名的可信注释校验失败，已拒绝安装"},
      {"empty", "", kPackage, "更新包签名格式无效"},
      {"crlf lines", crlf, kPackage, "ok"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(verdict(release.publicKey, c.signature, c.package), c.expected) << c.name;
  }
}

TEST(Minisign, PublicKeyForms) {
  const TestKey key(0x5a);
  const std::string file = publicKeyFile(key.publicKey);
  // A 42-byte key block is 56 base64 characters.
  const std::string keyLine = file.substr(file.find('\n') + 1, 56);
  // The file is 113 bytes: a 39-character header prefix, 16 hex digits, the 56-character key line
  // and two newlines. Its base64 form is 38 groups of 4, which is 152 characters.
  EXPECT_EQ(key.setting().size(), 152u);  // the size of the settings value
  EXPECT_TRUE(file.starts_with("untrusted comment: minisign public key 5A5A5A5A5A5A5A5A\n"));
  for (const std::string& form : {key.setting(), file, keyLine}) {
    const PublicKey parsed = parsePublicKey(form);
    EXPECT_EQ(parsed.key, key.publicKey.key);
    EXPECT_EQ(parsed.keyId, key.publicKey.keyId);
  }
  // Covers an empty text, a key line cut to 40 characters (30 bytes, not 42), a base64 text that
  // is far too short, and a wrapped file whose key line is not base64.
  for (const std::string& bad : {std::string(), keyLine.substr(0, 40), std::string("RWQ="),
                                 base64Of("untrusted comment: x\nnot base64!\n")}) {
    EXPECT_THROW(parsePublicKey(bad), SignatureError) << bad;
  }
}

}  // namespace
}  // namespace krov::update
