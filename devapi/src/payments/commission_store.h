#pragma once
// Commission rate plans, each provider's explicit plan, and the one function that says which
// rate a provider earns now.
#include <cstdint>
#include <optional>
#include <string>

#include "core/json.h"
#include "http/envelope.h"
#include "payments/wallet_store.h"
#include "store/sqlite.h"
#include "store/versioned.h"

namespace krov::devapi::payments {

extern const VersionedTable kPlanTable;

struct EffectiveCommission {
  std::string planDocumentId;
  std::string planName;
  std::int64_t rateBps = 0;
};
// The plan in force for the provider (its explicit plan while enabled, else the default); new
// participations snapshot it. 422 COMMISSION_RATE_PLAN_UNAVAILABLE when there is none.
EffectiveCommission effectiveCommission(Database& db, std::int64_t providerId);

std::optional<Json> findPlan(Database& db, const std::string& documentId);
Page listPlans(Database& db, const std::optional<std::string>& keyword,
               const std::optional<std::string>& status, const PageRequest& page);
Json createPlan(const CommandScope& scope, const Json& body);
Json updatePlan(const CommandScope& scope, const std::string& documentId, const Json& body);

Page listBindings(Database& db, const std::optional<std::string>& keyword,
                  const std::optional<std::string>& planDocumentId, const PageRequest& page);
Json changeBinding(const CommandScope& scope, const std::string& providerDocumentId,
                   const Json& body);

}  // namespace krov::devapi::payments
