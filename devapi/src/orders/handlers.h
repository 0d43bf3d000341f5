#pragma once

namespace krov::devapi {

class App;
class OperationTable;

// The order operations and the signed file route.
void registerOrderHandlers(App& app);
// The quote workbench's operations (registered by registerOrderHandlers).
void registerQuoteHandlers(App& app);
// Reviews, their appeals and the review period reset (registered by registerOrderHandlers).
void registerReviewHandlers(App& app);
// First checks of completions and acceptance arbitration (registered by registerOrderHandlers).
void registerCompletionHandlers(App& app);
// After-sales cases (registered by registerOrderHandlers).
void registerAfterSaleHandlers(App& app);
// Dispatch, reassignment, shares and progress (registered by registerOrderHandlers).
void registerDispatchHandlers(App& app);
// The reassignment, change and collaboration requests (registered by registerOrderHandlers).
void registerRequestHandlers(App& app);
// Adds the route of the stored files (not an Admin API operation) to the router.
void addOrderFileRoute(OperationTable& table);

}  // namespace krov::devapi
