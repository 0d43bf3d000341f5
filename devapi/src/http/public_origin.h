#pragma once

#include <string>

#include "http/dispatcher.h"

namespace krov::devapi {

// The origin the caller reached us on when it is a loopback one, else the listener's: file
// addresses handed out must point back at a server the console can reach.
std::string publicOrigin(const Context& ctx);

}  // namespace krov::devapi
