#pragma once
#include <string>

namespace krov::devapi {

struct TlsIdentity {
  std::string certificatePath;
  std::string privateKeyPath;
};

// A self-signed certificate for 127.0.0.1 and localhost, created once in `dir`.
TlsIdentity ensureTlsIdentity(const std::string& dir);

}  // namespace krov::devapi
