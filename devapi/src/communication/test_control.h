#pragma once
#include "http/dispatcher.h"

namespace krov::devapi::communication {

// Test control of the communication center (loopback only): the owner's or a provider's side
// of a conversation, and the module's settings.
Result partyMessage(Context& ctx);
Result supportConversation(Context& ctx);
Result changeSettings(Context& ctx);

}  // namespace krov::devapi::communication
