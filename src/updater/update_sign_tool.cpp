// krov-update-sign: the release key and package signatures for the update manifest.
//   krov-update-sign keygen SECRET_KEY_FILE      writes a new secret key (mode 0600) and prints
//                                                the KROV_UPDATE_PUBKEY value
//   krov-update-sign sign SECRET_KEY_FILE PACKAGE [--legacy]
//                                                prints the manifest "signature" value
//   krov-update-sign verify PUBKEY PACKAGE SIGNATURE
//                                                checks a package as the updater will
// The secret key file must stay outside the repository.
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "updater/minisign.h"

namespace {

// First line of each secret key file that keygen writes; signPackage rejects a file not starting
// with it.
constexpr std::string_view kSecretKeyMarker = "krov-update-secret-key";

// Returns 2 for an unrecognised command line, set apart from 1 for a command that failed.
int usage() {
  std::cerr << "usage: krov-update-sign keygen SECRET_KEY_FILE\n"
               "       krov-update-sign sign SECRET_KEY_FILE PACKAGE [--legacy]\n"
               "       krov-update-sign verify PUBKEY PACKAGE SIGNATURE\n";
  return 2;
}

std::vector<std::uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw std::runtime_error("cannot read " + path);
  }
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int keygen(const std::string& path) {
  krov::update::PublicKey key;
  std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> secret{};
  crypto_sign_keypair(key.key.data(), secret.data());
  // A random key id is stored ahead of the secret so signPackage can name the same key in each
  // signature.
  randombytes_buf(key.keyId.data(), key.keyId.size());

  // The saved line decodes to the id bytes followed by the 64-byte secret, the 72 bytes
  // signPackage expects back.
  std::vector<std::uint8_t> raw(key.keyId.begin(), key.keyId.end());
  raw.insert(raw.end(), secret.begin(), secret.end());
  const std::string text =
      std::string(kSecretKeyMarker) + "\n" + krov::update::toBase64(raw) + "\n";
  sodium_memzero(secret.data(), secret.size());
  sodium_memzero(raw.data(), raw.size());

  // O_EXCL fails when the path exists, so an old key is never overwritten; mode 0600, narrowed
  // further by the umask, keeps the file to its owner.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    throw std::runtime_error("cannot create " + path + " (it must not exist yet)");
  }
  // One write must put out the whole text; a short write counts as a failure.
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  if (!ok) {
    throw std::runtime_error("cannot write " + path);
  }

  // The printed line is the public key file text in base64, the same form verify takes as PUBKEY.
  const std::string pub = krov::update::publicKeyFile(key);
  std::cout << krov::update::toBase64(
                   std::span(reinterpret_cast<const std::uint8_t*>(pub.data()), pub.size()))
            << "\n";
  return 0;
}

int signPackage(const std::string& keyPath, const std::string& packagePath, bool legacy) {
  const auto keyFile = readFile(keyPath);
  const std::string text(keyFile.begin(), keyFile.end());
  const std::size_t nl = text.find('\n');
  if (!text.starts_with(kSecretKeyMarker) || nl == std::string::npos) {
    throw std::runtime_error(keyPath + " is not a krov-update-sign secret key");
  }
  // Takes the second line; with no newline after it, find gives npos and substr runs to the end of
  // the text.
  const std::string encoded = text.substr(nl + 1, text.find('\n', nl + 1) - nl - 1);
  std::array<std::uint8_t, 8 + crypto_sign_SECRETKEYBYTES> raw{};
  std::size_t len = 0;
  // Exactly 72 bytes must come out (8 id plus 64 secret); longer input fails inside
  // sodium_base642bin and shorter input fails the length test.
  if (sodium_base642bin(raw.data(), raw.size(), encoded.data(), encoded.size(), nullptr, &len,
                        nullptr, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      len != raw.size()) {
    throw std::runtime_error(keyPath + " is damaged");
  }
  krov::update::KeyId keyId{};
  std::copy(raw.begin(), raw.begin() + 8, keyId.begin());
  const auto package = readFile(packagePath);
  // For /tmp/pkg.tar this joins timestamp:<seconds>, file:pkg.tar and hashed with tabs; --legacy
  // leaves off the hashed tag.
  const std::string comment = "timestamp:" + std::to_string(std::time(nullptr)) +
                              "\tfile:" + std::filesystem::path(packagePath).filename().string() +
                              (legacy ? "" : "\thashed");
  // The flag is true unless --legacy was given, matching the tag in the comment; the id sits at
  // bytes 0 to 7 and the secret at 8 to 71.
  const std::string minisig = krov::update::sign(
      std::span<const std::uint8_t, 64>(raw.data() + 8, 64), keyId, package, !legacy, comment);
  sodium_memzero(raw.data(), raw.size());
  // The whole minisign text goes into one base64 line so it fits a single manifest value.
  std::cout << krov::update::toBase64(
                   std::span(reinterpret_cast<const std::uint8_t*>(minisig.data()), minisig.size()))
            << "\n";
  return 0;
}

// Checks through the same parsePublicKey, parseSignature and verify calls that
// Updater::downloadAndInstall makes.
int verifyPackage(const std::string& publicKey, const std::string& packagePath,
                  const std::string& signature) {
  const auto package = readFile(packagePath);
  try {
    krov::update::verify(krov::update::parsePublicKey(publicKey),
                         krov::update::parseSignature(signature), package);
  } catch (const krov::update::SignatureError& e) {
    std::cerr << "krov-update-sign: " << e.what() << "\n";
    // Malformed input or a mismatch exits 1; a missing package throws from readFile and main
    // reports it, also with 1.
    return 1;
  }
  std::cout << "ok\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (sodium_init() < 0) {
    return 1;
  }
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.size() == 2 && args[0] == "keygen") {
      return keygen(args[1]);
    }
    // sign takes three arguments, or four only when the last is exactly --legacy; other shapes
    // fall through to usage.
    if ((args.size() == 3 || (args.size() == 4 && args[3] == "--legacy")) && args[0] == "sign") {
      return signPackage(args[1], args[2], args.size() == 4);
    }
    if (args.size() == 4 && args[0] == "verify") {
      return verifyPackage(args[1], args[2], args[3]);
    }
  } catch (const std::exception& e) {
    std::cerr << "krov-update-sign: " << e.what() << "\n";
    return 1;
  }
  return usage();
}
