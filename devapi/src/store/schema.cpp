#include "store/schema.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "accounts/dictionary_store.h"

namespace krov::devapi {
namespace {

// One step of the schema. `sql` runs first, then `finish` (for what SQL alone cannot say,
// such as a column an older store may lack).
struct Migration {
  // The whole text goes to a single Database::exec call, which runs its statements in order. Step
  // 5 uses IF NOT EXISTS so a store whose older build already made those tables keeps them and
  // their rows. Step 7 drops orders_status and orders_owner, which its new indexes (status,
  // created_at, id) and (owner_id, created_at, id) cover as leading columns.
  const char* sql;
  // Runs after sql in the same transaction, so it sees what the step just created, and its writes
  // commit with the step or not at all; steps 5, 14 and 18 set one.
  void (*finish)(Database&) = nullptr;
  // The step rebuilds a table others refer to (create, copy, drop, rename): foreign keys are
  // off while it runs, as SQLite cannot otherwise drop a parent, and checked before commit.
  bool rebuildsTables = false;
};

void addColumnIfMissing(Database& db, const std::string& table, const std::string& column,
                        const std::string& definition) {
  const auto present =
      db.scalar("SELECT COUNT(*) FROM pragma_table_info(?) WHERE name = ?", table, column);
  // COUNT(*) always gives one row; value_or(0) treats an empty scalar the same as an absent
  // column.
  if (present.value_or(0) == 0) {
    // Rows already in the table take the definition's DEFAULT, which is why a NOT NULL column
    // added this way needs one.
    db.exec("ALTER TABLE " + table + " ADD COLUMN " + column + " " + definition);
  }
}

// Builds before step 5 created the order tables outside the step count, with IF NOT EXISTS and
// a later ALTER for the invitation version: a store of theirs keeps its tables and rows here.
void adoptOrderTables(Database& db) {
  // Invitations are answered and cancelled against their own version.
  addColumnIfMissing(db, "order_invitations", "version", "INTEGER NOT NULL DEFAULT 1");
}

// Finish of step 14, whose SQL has just renamed statuses: a dictionary's ACTIVE becomes ENABLED
// and anything else DISABLED, and an item is ENABLED only when it was both ACTIVE and selectable.
// It runs after that SQL, so openDescriptiveDictionaries sees the new statuses and the new
// audiences, sort_order, extra and version columns.
void openDictionariesOfOlderStores(Database& db) {
  // The time comes from the store rather than a clock: the newest updated_at among dictionaries,
  // or 0 when the table is empty, as MAX over no rows is NULL and COALESCE turns it into 0. With
  // rows updated at 1000 and 5000, now is 5000.
  const auto now = db.scalar("SELECT COALESCE(MAX(updated_at), 0) FROM dictionaries").value_or(0);
  openDescriptiveDictionaries(db, now);
}

// The list columns an order keeps for its queues, recomputed from their sources for the orders
// `ids` names (an SQL list over NEW/OLD inside a trigger): the effective deadline (service
// deadline, else the order's) and the last activity (latest progress, else the latest
// dispatch, else creation).
std::string recomputeListColumns(const std::string& ids) {
  // ids is pasted into IN (…), so it may be one value (NEW.id), two (OLD.order_id, NEW.order_id,
  // for an update that may move a row to another order) or a subquery (SELECT id FROM orders, for
  // the one-off fill). Each COALESCE falls through when its subquery finds no row or a NULL: an
  // order with no order_facts row keeps its own deadline_at; one with no progress, assignments
  // applied at 100 and 300 and created at 50 gets last_activity_at 300. The trailing ';' lets
  // trigger bodies chain statements.
  return "UPDATE orders SET effective_deadline_at = COALESCE((SELECT f.service_deadline_at "
         "FROM order_facts f WHERE f.order_id = orders.id), orders.deadline_at), "
         "last_activity_at = COALESCE((SELECT f.last_progress_at FROM order_facts f WHERE "
         "f.order_id = orders.id), (SELECT MAX(a.applied_at) FROM order_assignments a WHERE "
         "a.order_id = orders.id), orders.created_at) WHERE orders.id IN (" +
         ids + ");";
}

// A provider's count of finished orders moved by one for the order `row` (NEW or OLD) names;
// `sign` is "+" for the order arriving, "-" for it leaving.
std::string countFinishedOrder(const std::string& row, const std::string& sign) {
  // The status test reads the same row as the provider id, so only a row that is itself finished
  // moves a count, and a row without a provider matches none, as id = NULL is never true. Traces:
  // IN_PROGRESS to COMPLETED takes nothing for OLD and adds 1 for NEW; a COMPLETED order moved
  // from provider 7 to 9 gives 7 one less and 9 one more; COMPLETED to PARTIALLY_REFUNDED
  // subtracts and adds 1 for the same provider, leaving its count as it was.
  return "UPDATE service_providers SET completed_order_count = completed_order_count " + sign +
         " 1 WHERE id = " + row + ".service_provider_id AND " + row +
         ".status IN ('COMPLETED', 'PARTIALLY_REFUNDED');";
}

// Triggers keep the list columns, the providers' finished-order counts and the list
// generation current whatever code writes the tables they come from (the counts move by one,
// as counting a busy provider's orders again on every change would cost too much); the
// columns and counts are filled once for the orders a store already holds.
void keepListColumnsCurrent(Database& db) {
  // One trigger to create: the watched table, the event clause that follows AFTER, and the body's
  // statements, each ending in ';'.
  struct Source {
    const char* table;
    const char* event;  // "INSERT", "DELETE" or "UPDATE OF …"
    std::string body;
  };
  // order_list_generation holds a single row (its CHECK allows only id 1, and step 18 inserts it),
  // so this moves the one store-wide generation; totals cached against the previous value no
  // longer match after it.
  const std::string bump = "UPDATE order_list_generation SET generation = generation + 1;";
  // Changes to orders, order_facts and order_assignments recompute the list columns of the orders
  // they name, but only for the events listed, such as an order's own deadline_at or created_at
  // and an assignment's applied_at or order_id. Changes to an order's status or provider move the
  // finished counts from OLD to NEW. Participant rows and business numbers feed no list column and
  // only bump the generation. The plain orders UPDATE entry fires on any column, so any order
  // update moves the generation. A source added here reaches only stores that run step 18
  // afterwards.
  const std::vector<Source> sources = {
      {"orders", "INSERT", recomputeListColumns("NEW.id") + countFinishedOrder("NEW", "+") + bump},
      {"orders", "UPDATE OF deadline_at, created_at", recomputeListColumns("NEW.id")},
      {"orders", "UPDATE OF status, service_provider_id",
       countFinishedOrder("OLD", "-") + countFinishedOrder("NEW", "+")},
      {"orders", "UPDATE", bump},
      {"orders", "DELETE", countFinishedOrder("OLD", "-") + bump},
      {"order_facts", "INSERT", recomputeListColumns("NEW.order_id") + bump},
      {"order_facts", "UPDATE", recomputeListColumns("OLD.order_id, NEW.order_id") + bump},
      {"order_facts", "DELETE", recomputeListColumns("OLD.order_id") + bump},
      {"order_assignments", "INSERT", recomputeListColumns("NEW.order_id")},
      {"order_assignments", "UPDATE OF applied_at, order_id",
       recomputeListColumns("OLD.order_id, NEW.order_id")},
      {"order_assignments", "DELETE", recomputeListColumns("OLD.order_id")},
      {"order_participants", "INSERT", bump},
      {"order_participants", "UPDATE", bump},
      {"order_participants", "DELETE", bump},
      {"owners", "UPDATE OF business_no", bump},
      {"service_providers", "UPDATE OF business_no", bump},
  };
  // Triggers are named <table>_list_<n>, with n the entry's 1-based position across the whole
  // list, so the order_facts INSERT trigger is order_facts_list_6; the names depend on this order.
  int n = 0;
  for (const auto& s : sources) {
    // AFTER triggers see the row already written, so a recompute reads the new order_facts or
    // assignment values; the body sits between BEGIN and END, where every statement must end in
    // ';'.
    db.exec(std::string("CREATE TRIGGER ") + s.table + "_list_" + std::to_string(++n) + " AFTER " +
            s.event + " ON " + s.table + " BEGIN " + s.body + " END;");
  }
  // The triggers only see later writes, so the columns are filled once here for every order
  // already stored; with no orders it changes nothing.
  db.exec(recomputeListColumns("SELECT id FROM orders"));
  // Counts are set from scratch for every provider (0 where none of its orders is finished), so
  // the by-one moves of the triggers start from the true value.
  db.exec(
      "UPDATE service_providers SET completed_order_count = (SELECT COUNT(*) FROM orders o "
      "WHERE o.service_provider_id = service_providers.id AND o.status IN ('COMPLETED', "
      "'PARTIALLY_REFUNDED'))");
}

// Append only: a store records how many steps it has taken (PRAGMA user_version), so an edited
// or reordered step never reaches the stores that already took it.
const Migration kMigrations[] = {
    // 1: accounts, sessions, security
    {R"sql(
CREATE TABLE admin_users (
  id INTEGER PRIMARY KEY,
  document_id TEXT NOT NULL UNIQUE,
  email TEXT NOT NULL UNIQUE COLLATE NOCASE,
  firstname TEXT,
  lastname TEXT,
  username TEXT,
  password_hash TEXT,
  is_active INTEGER NOT NULL DEFAULT 1,
  blocked INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE TABLE roles (
  id INTEGER PRIMARY KEY,
  document_id TEXT NOT NULL UNIQUE,
  code TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  description TEXT NOT NULL DEFAULT '',
  kind TEXT NOT NULL DEFAULT 'CUSTOM',
  version INTEGER NOT NULL DEFAULT 1,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE TABLE role_permissions (
  role_id INTEGER NOT NULL REFERENCES roles(id) ON DELETE CASCADE,
  code TEXT NOT NULL,
  PRIMARY KEY (role_id, code)
);
CREATE TABLE user_roles (
  user_id INTEGER NOT NULL REFERENCES admin_users(id) ON DELETE CASCADE,
  role_id INTEGER NOT NULL REFERENCES roles(id) ON DELETE CASCADE,
  PRIMARY KEY (user_id, role_id)
);
CREATE TABLE refresh_sessions (
  id INTEGER PRIMARY KEY,
  token_hash TEXT NOT NULL UNIQUE,
  user_id INTEGER NOT NULL REFERENCES admin_users(id) ON DELETE CASCADE,
  device_id TEXT,
  remember INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  created_at INTEGER NOT NULL,
  revoked_at INTEGER
);
CREATE TABLE access_tokens (
  token_hash TEXT PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES admin_users(id) ON DELETE CASCADE,
  session_id INTEGER NOT NULL REFERENCES refresh_sessions(id) ON DELETE CASCADE,
  expires_at INTEGER NOT NULL
);
CREATE TABLE login_attempts (
  subject TEXT PRIMARY KEY,
  failures INTEGER NOT NULL,
  window_start INTEGER NOT NULL,
  locked_until INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE one_time_tokens (
  token_hash TEXT PRIMARY KEY,
  purpose TEXT NOT NULL CHECK (purpose IN ('RESET_PASSWORD', 'INVITATION')),
  user_id INTEGER NOT NULL REFERENCES admin_users(id) ON DELETE CASCADE,
  expires_at INTEGER NOT NULL,
  used_at INTEGER
);
CREATE TABLE mail_outbox (
  id INTEGER PRIMARY KEY,
  recipient TEXT NOT NULL,
  kind TEXT NOT NULL,
  subject TEXT NOT NULL,
  token TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE TABLE idempotency_records (
  actor TEXT NOT NULL,
  operation_id TEXT NOT NULL,
  idem_key TEXT NOT NULL,
  body_hash TEXT NOT NULL,
  status INTEGER NOT NULL,
  content_type TEXT NOT NULL,
  body TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  PRIMARY KEY (actor, operation_id, idem_key)
);
CREATE TABLE audit_logs (
  id INTEGER PRIMARY KEY,
  document_id TEXT NOT NULL UNIQUE,
  actor_id INTEGER,
  actor_name TEXT NOT NULL,
  module TEXT NOT NULL,
  action TEXT NOT NULL,
  target_type TEXT NOT NULL,
  target_id TEXT NOT NULL,
  reason TEXT,
  before_summary TEXT,
  after_summary TEXT,
  request_id TEXT,
  created_at INTEGER NOT NULL
);
CREATE TABLE crypto_keys (
  kid TEXT PRIMARY KEY,
  private_pem TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  retired_at INTEGER
);
CREATE TABLE crypto_request_ids (
  request_id TEXT PRIMARY KEY,
  seen_at INTEGER NOT NULL
);
CREATE TABLE encryption_policies (
  operation_id TEXT PRIMARY KEY,
  summary TEXT NOT NULL,
  method TEXT NOT NULL,
  path TEXT NOT NULL,
  module TEXT NOT NULL,
  surface TEXT NOT NULL DEFAULT 'admin',
  client_surface TEXT,
  mode TEXT NOT NULL,
  encryption_required INTEGER NOT NULL,
  locked INTEGER NOT NULL DEFAULT 0,
  lock_reason TEXT,
  version INTEGER NOT NULL DEFAULT 1,
  updated_at INTEGER,
  updated_by_name TEXT,
  last_change_reason TEXT
);
CREATE TABLE realtime_tickets (
  ticket_hash TEXT PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES admin_users(id) ON DELETE CASCADE,
  expires_at INTEGER NOT NULL,
  used_at INTEGER
);
CREATE TABLE settings (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
)sql"},
    // 2: dictionaries, notifications, communication queue
    {R"sql(
CREATE TABLE dictionaries (
  code TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  description TEXT NOT NULL DEFAULT '',
  source TEXT NOT NULL DEFAULT 'SYSTEM',
  status TEXT NOT NULL DEFAULT 'ACTIVE',
  version INTEGER NOT NULL DEFAULT 1,
  updated_at INTEGER NOT NULL
);
CREATE TABLE dictionary_items (
  code TEXT NOT NULL REFERENCES dictionaries(code) ON DELETE CASCADE,
  value TEXT NOT NULL,
  label TEXT NOT NULL,
  color TEXT,
  description TEXT,
  selectable INTEGER NOT NULL DEFAULT 1,
  status TEXT NOT NULL DEFAULT 'ACTIVE',
  sort_order INTEGER NOT NULL,
  PRIMARY KEY (code, value)
);
CREATE TABLE notifications (
  id INTEGER PRIMARY KEY,
  document_id TEXT NOT NULL UNIQUE,
  kind TEXT NOT NULL CHECK (kind IN ('PERSONAL', 'ANNOUNCEMENT')),
  recipient_user_id INTEGER REFERENCES admin_users(id) ON DELETE CASCADE,
  category TEXT NOT NULL,
  event_type TEXT NOT NULL,
  title TEXT NOT NULL,
  summary TEXT NOT NULL,
  resource_type TEXT,
  resource_label TEXT,
  resource_business_no TEXT,
  resource_document_id TEXT,
  payload TEXT NOT NULL DEFAULT '{}',
  priority TEXT NOT NULL DEFAULT 'NORMAL',
  status TEXT NOT NULL DEFAULT 'PUBLISHED',
  occurred_at INTEGER NOT NULL
);
CREATE TABLE notification_reads (
  notification_id INTEGER NOT NULL REFERENCES notifications(id) ON DELETE CASCADE,
  user_id INTEGER NOT NULL REFERENCES admin_users(id) ON DELETE CASCADE,
  read_at INTEGER NOT NULL,
  PRIMARY KEY (notification_id, user_id)
);
CREATE TABLE conversations (
  id INTEGER PRIMARY KEY,
  document_id TEXT NOT NULL UNIQUE,
  type TEXT NOT NULL CHECK (type IN ('ORDER', 'SUPPORT', 'DIRECT')),
  status TEXT NOT NULL DEFAULT 'OPEN',
  order_no TEXT,
  assignee_user_id INTEGER REFERENCES admin_users(id),
  latest_sequence INTEGER NOT NULL DEFAULT 0,
  version INTEGER NOT NULL DEFAULT 1,
  updated_at INTEGER NOT NULL
);
CREATE TABLE conversation_reads (
  conversation_id INTEGER NOT NULL REFERENCES conversations(id) ON DELETE CASCADE,
  user_id INTEGER NOT NULL REFERENCES admin_users(id) ON DELETE CASCADE,
  read_sequence INTEGER NOT NULL,
  PRIMARY KEY (conversation_id, user_id)
);
)sql"},
    // 3: marketplace
    {R"sql(
CREATE TABLE owners (
  id INTEGER PRIMARY KEY,
  document_id TEXT NOT NULL UNIQUE,
  business_no TEXT NOT NULL UNIQUE,
  nickname TEXT NOT NULL,
  phone TEXT NOT NULL,
  account_status TEXT NOT NULL DEFAULT 'ACTIVE',
  balance_minor INTEGER NOT NULL DEFAULT 0,
  profile_version INTEGER NOT NULL DEFAULT 1,
  created_at INTEGER NOT NULL
);
CREATE TABLE service_providers (
  id INTEGER PRIMARY KEY,
  document_id TEXT NOT NULL UNIQUE,
  business_no TEXT NOT NULL UNIQUE,
  nickname TEXT NOT NULL,
  phone TEXT NOT NULL,
  level TEXT NOT NULL,
  account_status TEXT NOT NULL DEFAULT 'ACTIVE',
  work_status TEXT NOT NULL DEFAULT 'AVAILABLE',
  balance_minor INTEGER NOT NULL DEFAULT 0,
  frozen_minor INTEGER NOT NULL DEFAULT 0,
  profile_version INTEGER NOT NULL DEFAULT 1,
  created_at INTEGER NOT NULL
);
CREATE TABLE games (
  id INTEGER PRIMARY KEY,
  document_id TEXT NOT NULL UNIQUE,
  code TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'ENABLED',
  sort_order INTEGER NOT NULL,
  version INTEGER NOT NULL DEFAULT 1,
  updated_at INTEGER NOT NULL
);
CREATE TABLE service_types (
  id INTEGER PRIMARY KEY,
  document_id TEXT NOT NULL UNIQUE,
  code TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'ENABLED',
  sort_order INTEGER NOT NULL,
  version INTEGER NOT NULL DEFAULT 1,
  updated_at INTEGER NOT NULL
);
CREATE TABLE packages (
  id INTEGER PRIMARY KEY,
  document_id TEXT NOT NULL UNIQUE,
  game_id INTEGER NOT NULL REFERENCES games(id),
  service_type_id INTEGER NOT NULL REFERENCES service_types(id),
  name TEXT NOT NULL,
  price_minor INTEGER NOT NULL,
  status TEXT NOT NULL DEFAULT 'ENABLED',
  version INTEGER NOT NULL DEFAULT 1,
  updated_at INTEGER NOT NULL
);
CREATE TABLE orders (
  id INTEGER PRIMARY KEY,
  document_id TEXT NOT NULL UNIQUE,
  order_no TEXT NOT NULL UNIQUE,
  title TEXT NOT NULL,
  order_type TEXT NOT NULL,
  fulfillment_mode TEXT NOT NULL DEFAULT 'SINGLE',
  status TEXT NOT NULL,
  owner_id INTEGER NOT NULL REFERENCES owners(id),
  package_id INTEGER REFERENCES packages(id),
  game_id INTEGER NOT NULL REFERENCES games(id),
  service_provider_id INTEGER REFERENCES service_providers(id),
  amount_minor INTEGER NOT NULL,
  paid_minor INTEGER NOT NULL DEFAULT 0,
  refunded_minor INTEGER NOT NULL DEFAULT 0,
  progress_percent INTEGER NOT NULL DEFAULT 0,
  deadline_at INTEGER,
  version INTEGER NOT NULL DEFAULT 1,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX orders_status ON orders(status);
)sql"},
    // 4: chat attachments; the bytes are a business file of purpose CHAT_ATTACHMENT
    {R"sql(
CREATE TABLE chat_attachments (
  document_id TEXT PRIMARY KEY,
  uploaded_by_user_id INTEGER NOT NULL REFERENCES admin_users(id) ON DELETE CASCADE,
  original_filename TEXT NOT NULL,
  validation_status TEXT NOT NULL CHECK (validation_status IN ('PENDING', 'PASSED', 'REJECTED')),
  message_document_id TEXT,
  created_at INTEGER NOT NULL
);
)sql"},
    // 5: order records beside the marketplace: facts, participants, invitations, progress,
    // completion, status changes, dispatch history, notes, order form values, business files
    {R"sql(
CREATE TABLE IF NOT EXISTS order_facts (
  order_id INTEGER PRIMARY KEY REFERENCES orders(id) ON DELETE CASCADE,
  designated_provider_id INTEGER REFERENCES service_providers(id),
  service_type_id INTEGER REFERENCES service_types(id),
  service_deadline_at INTEGER,
  provider_changed INTEGER NOT NULL DEFAULT 0,
  last_progress_at INTEGER,
  cost_rate_bps INTEGER NOT NULL DEFAULT 2000,
  owner_expected_at INTEGER,
  target_result TEXT,
  requirement_description TEXT,
  platform_review TEXT,
  owner_acceptance TEXT,
  after_sale_summary TEXT
);
CREATE INDEX IF NOT EXISTS order_facts_designated ON order_facts(designated_provider_id);
CREATE INDEX IF NOT EXISTS orders_created ON orders(created_at, id);
CREATE INDEX IF NOT EXISTS orders_provider_status ON orders(service_provider_id, status);
CREATE INDEX IF NOT EXISTS orders_owner ON orders(owner_id);
CREATE INDEX IF NOT EXISTS orders_provider ON orders(service_provider_id);
CREATE TABLE IF NOT EXISTS order_provider_ratings (
  provider_id INTEGER PRIMARY KEY REFERENCES service_providers(id) ON DELETE CASCADE,
  average_rating TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS order_participants (
  id INTEGER PRIMARY KEY,
  document_id TEXT NOT NULL UNIQUE,
  order_id INTEGER NOT NULL REFERENCES orders(id) ON DELETE CASCADE,
  provider_id INTEGER REFERENCES service_providers(id),
  is_lead INTEGER NOT NULL DEFAULT 0,
  status TEXT NOT NULL,
  participation_type TEXT NOT NULL,
  joined_at INTEGER NOT NULL,
  left_at INTEGER,
  collaboration_rate_bps INTEGER NOT NULL,
  onboarding_rate_bps INTEGER NOT NULL,
  plan_name TEXT NOT NULL,
  after_sale_count_enabled INTEGER NOT NULL DEFAULT 1
);
CREATE INDEX IF NOT EXISTS order_participants_order ON order_participants(order_id);
CREATE TABLE IF NOT EXISTS order_invitations (
  id INTEGER PRIMARY KEY,
  document_id TEXT NOT NULL UNIQUE,
  order_id INTEGER NOT NULL REFERENCES orders(id) ON DELETE CASCADE,
  provider_id INTEGER NOT NULL REFERENCES service_providers(id),
  invitation_type TEXT NOT NULL,
  status TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  version INTEGER NOT NULL DEFAULT 1
);
CREATE TABLE IF NOT EXISTS order_progress_records (
  id INTEGER PRIMARY KEY,
  order_id INTEGER NOT NULL REFERENCES orders(id) ON DELETE CASCADE,
  previous_percent INTEGER NOT NULL,
  percent INTEGER NOT NULL,
  actor_name TEXT,
  record_type TEXT NOT NULL,
  description TEXT,
  submitted_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS order_progress_order ON order_progress_records(order_id);
CREATE TABLE IF NOT EXISTS order_completion_submissions (
  id INTEGER PRIMARY KEY,
  document_id TEXT NOT NULL UNIQUE,
  order_id INTEGER NOT NULL REFERENCES orders(id) ON DELETE CASCADE,
  submission_no TEXT NOT NULL UNIQUE,
  status TEXT NOT NULL,
  description TEXT,
  submitted_at INTEGER NOT NULL,
  version INTEGER NOT NULL DEFAULT 1
);
CREATE INDEX IF NOT EXISTS order_completion_order ON order_completion_submissions(order_id);
CREATE TABLE IF NOT EXISTS order_status_changes (
  id INTEGER PRIMARY KEY,
  order_id INTEGER NOT NULL REFERENCES orders(id) ON DELETE CASCADE,
  sequence INTEGER NOT NULL,
  from_status TEXT,
  to_status TEXT NOT NULL,
  occurred_at INTEGER NOT NULL,
  reason TEXT,
  actor_name TEXT
);
CREATE INDEX IF NOT EXISTS order_status_changes_order ON order_status_changes(order_id);
CREATE TABLE IF NOT EXISTS order_assignments (
  id INTEGER PRIMARY KEY,
  order_id INTEGER NOT NULL REFERENCES orders(id) ON DELETE CASCADE,
  sequence INTEGER NOT NULL,
  action TEXT NOT NULL,
  progress_at_action INTEGER NOT NULL,
  applied_at INTEGER NOT NULL,
  from_provider_id INTEGER REFERENCES service_providers(id),
  to_provider_id INTEGER REFERENCES service_providers(id),
  reason TEXT,
  new_deadline_at INTEGER
);
CREATE INDEX IF NOT EXISTS order_assignments_order ON order_assignments(order_id);
CREATE TABLE IF NOT EXISTS order_notes (
  id INTEGER PRIMARY KEY,
  document_id TEXT NOT NULL UNIQUE,
  order_id INTEGER NOT NULL REFERENCES orders(id) ON DELETE CASCADE,
  note_type TEXT NOT NULL,
  actor_name TEXT,
  content TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS order_notes_order ON order_notes(order_id);
CREATE TABLE IF NOT EXISTS order_service_values (
  id INTEGER PRIMARY KEY,
  document_id TEXT NOT NULL UNIQUE,
  order_id INTEGER NOT NULL REFERENCES orders(id) ON DELETE CASCADE,
  label TEXT NOT NULL,
  field_key TEXT NOT NULL,
  field_type TEXT NOT NULL,
  sensitive INTEGER NOT NULL DEFAULT 0,
  value TEXT,
  sort_order INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS order_service_values_order ON order_service_values(order_id);
CREATE TABLE IF NOT EXISTS business_files (
  id INTEGER PRIMARY KEY,
  document_id TEXT NOT NULL UNIQUE,
  file_no TEXT NOT NULL UNIQUE,
  order_id INTEGER REFERENCES orders(id) ON DELETE CASCADE,
  media_type TEXT NOT NULL,
  mime_type TEXT NOT NULL,
  size_bytes INTEGER NOT NULL,
  width INTEGER,
  height INTEGER,
  status TEXT NOT NULL DEFAULT 'CONFIRMED',
  purpose TEXT NOT NULL,
  content BLOB NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS order_file_links (
  file_id INTEGER NOT NULL REFERENCES business_files(id) ON DELETE CASCADE,
  owner_kind TEXT NOT NULL,
  owner_id INTEGER NOT NULL,
  sort_order INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (owner_kind, owner_id, file_id)
);
)sql",
     adoptOrderTables},
    // 6: quote versions of custom orders; a new version never edits an older one
    {R"sql(
CREATE TABLE order_quotes (
  id INTEGER PRIMARY KEY,
  document_id TEXT NOT NULL UNIQUE,
  quote_no TEXT NOT NULL UNIQUE,
  order_id INTEGER NOT NULL REFERENCES orders(id) ON DELETE CASCADE,
  version INTEGER NOT NULL,
  status TEXT NOT NULL,
  owner_amount_minor INTEGER NOT NULL,
  estimated_duration_minutes INTEGER NOT NULL,
  cost_deduction_rate_bps INTEGER NOT NULL,
  description TEXT NOT NULL,
  adjustment_reason TEXT,
  restored_from_id INTEGER REFERENCES order_quotes(id),
  expires_at INTEGER NOT NULL,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  UNIQUE (order_id, version)
);
CREATE INDEX order_quotes_status ON order_quotes(status, expires_at);
)sql"},
    // 7: indexes that serve each order list's filter in its order (newest first), and the
    // per-order lookups of open invitations and active participants
    {R"sql(
CREATE INDEX orders_status_created ON orders(status, created_at, id);
CREATE INDEX orders_owner_created ON orders(owner_id, created_at, id);
CREATE INDEX orders_game_created ON orders(game_id, created_at, id);
CREATE INDEX orders_provider_created ON orders(service_provider_id, created_at, id);
CREATE INDEX order_invitations_order_status ON order_invitations(order_id, status);
CREATE INDEX order_participants_order_status ON order_participants(order_id, status);
DROP INDEX IF EXISTS orders_status;
DROP INDEX IF EXISTS orders_owner;
)sql"},
    // 8: which admin dispatched an order, configured its shares or performed its first check
    {R"sql(
CREATE TABLE order_admin_duties (
  order_id INTEGER NOT NULL REFERENCES orders(id) ON DELETE CASCADE,
  admin_user_id INTEGER NOT NULL REFERENCES admin_users(id) ON DELETE CASCADE,
  duty TEXT NOT NULL CHECK (duty IN ('DISPATCH', 'SHARES', 'FIRST_CHECK')),
  recorded_at INTEGER NOT NULL,
  PRIMARY KEY (order_id, admin_user_id, duty)
);
)sql"},
    // 9: owners' reviews of finished orders, providers' appeals against them, and the end of
    // each order's review period
    {R"sql(
CREATE TABLE reviews (
  id INTEGER PRIMARY KEY,
  document_id TEXT NOT NULL UNIQUE,
  order_id INTEGER NOT NULL UNIQUE REFERENCES orders(id) ON DELETE CASCADE,
  provider_id INTEGER REFERENCES service_providers(id),
  owner_id INTEGER NOT NULL REFERENCES owners(id),
  is_anonymous INTEGER NOT NULL DEFAULT 0,
  rating INTEGER NOT NULL CHECK (rating BETWEEN 1 AND 5),
  content TEXT NOT NULL DEFAULT '',
  status TEXT NOT NULL CHECK (status IN ('VISIBLE', 'HIDDEN', 'DELETED')),
  submitted_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  version INTEGER NOT NULL DEFAULT 1
);
CREATE INDEX reviews_submitted ON reviews(submitted_at, id);
CREATE INDEX reviews_status_submitted ON reviews(status, submitted_at, id);
CREATE INDEX reviews_rating_submitted ON reviews(rating, submitted_at, id);
CREATE INDEX reviews_provider_submitted ON reviews(provider_id, submitted_at, id);
CREATE TABLE review_appeals (
  id INTEGER PRIMARY KEY,
  document_id TEXT NOT NULL UNIQUE,
  appeal_no TEXT NOT NULL UNIQUE,
  appeal_index INTEGER NOT NULL,
  review_id INTEGER NOT NULL REFERENCES reviews(id) ON DELETE CASCADE,
  provider_id INTEGER REFERENCES service_providers(id),
  status TEXT NOT NULL CHECK (status IN ('PENDING', 'UPHELD', 'REJECTED')),
  expected_action TEXT,
  reason TEXT NOT NULL,
  original_rating_snapshot INTEGER NOT NULL,
  original_content_snapshot TEXT NOT NULL DEFAULT '',
  suggested_rating INTEGER,
  suggested_content TEXT,
  applied_action TEXT,
  resolved_rating INTEGER,
  resolved_content TEXT,
  decision_reason TEXT,
  decided_by_name TEXT,
  decided_at INTEGER,
  submitted_at INTEGER NOT NULL,
  version INTEGER NOT NULL DEFAULT 1,
  UNIQUE (review_id, appeal_index)
);
CREATE INDEX review_appeals_submitted ON review_appeals(submitted_at, id);
CREATE INDEX review_appeals_status_submitted ON review_appeals(status, submitted_at, id);
CREATE INDEX review_appeals_provider_submitted ON review_appeals(provider_id, submitted_at, id);
ALTER TABLE order_facts ADD COLUMN review_deadline_at INTEGER;
)sql"},
    // 10: the first check of completion submissions and the owner's acceptance deadline
    {R"sql(
ALTER TABLE order_completion_submissions ADD COLUMN attempt_no INTEGER NOT NULL DEFAULT 1;
ALTER TABLE order_completion_submissions ADD COLUMN review_note TEXT;
ALTER TABLE order_completion_submissions ADD COLUMN rejection_reason TEXT;
ALTER TABLE order_completion_submissions ADD COLUMN reviewed_at INTEGER;
ALTER TABLE order_completion_submissions ADD COLUMN reviewed_by_name TEXT;
CREATE INDEX order_completion_status ON order_completion_submissions(status, submitted_at, id);
ALTER TABLE order_facts ADD COLUMN acceptance_deadline_at INTEGER;
CREATE INDEX order_facts_acceptance_deadline ON order_facts(acceptance_deadline_at);
)sql"},
    // 11: what an invitation applies once accepted; the owner's reassignment requests, the
    // designated-provider change requests and the providers' collaboration requests
    {R"sql(
ALTER TABLE order_invitations ADD COLUMN payload TEXT NOT NULL DEFAULT '{}';
ALTER TABLE order_invitations ADD COLUMN responded_at INTEGER;
ALTER TABLE order_assignments ADD COLUMN linked_change_request_id INTEGER;
ALTER TABLE order_assignments ADD COLUMN owner_request_id INTEGER;
CREATE TABLE owner_reassignment_requests (
  id INTEGER PRIMARY KEY,
  document_id TEXT NOT NULL UNIQUE,
  request_no TEXT NOT NULL UNIQUE,
  order_id INTEGER NOT NULL REFERENCES orders(id) ON DELETE CASCADE,
  current_provider_id INTEGER REFERENCES service_providers(id),
  preferred_provider_id INTEGER REFERENCES service_providers(id),
  reason TEXT NOT NULL,
  status TEXT NOT NULL,
  decision_reason TEXT,
  withdraw_reason TEXT,
  responded_by_name TEXT,
  requested_at INTEGER NOT NULL,
  responded_at INTEGER,
  applied_at INTEGER,
  withdrawn_at INTEGER,
  version INTEGER NOT NULL DEFAULT 1
);
CREATE INDEX owner_reassignment_status ON owner_reassignment_requests(status, requested_at, id);
CREATE INDEX owner_reassignment_order ON owner_reassignment_requests(order_id, requested_at, id);
CREATE TABLE provider_change_requests (
  id INTEGER PRIMARY KEY,
  document_id TEXT NOT NULL UNIQUE,
  request_no TEXT NOT NULL UNIQUE,
  order_id INTEGER NOT NULL REFERENCES orders(id) ON DELETE CASCADE,
  original_provider_id INTEGER REFERENCES service_providers(id),
  proposed_provider_id INTEGER NOT NULL REFERENCES service_providers(id),
  reason TEXT NOT NULL,
  status TEXT NOT NULL,
  requested_by_name TEXT,
  requested_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  proposed_deadline_at INTEGER,
  response_note TEXT,
  responded_at INTEGER,
  forced_reason TEXT,
  forced_by_name TEXT,
  forced_at INTEGER,
  version INTEGER NOT NULL DEFAULT 1
);
CREATE INDEX provider_change_status ON provider_change_requests(status, requested_at, id);
CREATE INDEX provider_change_order ON provider_change_requests(order_id, requested_at, id);
CREATE TABLE collaboration_requests (
  id INTEGER PRIMARY KEY,
  document_id TEXT NOT NULL UNIQUE,
  request_no TEXT NOT NULL UNIQUE,
  order_id INTEGER NOT NULL REFERENCES orders(id) ON DELETE CASCADE,
  request_type TEXT NOT NULL,
  status TEXT NOT NULL,
  requester_provider_id INTEGER NOT NULL REFERENCES service_providers(id),
  target_provider_id INTEGER REFERENCES service_providers(id),
  reason TEXT NOT NULL,
  shares TEXT NOT NULL DEFAULT '[]',
  requested_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  invitee_responded_at INTEGER,
  reviewed_at INTEGER,
  resolution_source TEXT,
  reviewed_by_name TEXT,
  resolution_reason TEXT,
  version INTEGER NOT NULL DEFAULT 1
);
CREATE INDEX collaboration_status ON collaboration_requests(status, requested_at, id);
CREATE INDEX collaboration_order ON collaboration_requests(order_id, requested_at, id);
CREATE INDEX order_invitations_status_expiry ON order_invitations(status, expires_at);
)sql"},
    // 12: after-sales cases of orders, their investigation records and refund plans
    {R"sql(
CREATE TABLE after_sale_cases (
  id INTEGER PRIMARY KEY,
  document_id TEXT NOT NULL UNIQUE,
  case_no TEXT NOT NULL UNIQUE,
  order_id INTEGER NOT NULL REFERENCES orders(id) ON DELETE CASCADE,
  status TEXT NOT NULL,
  issue_type TEXT,
  description TEXT,
  order_status_before TEXT NOT NULL,
  assigned_admin_id INTEGER REFERENCES admin_users(id),
  assigned_admin_name TEXT,
  opened_at INTEGER NOT NULL,
  accepted_at INTEGER,
  resolution_type TEXT,
  liability TEXT,
  resolution_note TEXT,
  version INTEGER NOT NULL DEFAULT 1,
  updated_at INTEGER NOT NULL
);
CREATE INDEX after_sale_cases_opened ON after_sale_cases(opened_at, id);
CREATE INDEX after_sale_cases_status_opened ON after_sale_cases(status, opened_at, id);
CREATE INDEX after_sale_cases_issue_opened ON after_sale_cases(issue_type, opened_at, id);
CREATE INDEX after_sale_cases_order ON after_sale_cases(order_id);
CREATE TABLE after_sale_records (
  id INTEGER PRIMARY KEY,
  document_id TEXT NOT NULL UNIQUE,
  case_id INTEGER NOT NULL REFERENCES after_sale_cases(id) ON DELETE CASCADE,
  record_type TEXT NOT NULL,
  visibility TEXT NOT NULL,
  actor_name TEXT,
  content TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE INDEX after_sale_records_case ON after_sale_records(case_id, created_at, id);
CREATE TABLE after_sale_refund_plans (
  id INTEGER PRIMARY KEY,
  document_id TEXT NOT NULL UNIQUE,
  case_id INTEGER NOT NULL REFERENCES after_sale_cases(id) ON DELETE CASCADE,
  plan_hash TEXT NOT NULL,
  status TEXT NOT NULL,
  resolution_type TEXT NOT NULL,
  refund_amount_minor INTEGER NOT NULL,
  post_action TEXT,
  rates TEXT NOT NULL DEFAULT '[]',
  liability TEXT,
  note TEXT,
  decided_by_admin_id INTEGER REFERENCES admin_users(id),
  pool_before_minor INTEGER NOT NULL,
  pool_after_minor INTEGER NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE INDEX after_sale_refund_plans_case ON after_sale_refund_plans(case_id, id);
)sql"},
    // 13: admin accounts are changed against a version; invitations are looked up per account
    {R"sql(
ALTER TABLE admin_users ADD COLUMN version INTEGER NOT NULL DEFAULT 1;
CREATE INDEX one_time_tokens_user ON one_time_tokens(user_id, purpose, used_at);
)sql"},
    // 14: dictionaries are locked in code or open to operators; open ones are edited against
    // versions, with audiences, extra data and an item life cycle
    {R"sql(
ALTER TABLE dictionaries ADD COLUMN audiences TEXT NOT NULL DEFAULT '["ADMIN"]';
ALTER TABLE dictionaries ADD COLUMN sort_order INTEGER NOT NULL DEFAULT 0;
ALTER TABLE dictionary_items ADD COLUMN extra TEXT NOT NULL DEFAULT '{}';
ALTER TABLE dictionary_items ADD COLUMN version INTEGER NOT NULL DEFAULT 1;
UPDATE dictionaries SET status = CASE status WHEN 'ACTIVE' THEN 'ENABLED' ELSE 'DISABLED' END;
UPDATE dictionary_items
  SET status = CASE WHEN status = 'ACTIVE' AND selectable = 1 THEN 'ENABLED' ELSE 'DISABLED' END;
CREATE INDEX dictionaries_order ON dictionaries(sort_order, code);
)sql",
     openDictionariesOfOlderStores},
    // 15: the product catalog: games, service types and packages gain their fields (same row
    // ids, so orders keep theirs); a package binds any number of games, attribute nodes and
    // service types instead of exactly one game and one type; attribute trees; order fields
    {R"sql(
UPDATE games SET code = lower(replace(code, '_', '-'));
ALTER TABLE games ADD COLUMN intro TEXT;
ALTER TABLE games ADD COLUMN icon_file_id TEXT;
ALTER TABLE games ADD COLUMN featured INTEGER NOT NULL DEFAULT 0;
ALTER TABLE games ADD COLUMN attribute_config_version INTEGER NOT NULL DEFAULT 1;
ALTER TABLE games ADD COLUMN attribute_option_links TEXT NOT NULL DEFAULT '[]';
CREATE INDEX games_status_order ON games(status, sort_order, id);
UPDATE service_types SET code = lower(replace(code, '_', '-'));
ALTER TABLE service_types ADD COLUMN intro TEXT;
CREATE INDEX service_types_status_order ON service_types(status, sort_order, id);
CREATE TABLE game_service_types (
  game_id INTEGER NOT NULL REFERENCES games(id) ON DELETE CASCADE,
  service_type_id INTEGER NOT NULL REFERENCES service_types(id) ON DELETE CASCADE,
  PRIMARY KEY (game_id, service_type_id)
);
CREATE INDEX game_service_types_type ON game_service_types(service_type_id);
CREATE TABLE attribute_nodes (
  id INTEGER PRIMARY KEY,
  document_id TEXT NOT NULL UNIQUE,
  game_id INTEGER NOT NULL REFERENCES games(id) ON DELETE CASCADE,
  parent_id INTEGER REFERENCES attribute_nodes(id) ON DELETE CASCADE,
  code TEXT NOT NULL,
  name TEXT NOT NULL,
  description TEXT,
  icon_file_id TEXT,
  asset_file_ids TEXT NOT NULL DEFAULT '[]',
  selection_mode TEXT NOT NULL,
  required_on_custom_order INTEGER NOT NULL DEFAULT 0,
  matching_behavior TEXT NOT NULL,
  min_selections INTEGER,
  max_selections INTEGER,
  metadata TEXT NOT NULL DEFAULT '{}',
  status TEXT NOT NULL,
  sort_order INTEGER NOT NULL,
  UNIQUE (game_id, code)
);
CREATE INDEX attribute_nodes_parent ON attribute_nodes(parent_id);
CREATE TABLE attribute_options (
  id INTEGER PRIMARY KEY,
  document_id TEXT NOT NULL UNIQUE,
  node_id INTEGER NOT NULL REFERENCES attribute_nodes(id) ON DELETE CASCADE,
  code TEXT NOT NULL,
  name TEXT NOT NULL,
  description TEXT,
  icon_file_id TEXT,
  asset_file_ids TEXT NOT NULL DEFAULT '[]',
  metadata TEXT NOT NULL DEFAULT '{}',
  status TEXT NOT NULL,
  sort_order INTEGER NOT NULL
);
CREATE INDEX attribute_options_node ON attribute_options(node_id);
CREATE TABLE attribute_service_types (
  node_id INTEGER NOT NULL REFERENCES attribute_nodes(id) ON DELETE CASCADE,
  service_type_id INTEGER NOT NULL REFERENCES service_types(id) ON DELETE CASCADE,
  PRIMARY KEY (node_id, service_type_id)
);
CREATE INDEX attribute_service_types_type ON attribute_service_types(service_type_id);
CREATE TABLE catalog_packages (
  id INTEGER PRIMARY KEY,
  document_id TEXT NOT NULL UNIQUE,
  package_code TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  summary TEXT,
  cover_file_id TEXT,
  status TEXT NOT NULL DEFAULT 'DISABLED',
  price_minor INTEGER NOT NULL,
  estimated_duration_minutes INTEGER NOT NULL DEFAULT 60,
  cost_deduction_rate_bps INTEGER NOT NULL DEFAULT 0,
  default_settlement_minor INTEGER NOT NULL DEFAULT 0,
  allow_designated_provider INTEGER NOT NULL DEFAULT 1,
  sort_order INTEGER NOT NULL DEFAULT 0,
  service_content TEXT NOT NULL DEFAULT '',
  delivery_standard TEXT NOT NULL DEFAULT '',
  restriction_note TEXT,
  owner_preparation TEXT,
  version INTEGER NOT NULL DEFAULT 1,
  updated_at INTEGER NOT NULL
);
INSERT INTO catalog_packages (id, document_id, package_code, name, status, price_minor,
  default_settlement_minor, sort_order, service_content, delivery_standard, version, updated_at)
SELECT id, document_id, 'PACKAGE_' || id, name, status, price_minor, price_minor * 8 / 10, id,
  name, name, version, updated_at FROM packages;
CREATE TABLE package_games (
  package_id INTEGER NOT NULL REFERENCES packages(id) ON DELETE CASCADE,
  game_id INTEGER NOT NULL REFERENCES games(id) ON DELETE CASCADE,
  PRIMARY KEY (package_id, game_id)
);
CREATE INDEX package_games_game ON package_games(game_id);
CREATE TABLE package_service_types (
  package_id INTEGER NOT NULL REFERENCES packages(id) ON DELETE CASCADE,
  service_type_id INTEGER NOT NULL REFERENCES service_types(id) ON DELETE CASCADE,
  PRIMARY KEY (package_id, service_type_id)
);
CREATE INDEX package_service_types_type ON package_service_types(service_type_id);
CREATE TABLE package_attributes (
  package_id INTEGER NOT NULL REFERENCES packages(id) ON DELETE CASCADE,
  node_id INTEGER NOT NULL REFERENCES attribute_nodes(id) ON DELETE CASCADE,
  PRIMARY KEY (package_id, node_id)
);
CREATE INDEX package_attributes_node ON package_attributes(node_id);
INSERT INTO package_games (package_id, game_id) SELECT id, game_id FROM packages;
INSERT INTO package_service_types (package_id, service_type_id)
  SELECT id, service_type_id FROM packages;
DROP TABLE packages;
ALTER TABLE catalog_packages RENAME TO packages;
CREATE INDEX packages_status_order ON packages(status, sort_order, id);
CREATE TABLE package_fields (
  id INTEGER PRIMARY KEY,
  document_id TEXT NOT NULL UNIQUE,
  package_id INTEGER NOT NULL REFERENCES packages(id) ON DELETE CASCADE,
  field_key TEXT NOT NULL,
  label TEXT NOT NULL,
  field_type TEXT NOT NULL,
  required INTEGER NOT NULL DEFAULT 0,
  sensitive INTEGER NOT NULL DEFAULT 0,
  placeholder TEXT,
  help_text TEXT,
  options TEXT NOT NULL DEFAULT '[]',
  validation_rules TEXT NOT NULL DEFAULT '{}',
  sort_order INTEGER NOT NULL,
  status TEXT NOT NULL DEFAULT 'ENABLED',
  updated_at INTEGER NOT NULL,
  UNIQUE (package_id, field_key)
);
CREATE TABLE provider_games (
  provider_id INTEGER NOT NULL REFERENCES service_providers(id) ON DELETE CASCADE,
  game_id INTEGER NOT NULL REFERENCES games(id) ON DELETE CASCADE,
  PRIMARY KEY (provider_id, game_id)
);
CREATE INDEX provider_games_game ON provider_games(game_id);
CREATE TABLE provider_attributes (
  provider_id INTEGER NOT NULL REFERENCES service_providers(id) ON DELETE CASCADE,
  node_id INTEGER NOT NULL REFERENCES attribute_nodes(id) ON DELETE CASCADE,
  PRIMARY KEY (provider_id, node_id)
);
CREATE INDEX provider_attributes_node ON provider_attributes(node_id);
CREATE TABLE provider_service_types (
  provider_id INTEGER NOT NULL REFERENCES service_providers(id) ON DELETE CASCADE,
  service_type_id INTEGER NOT NULL REFERENCES service_types(id) ON DELETE CASCADE,
  PRIMARY KEY (provider_id, service_type_id)
);
CREATE INDEX provider_service_types_type ON provider_service_types(service_type_id);
)sql",
     nullptr, true},
    // 16: configuration center: one versioned row per domain, a full snapshot per version, the
    // readiness probes of the test control; its operations are always sealed
    {R"sql(
CREATE TABLE configuration_domains (
  code TEXT PRIMARY KEY,
  version INTEGER NOT NULL,
  settings TEXT NOT NULL,
  updated_at INTEGER NOT NULL,
  updated_by_admin_id TEXT,
  updated_by_name TEXT
);
CREATE TABLE configuration_history (
  id INTEGER PRIMARY KEY,
  history_no TEXT NOT NULL UNIQUE,
  domain_code TEXT NOT NULL REFERENCES configuration_domains(code),
  version INTEGER NOT NULL,
  schema_version INTEGER NOT NULL,
  settings TEXT NOT NULL,
  updated_at INTEGER NOT NULL,
  updated_by_admin_id TEXT,
  updated_by_name TEXT,
  UNIQUE (domain_code, version)
);
CREATE INDEX configuration_history_newest ON configuration_history(domain_code, updated_at, id);
CREATE TABLE configuration_readiness_probes (
  dependency_key TEXT PRIMARY KEY,
  status TEXT NOT NULL
);
UPDATE encryption_policies
   SET mode = 'REQUIRED_LOCKED', encryption_required = 1, locked = 1,
       lock_reason = '配置中心的读取与变更必须加密传输'
 WHERE operation_id LIKE 'configuration\_admin\_%' ESCAPE '\';
)sql"},
    // 17: conversations gain their people, subject and close record; messages with a gap-free
    // sequence per conversation; what owners and providers have read; who may see an isolated
    // direct conversation (its origin and every admin it was handed to)
    {R"sql(
ALTER TABLE conversations ADD COLUMN subject TEXT;
ALTER TABLE conversations ADD COLUMN order_id INTEGER REFERENCES orders(id);
ALTER TABLE conversations ADD COLUMN counterpart_type TEXT;
ALTER TABLE conversations ADD COLUMN counterpart_id INTEGER;
ALTER TABLE conversations ADD COLUMN origin_user_id INTEGER REFERENCES admin_users(id);
ALTER TABLE conversations ADD COLUMN assignment_sequence INTEGER;
ALTER TABLE conversations ADD COLUMN support_round INTEGER;
ALTER TABLE conversations ADD COLUMN support_round_opened_at INTEGER;
ALTER TABLE conversations ADD COLUMN closed_at INTEGER;
ALTER TABLE conversations ADD COLUMN closed_by_user_id INTEGER REFERENCES admin_users(id);
ALTER TABLE conversations ADD COLUMN close_reason TEXT;
ALTER TABLE conversations ADD COLUMN last_message_preview TEXT;
ALTER TABLE conversations ADD COLUMN last_message_sender_name TEXT;
ALTER TABLE conversations ADD COLUMN created_at INTEGER NOT NULL DEFAULT 0;
CREATE INDEX conversations_updated ON conversations(updated_at DESC, id DESC);
CREATE INDEX conversations_counterpart ON conversations(type, counterpart_type, counterpart_id);
CREATE TABLE conversation_messages (
  id INTEGER PRIMARY KEY,
  document_id TEXT NOT NULL UNIQUE,
  conversation_id INTEGER NOT NULL REFERENCES conversations(id) ON DELETE CASCADE,
  sequence INTEGER NOT NULL,
  client_message_id TEXT NOT NULL,
  sender_type TEXT NOT NULL,
  sender_id TEXT NOT NULL,
  sender_name TEXT NOT NULL,
  sender_avatar_url TEXT,
  text TEXT,
  created_at INTEGER NOT NULL,
  UNIQUE (conversation_id, sequence),
  UNIQUE (conversation_id, sender_type, sender_id, client_message_id)
);
CREATE INDEX chat_attachments_message ON chat_attachments(message_document_id);
CREATE TABLE conversation_participant_reads (
  conversation_id INTEGER NOT NULL REFERENCES conversations(id) ON DELETE CASCADE,
  participant_type TEXT NOT NULL,
  participant_id TEXT NOT NULL,
  read_sequence INTEGER NOT NULL,
  PRIMARY KEY (conversation_id, participant_type, participant_id)
);
CREATE TABLE conversation_access (
  conversation_id INTEGER NOT NULL REFERENCES conversations(id) ON DELETE CASCADE,
  user_id INTEGER NOT NULL REFERENCES admin_users(id) ON DELETE CASCADE,
  PRIMARY KEY (conversation_id, user_id)
);
)sql"},
    // 18: what the order lists read without scanning: a trigram index of order numbers and
    // titles for keywords, each order's effective deadline and last activity for the anomaly
    // queue (a partial index over the watched statuses in queue order), each provider's
    // finished-order count, and a generation that every change to what the list filters read
    // moves on (exact totals are cached against it)
    {R"sql(
CREATE VIRTUAL TABLE orders_search USING fts5(order_no, title, content='orders',
  content_rowid='id', tokenize='trigram');
CREATE TRIGGER orders_search_insert AFTER INSERT ON orders BEGIN
  INSERT INTO orders_search (rowid, order_no, title) VALUES (NEW.id, NEW.order_no, NEW.title);
END;
CREATE TRIGGER orders_search_delete AFTER DELETE ON orders BEGIN
  INSERT INTO orders_search (orders_search, rowid, order_no, title)
    VALUES ('delete', OLD.id, OLD.order_no, OLD.title);
END;
CREATE TRIGGER orders_search_update AFTER UPDATE OF id, order_no, title ON orders BEGIN
  INSERT INTO orders_search (orders_search, rowid, order_no, title)
    VALUES ('delete', OLD.id, OLD.order_no, OLD.title);
  INSERT INTO orders_search (rowid, order_no, title) VALUES (NEW.id, NEW.order_no, NEW.title);
END;
INSERT INTO orders_search (orders_search) VALUES ('rebuild');
CREATE TABLE order_list_generation (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  store_token TEXT NOT NULL,
  generation INTEGER NOT NULL
);
INSERT INTO order_list_generation (id, store_token, generation)
  VALUES (1, lower(hex(randomblob(8))), 0);
ALTER TABLE orders ADD COLUMN effective_deadline_at INTEGER;
ALTER TABLE orders ADD COLUMN last_activity_at INTEGER;
ALTER TABLE service_providers ADD COLUMN completed_order_count INTEGER NOT NULL DEFAULT 0;
CREATE INDEX orders_monitored ON orders(effective_deadline_at, id, status, last_activity_at)
  WHERE status IN ('WAITING_START', 'IN_PROGRESS', 'PLATFORM_REVIEW');
)sql",
     keepListColumnsCurrent},
    // 19: material library: a folder tree, tags, assets whose bytes are business files, upload
    // sessions; announcements become versioned records with an audience and an expiry
    {R"sql(
CREATE TABLE material_folders (
  id INTEGER PRIMARY KEY,
  document_id TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  parent_id INTEGER REFERENCES material_folders(id),
  sort_order INTEGER NOT NULL DEFAULT 0,
  version INTEGER NOT NULL DEFAULT 1,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX material_folders_parent ON material_folders(parent_id, sort_order, id);
CREATE TABLE material_tags (
  id INTEGER PRIMARY KEY,
  document_id TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL UNIQUE,
  created_at INTEGER NOT NULL
);
CREATE TABLE material_assets (
  id INTEGER PRIMARY KEY,
  document_id TEXT NOT NULL UNIQUE,
  asset_no TEXT NOT NULL UNIQUE,
  title TEXT NOT NULL,
  original_filename TEXT NOT NULL,
  description TEXT,
  kind TEXT NOT NULL,
  status TEXT NOT NULL CHECK (status IN ('ACTIVE', 'ARCHIVED')),
  public_token TEXT UNIQUE,
  published_at INTEGER,
  size_bytes INTEGER NOT NULL,
  mime_type TEXT NOT NULL,
  extension TEXT NOT NULL,
  width INTEGER,
  height INTEGER,
  duration_seconds REAL,
  codec TEXT,
  reference_count INTEGER NOT NULL DEFAULT 0,
  sha256 TEXT NOT NULL,
  file_id INTEGER NOT NULL REFERENCES business_files(id),
  folder_id INTEGER REFERENCES material_folders(id),
  created_by_user_id INTEGER REFERENCES admin_users(id) ON DELETE SET NULL,
  created_by_name TEXT,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  archived_at INTEGER,
  version INTEGER NOT NULL DEFAULT 1
);
CREATE INDEX material_assets_status ON material_assets(status, created_at, id);
CREATE INDEX material_assets_folder ON material_assets(folder_id, status, created_at, id);
CREATE TABLE material_asset_tags (
  asset_id INTEGER NOT NULL REFERENCES material_assets(id) ON DELETE CASCADE,
  tag_id INTEGER NOT NULL REFERENCES material_tags(id) ON DELETE CASCADE,
  sort_order INTEGER NOT NULL,
  PRIMARY KEY (asset_id, tag_id)
);
CREATE INDEX material_asset_tags_tag ON material_asset_tags(tag_id, asset_id);
CREATE TABLE material_uploads (
  id INTEGER PRIMARY KEY,
  upload_id TEXT NOT NULL UNIQUE,
  user_id INTEGER NOT NULL REFERENCES admin_users(id) ON DELETE CASCADE,
  user_name TEXT NOT NULL,
  original_filename TEXT NOT NULL,
  mime_type TEXT NOT NULL,
  kind TEXT NOT NULL,
  size_bytes INTEGER NOT NULL,
  title TEXT NOT NULL,
  description TEXT,
  folder_id INTEGER REFERENCES material_folders(id) ON DELETE SET NULL,
  tags TEXT NOT NULL DEFAULT '[]',
  status TEXT NOT NULL CHECK (status IN ('PENDING', 'RECEIVED', 'VALIDATING', 'COMPLETED', 'FAILED')),
  file_id INTEGER REFERENCES business_files(id) ON DELETE SET NULL,
  asset_id INTEGER REFERENCES material_assets(id) ON DELETE SET NULL,
  failure_code TEXT,
  failure_message TEXT,
  expires_at INTEGER NOT NULL,
  created_at INTEGER NOT NULL,
  completed_at INTEGER
);
CREATE INDEX material_uploads_status ON material_uploads(status);
ALTER TABLE notifications ADD COLUMN announcement_no TEXT;
ALTER TABLE notifications ADD COLUMN audience TEXT;
ALTER TABLE notifications ADD COLUMN version INTEGER NOT NULL DEFAULT 1;
ALTER TABLE notifications ADD COLUMN expires_at INTEGER;
ALTER TABLE notifications ADD COLUMN publish_at INTEGER;
ALTER TABLE notifications ADD COLUMN updated_at INTEGER;
ALTER TABLE notifications ADD COLUMN cancel_reason TEXT;
UPDATE notifications
   SET announcement_no = 'GG' || strftime('%Y%m%d', occurred_at / 1000, 'unixepoch') || printf('%04d', id),
       audience = 'ALL', publish_at = occurred_at, updated_at = occurred_at
 WHERE kind = 'ANNOUNCEMENT';
CREATE UNIQUE INDEX notifications_announcement_no ON notifications(announcement_no);
CREATE INDEX notifications_announcements ON notifications(kind, status, occurred_at, id);
)sql"},
    // 20: payment center: one wallet per owner or provider (the balances move out of the
    // people tables), its ledger, payment orders, withdrawals, fund transfers, admins' payment
    // passwords, commission rate plans and each provider's explicit plan
    {R"sql(
CREATE TABLE wallet_accounts (
  id INTEGER PRIMARY KEY,
  document_id TEXT NOT NULL UNIQUE,
  account_no TEXT NOT NULL UNIQUE,
  owner_type TEXT NOT NULL CHECK (owner_type IN ('OWNER', 'SERVICE_PROVIDER')),
  owner_id INTEGER UNIQUE REFERENCES owners(id),
  service_provider_id INTEGER UNIQUE REFERENCES service_providers(id),
  available_minor INTEGER NOT NULL DEFAULT 0 CHECK (available_minor >= 0),
  frozen_minor INTEGER NOT NULL DEFAULT 0 CHECK (frozen_minor >= 0),
  created_at INTEGER NOT NULL,
  CHECK ((owner_type = 'OWNER') = (owner_id IS NOT NULL)),
  CHECK ((owner_type = 'SERVICE_PROVIDER') = (service_provider_id IS NOT NULL))
);
CREATE TABLE wallet_ledger_entries (
  id INTEGER PRIMARY KEY,
  entry_no TEXT NOT NULL UNIQUE,
  account_id INTEGER NOT NULL REFERENCES wallet_accounts(id),
  entry_type TEXT NOT NULL,
  description TEXT NOT NULL,
  available_delta_minor INTEGER NOT NULL,
  frozen_delta_minor INTEGER NOT NULL,
  available_after_minor INTEGER NOT NULL,
  frozen_after_minor INTEGER NOT NULL,
  business_type TEXT NOT NULL,
  business_no TEXT NOT NULL,
  occurred_at INTEGER NOT NULL
);
CREATE INDEX wallet_ledger_newest ON wallet_ledger_entries(occurred_at, id);
CREATE INDEX wallet_ledger_account ON wallet_ledger_entries(account_id, occurred_at, id);
CREATE INDEX wallet_ledger_business ON wallet_ledger_entries(business_no, occurred_at, id);
CREATE INDEX wallet_ledger_type ON wallet_ledger_entries(entry_type, occurred_at, id);
INSERT INTO wallet_accounts (document_id, account_no, owner_type, owner_id, available_minor,
  created_at)
  SELECT lower(hex(randomblob(12))), 'WA' || business_no, 'OWNER', id, balance_minor, created_at
  FROM owners;
INSERT INTO wallet_accounts (document_id, account_no, owner_type, service_provider_id,
  available_minor, frozen_minor, created_at)
  SELECT lower(hex(randomblob(12))), 'WA' || business_no, 'SERVICE_PROVIDER', id, balance_minor,
    frozen_minor, created_at FROM service_providers;
INSERT INTO wallet_ledger_entries (entry_no, account_id, entry_type, description,
  available_delta_minor, frozen_delta_minor, available_after_minor, frozen_after_minor,
  business_type, business_no, occurred_at)
  SELECT 'LEM' || printf('%010d', id), id, 'RECHARGE', '期初余额迁入', available_minor,
    frozen_minor, available_minor, frozen_minor, 'PAYMENT_ORDER', account_no, created_at
  FROM wallet_accounts WHERE available_minor > 0 OR frozen_minor > 0;
ALTER TABLE owners DROP COLUMN balance_minor;
ALTER TABLE service_providers DROP COLUMN balance_minor;
ALTER TABLE service_providers DROP COLUMN frozen_minor;
CREATE TABLE payment_orders (
  id INTEGER PRIMARY KEY,
  document_id TEXT NOT NULL UNIQUE,
  payment_no TEXT NOT NULL UNIQUE,
  status TEXT NOT NULL,
  scene TEXT NOT NULL,
  subject TEXT NOT NULL,
  order_id INTEGER REFERENCES orders(id),
  payer_owner_id INTEGER REFERENCES owners(id),
  requested_channel TEXT NOT NULL,
  channel TEXT NOT NULL,
  total_amount_minor INTEGER NOT NULL,
  amount_minor INTEGER NOT NULL,
  balance_amount_minor INTEGER NOT NULL,
  external_amount_minor INTEGER NOT NULL,
  refunded_amount_minor INTEGER NOT NULL DEFAULT 0,
  currency TEXT NOT NULL DEFAULT 'CNY',
  initiated_at INTEGER NOT NULL,
  expires_at INTEGER,
  paid_at INTEGER,
  closed_at INTEGER,
  last_refunded_at INTEGER,
  last_notified_at INTEGER,
  notify_count INTEGER NOT NULL DEFAULT 0,
  channel_trade_no TEXT,
  failure_code TEXT,
  failure_message TEXT
);
CREATE INDEX payment_orders_newest ON payment_orders(initiated_at, id);
CREATE INDEX payment_orders_status ON payment_orders(status, initiated_at, id);
CREATE INDEX payment_orders_order ON payment_orders(order_id);
CREATE TABLE withdrawals (
  id INTEGER PRIMARY KEY,
  document_id TEXT NOT NULL UNIQUE,
  withdrawal_no TEXT NOT NULL UNIQUE,
  account_id INTEGER NOT NULL REFERENCES wallet_accounts(id),
  status TEXT NOT NULL,
  approval_mode TEXT NOT NULL,
  approval_stage TEXT,
  amount_minor INTEGER NOT NULL CHECK (amount_minor > 0),
  fee_amount_minor INTEGER NOT NULL,
  fee_rate_bps_snapshot INTEGER NOT NULL,
  net_amount_minor INTEGER NOT NULL,
  payout_identity_masked TEXT NOT NULL,
  requested_at INTEGER NOT NULL,
  reviewed_at INTEGER,
  first_approved_by_admin_id INTEGER REFERENCES admin_users(id),
  first_approved_by_name TEXT,
  first_approved_at INTEGER,
  second_approved_by_name TEXT,
  second_approved_at INTEGER,
  reviewed_by_name TEXT,
  review_note TEXT,
  paid_at INTEGER,
  failed_at INTEGER,
  channel_transfer_no TEXT,
  failure_code TEXT,
  failure_message TEXT,
  version INTEGER NOT NULL DEFAULT 1
);
CREATE INDEX withdrawals_newest ON withdrawals(requested_at, id);
CREATE INDEX withdrawals_status ON withdrawals(status, requested_at, id);
CREATE TABLE fund_transfers (
  id INTEGER PRIMARY KEY,
  document_id TEXT NOT NULL UNIQUE,
  transfer_no TEXT NOT NULL UNIQUE,
  source_account_id INTEGER NOT NULL REFERENCES wallet_accounts(id),
  destination_type TEXT NOT NULL,
  destination_account_id INTEGER REFERENCES wallet_accounts(id),
  amount_minor INTEGER NOT NULL CHECK (amount_minor > 0),
  dual_approval_threshold_minor_snapshot INTEGER NOT NULL,
  status TEXT NOT NULL,
  reason TEXT NOT NULL,
  decision_reason TEXT,
  initiated_by_admin_id INTEGER NOT NULL REFERENCES admin_users(id),
  initiated_by_admin_name TEXT NOT NULL,
  initiated_at INTEGER NOT NULL,
  reviewed_by_admin_name TEXT,
  reviewed_at INTEGER,
  version INTEGER NOT NULL DEFAULT 1,
  CHECK ((destination_type = 'PLATFORM') = (destination_account_id IS NULL))
);
CREATE INDEX fund_transfers_newest ON fund_transfers(initiated_at, id);
CREATE INDEX fund_transfers_status ON fund_transfers(status, initiated_at, id);
CREATE TABLE admin_payment_passwords (
  user_id INTEGER PRIMARY KEY REFERENCES admin_users(id) ON DELETE CASCADE,
  password_hash TEXT NOT NULL,
  failed_attempts INTEGER NOT NULL DEFAULT 0,
  locked_until INTEGER,
  updated_at INTEGER NOT NULL
);
CREATE TABLE commission_rate_plans (
  id INTEGER PRIMARY KEY,
  document_id TEXT NOT NULL UNIQUE,
  plan_code TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  rate_bps INTEGER NOT NULL CHECK (rate_bps BETWEEN 1 AND 10000),
  status TEXT NOT NULL CHECK (status IN ('ENABLED', 'DISABLED')),
  is_default INTEGER NOT NULL DEFAULT 0,
  version INTEGER NOT NULL DEFAULT 1,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  CHECK (is_default = 0 OR status = 'ENABLED')
);
CREATE UNIQUE INDEX commission_rate_plans_one_default ON commission_rate_plans(is_default)
  WHERE is_default = 1;
INSERT INTO commission_rate_plans (document_id, plan_code, name, rate_bps, status, is_default,
  created_at, updated_at) VALUES
  ('cp0000000000000000000001', 'GOLD_PRO', '金牌打手方案', 8500, 'ENABLED', 0, 0, 0),
  ('cp0000000000000000000002', 'STANDARD', '标准入驻方案', 8000, 'ENABLED', 1, 0, 0),
  ('cp0000000000000000000003', 'NEWCOMER', '新人扶持方案', 7500, 'ENABLED', 0, 0, 0),
  ('cp0000000000000000000004', 'SUMMER_2026', '暑期冲量方案', 9000, 'DISABLED', 0, 0, 0);
ALTER TABLE service_providers ADD COLUMN commission_rate_plan_id INTEGER
  REFERENCES commission_rate_plans(id);
INSERT INTO role_permissions (role_id, code)
  SELECT id, 'payment.credential.manage' FROM roles WHERE code = 'finance-first-approver'
  AND NOT EXISTS (SELECT 1 FROM role_permissions rp WHERE rp.role_id = roles.id
                  AND rp.code = 'payment.credential.manage');
)sql"},
    // 21: system operations: error text overrides with their history, the outbox of business
    // events, audit records with their numbers, labels and business targets
    {R"sql(
CREATE TABLE error_messages (
  message_key TEXT PRIMARY KEY,
  custom_message TEXT,
  version INTEGER NOT NULL DEFAULT 1,
  updated_at INTEGER,
  updated_by_name TEXT,
  reason TEXT
);
CREATE TABLE error_message_history (
  id INTEGER PRIMARY KEY,
  history_no TEXT NOT NULL UNIQUE,
  message_key TEXT NOT NULL REFERENCES error_messages(message_key),
  action TEXT NOT NULL CHECK (action IN ('UPDATE', 'RESET')),
  version INTEGER NOT NULL,
  custom_message TEXT,
  default_message TEXT NOT NULL,
  effective_message TEXT NOT NULL,
  reason TEXT NOT NULL,
  request_id TEXT NOT NULL,
  updated_by_name TEXT NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX error_message_history_newest ON error_message_history(message_key, id);
CREATE TABLE outbox_events (
  id INTEGER PRIMARY KEY,
  document_id TEXT NOT NULL UNIQUE,
  event_id TEXT NOT NULL UNIQUE,
  event_type TEXT NOT NULL,
  event_label TEXT,
  aggregate_type TEXT NOT NULL,
  aggregate_label TEXT,
  aggregate_business_no TEXT,
  payload TEXT NOT NULL,
  status TEXT NOT NULL CHECK (status IN ('PENDING', 'PROCESSING', 'PUBLISHED', 'DEAD')),
  attempts INTEGER NOT NULL DEFAULT 0,
  failure_code TEXT,
  failure_summary TEXT,
  version INTEGER NOT NULL DEFAULT 1,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX outbox_events_status ON outbox_events(status, event_type, updated_at, id);
CREATE TABLE outbox_failing_types (
  event_type TEXT PRIMARY KEY
);
ALTER TABLE audit_logs ADD COLUMN audit_no TEXT;
ALTER TABLE audit_logs ADD COLUMN actor_type TEXT NOT NULL DEFAULT 'ADMIN';
ALTER TABLE audit_logs ADD COLUMN action_label TEXT;
ALTER TABLE audit_logs ADD COLUMN target_type_label TEXT;
ALTER TABLE audit_logs ADD COLUMN target_business_no TEXT;
ALTER TABLE audit_logs ADD COLUMN target_document_id TEXT;
UPDATE audit_logs SET audit_no = 'AUD' || printf('%010d', id) WHERE audit_no IS NULL;
CREATE UNIQUE INDEX audit_logs_audit_no ON audit_logs(audit_no);
CREATE INDEX audit_logs_newest ON audit_logs(created_at, id);
CREATE INDEX audit_logs_module ON audit_logs(module, created_at, id);
CREATE INDEX audit_logs_business_no ON audit_logs(target_business_no, created_at, id);
)sql"},
};

}  // namespace

// Runs the steps a store has not yet taken. A fresh store's user_version is 0, so it takes all 21;
// a store at 18 takes 19, 20 and 21; one at 21 takes none. A count above the list's length runs
// nothing and leaves the store as it is. Order matters, as later steps alter tables that earlier
// ones create: step 10 adds columns to order_completion_submissions from step 5, and step 15
// rebuilds packages from step 3.
void migrate(Database& db) {
  // Steps are 0-based in the array and 1-based in the count, so the count also indexes the first
  // step not yet taken.
  const auto current = static_cast<std::size_t>(db.scalar("PRAGMA user_version").value_or(0));
  // Each pass takes one step; a throw ends the loop, and the steps committed before it stay
  // committed.
  for (std::size_t i = current; i < std::size(kMigrations); ++i) {
    // Only step 15 sets rebuildsTables. It copies packages into catalog_packages with the same
    // ids, moves each package's single game and service type into package_games and
    // package_service_types, drops packages and renames catalog_packages in its place, while
    // orders.package_id and the new link tables name packages throughout.
    const bool rebuild = kMigrations[i].rebuildsTables;
    if (rebuild) db.exec("PRAGMA foreign_keys=OFF");
    try {
      // The step's SQL, its finish, the check and the new count share this transaction, so the
      // count commits only together with the changes it stands for.
      Transaction tx(db);
      // Steps move data too. Step 15 sets default_settlement_minor to price_minor * 8 / 10 with
      // integer division (999 gives 799) and codes each package PACKAGE_<id>. Step 20 moves owner
      // and provider balances into wallet_accounts, writes an opening ledger entry only for
      // accounts with a non-zero balance, then drops the old balance columns. Step 21 numbers
      // existing audit rows AUD plus the id in ten digits, so id 42 gives AUD0000000042.
      db.exec(kMigrations[i].sql);
      // finish runs after sql because it builds on it: keepListColumnsCurrent needs step 18's new
      // orders columns and its order_list_generation row.
      if (kMigrations[i].finish) kMigrations[i].finish(db);
      if (rebuild && db.prepare("PRAGMA foreign_key_check").next()) {
        throw std::runtime_error("schema step " + std::to_string(i + 1) +
                                 " leaves rows whose references are gone");
      }
      db.exec("PRAGMA user_version = " + std::to_string(i + 1));
      tx.commit();
    } catch (...) {
      if (rebuild) db.exec("PRAGMA foreign_keys=ON");
      // Rethrows the original exception unchanged, so the caller sees the message of the failing
      // statement or check.
      throw;
    }
    // The same restore after a successful commit, so the steps that follow a rebuild run with
    // foreign keys on again.
    if (rebuild) db.exec("PRAGMA foreign_keys=ON");
  }
}

// Empties the store of every table, with the indexes and triggers that belong to them, and sets
// the count to 0 so the next migrate rebuilds from step 1. Names are gathered in their own block,
// so the statement reading sqlite_master is gone before the first DROP. Tables whose names begin
// with sqlite_ are left out, as SQLite keeps those for itself.
void dropAll(Database& db) {
  std::vector<std::string> tables;
  {
    // Virtual tables first: dropping one drops its own shadow tables.
    auto st = db.prepare(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
        "ORDER BY sql LIKE 'CREATE VIRTUAL TABLE%' DESC");
    while (st.next()) tables.push_back(st.text("name"));
  }
  // Foreign keys are off so a parent can be dropped before the tables that refer to it, whatever
  // order sqlite_master lists them in.
  db.exec("PRAGMA foreign_keys=OFF");
  // Names are quoted as identifiers. IF EXISTS lets the loop pass over the shadow tables of
  // orders_search, which were listed too but already went with their virtual table.
  for (const auto& t : tables) db.exec("DROP TABLE IF EXISTS \"" + t + "\"");
  // Enforcement is switched back on even with no table left, so the migrate that follows runs with
  // foreign keys on.
  db.exec("PRAGMA foreign_keys=ON");
  // Set last, once the tables are gone, so a store with no tables never keeps a count that would
  // make migrate skip steps.
  db.exec("PRAGMA user_version = 0");
}

}  // namespace krov::devapi
