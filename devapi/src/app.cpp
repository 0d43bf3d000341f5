/*
 * Builds one running server. It prepares the data directory, opens the writing connection and the
 * read pool on the same store file, and builds the operation table, with test-control routes only
 * when that setting is on. The constructor then resets and migrates the schema, seeds the store,
 * gathers planner statistics, and creates the keyring and dispatcher before registering every
 * handler group. Members are initialised in declaration order, which is why storePath_ and the
 * rest can read settings_ after the argument has been moved into it.
 */
#include "app.h"

#include <filesystem>

#include "accounts/handlers.h"
#include "catalog/handlers.h"
#include "communication/conversation_store.h"
#include "communication/handlers.h"
#include "configuration/handlers.h"
#include "configuration/store.h"
#include "crypto/policies.h"
#include "materials/handlers.h"
#include "materials/material_seed.h"
#include "orders/dispatch_store.h"
#include "orders/handlers.h"
#include "orders/order_seed.h"
#include "orders/request_store.h"
#include "payments/handlers.h"
#include "payments/payment_seed.h"
#include "scenario/handlers.h"
#include "store/schema.h"
#include "store/seed.h"
#include "system/error_messages.h"
#include "system/handlers.h"
#include "system/outbox_store.h"

namespace krov::devapi {
namespace {

// Creates the directory and any missing parents. It then sets the permissions to owner read, write
// and execute only, replacing the old bits even when the directory already existed, and returns
// the path of the store file inside it.
std::string prepareDataDir(const std::string& dir) {
  namespace fs = std::filesystem;
  fs::create_directories(dir);
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace);
  return (fs::path(dir) / "devapi.sqlite3").string();
}

// Starts from the contract operations and adds the encryption bootstrap, order-file and material
// routes. Scenario, configuration, payment and outbox test-control routes are added only when
// testControl is true; materials::addRoutes receives the flag itself.
OperationTable buildOperations(bool testControl) {
  auto table = contractOperations();
  table.add(Operation{"apiEncryptionBootstrap", kBootstrapOperation, "GET",
                      "/admin/api-encryption/v1/bootstrap", false, "devapi"});
  addOrderFileRoute(table);
  materials::addRoutes(table, testControl);
  if (testControl) {
    addScenarioRoutes(table);
    configuration::addTestControlRoutes(table);
    payments::addTestControlRoutes(table);
    addOutboxTestControlRoutes(table);
  }
  return table;
}

}  // namespace

App::App(Settings settings, Clock::Source clockSource)
    : settings_(std::move(settings)),
      storePath_(prepareDataDir(settings_.dataDir)),
      clock_(std::move(clockSource)),
      db_(storePath_),
      reads_(storePath_),
      operations_(buildOperations(settings_.testControl)),
      realtimePort_(settings_.realtimePort) {
  // A reset drops everything before migrate, so migrate rebuilds the schema from nothing.
  if (settings_.reset) dropAll(db_);
  migrate(db_);
  // The base seed runs only into an empty store, so a restart keeps existing data. The demo, bench
  // and domain seeds below run on every start, outside this check.
  if (storeIsEmpty(db_)) {
    seedStore(db_, SeedOptions{settings_.seed, settings_.seedPassword, clock_.nowMs()});
  }
  if (settings_.seed == "demo") orders::seedDemoOrders(db_, clock_.nowMs());
  if (settings_.seed == "demo") orders::seedDemoRequests(db_, clock_.nowMs());
  // Bench seeds run whatever the seed setting is; these calls take their input from the
  // environment.
  orders::seedBenchOrdersFromEnvironment(db_, clock_.nowMs());
  orders::seedBenchProvidersFromEnvironment(db_, clock_.nowMs());
  if (settings_.seed == "demo") payments::seedDemoPayments(db_, clock_.nowMs());
  payments::seedBenchLedgerFromEnvironment(db_, clock_.nowMs());
  if (settings_.seed == "demo") seedDemoActivity(db_, clock_.nowMs());
  communication::seedBenchConversationFromEnvironment(db_, clock_.nowMs());
  if (settings_.seed == "demo") materials::seedDemoMaterials(db_, clock_.nowMs());
  adoptSeededAnnouncements(db_);
  seedEncryptionPolicies(db_, operations_, clock_.nowMs());
  configuration::seedDomains(db_, clock_.nowMs());
  errors::seedErrorMessages(db_);
  if (settings_.seed == "demo") {
    errors::seedDemoErrorMessages(db_, clock_.nowMs());
    outbox::seedDemoOutbox(db_, clock_.nowMs());
    seedDemoAuditLog(db_, clock_.nowMs());
  }
  seedBenchAuditLogFromEnvironment(db_, clock_.nowMs());
  // Planner statistics for the lists' indexes: gathered once for a new store, kept fresh after.
  if (!db_.scalar("SELECT 1 FROM sqlite_master WHERE name = 'sqlite_stat1'")) db_.exec("ANALYZE");
  db_.exec("PRAGMA optimize");
  // The keyring is created after the encryption policies have been seeded, and uses the writing
  // connection and the clock.
  keyring_ = std::make_unique<Keyring>(db_, clock_);
  // The dispatcher must exist before the register calls, because App::dispatcher() dereferences
  // dispatcher_.
  dispatcher_ = std::make_unique<Dispatcher>(*this);
  registerAccountHandlers(*this);
  registerSystemHandlers(*this);
  registerEncryptionHandlers(*this);
  registerCommunicationHandlers(*this);
  registerOrderHandlers(*this);
  registerCatalogHandlers(*this);
  configuration::registerHandlers(*this);
  materials::registerHandlers(*this);
  payments::registerHandlers(*this);
  errors::registerHandlers(*this);
  registerOperationsHandlers(*this);
  registerAuditLogHandlers(*this);
  // Test-control handlers are registered only under the same flag that added their routes in
  // buildOperations.
  if (settings_.testControl) {
    registerOutboxTestControlHandlers(*this);
    registerScenarioHandlers(*this);
    configuration::registerTestControlHandlers(*this);
    payments::registerTestControlHandlers(*this);
  }
}

std::string App::websocketUrl() const {
  return "wss://" + settings_.realtimeHost + ":" + std::to_string(realtimePort_) + kRealtimePath;
}

}  // namespace krov::devapi
