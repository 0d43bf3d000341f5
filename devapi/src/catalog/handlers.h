#pragma once

namespace krov::devapi {

class App;

// The product catalog's operations: games, service types, attribute trees, packages.
void registerCatalogHandlers(App& app);

}  // namespace krov::devapi
