/*
 * Declares the one entry point that registers attachment request handlers on the given App.
 */
#pragma once
#include "http/multipart.h"

namespace krov::devapi {

class App;

void registerAttachmentHandlers(App& app);

}  // namespace krov::devapi
