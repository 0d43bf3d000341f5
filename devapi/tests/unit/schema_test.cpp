#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <tuple>
#include <vector>

#include "orders/order_store.h"
#include "store/schema.h"

namespace krov::devapi {
namespace {

// A store as an older build left it (see the file's header).
void loadOlderStore(Database& db) {
  std::ifstream in(KROV_DEVAPI_OLDER_STORE);
  ASSERT_TRUE(in) << KROV_DEVAPI_OLDER_STORE;
  std::stringstream sql;
  sql << in.rdbuf();
  db.exec(sql.str());
  ASSERT_EQ(db.scalar("PRAGMA user_version"), 4);
}

using ColumnShape =
    std::tuple<std::string, std::string, std::string, std::int64_t, std::string, std::int64_t>;

// Every column of every table (and every index by name), as the schema declares them.
std::vector<ColumnShape> shapeOf(Database& db) {
  std::vector<ColumnShape> shape;
  auto st = db.prepare(R"sql(
SELECT m.name AS table_name, c.name AS column_name, c.type AS column_type, c."notnull" AS not_null,
  COALESCE(c.dflt_value, '') AS default_value, c.pk AS primary_key
FROM sqlite_master m JOIN pragma_table_info(m.name) c
WHERE m.type = 'table' AND m.name NOT LIKE 'sqlite_%'
UNION ALL
SELECT tbl_name, name, 'INDEX', 0, '', 0 FROM sqlite_master
WHERE type = 'index' AND name NOT LIKE 'sqlite_%'
ORDER BY 1, 2
)sql");
  while (st.next()) {
    shape.emplace_back(st.text("table_name"), st.text("column_name"), st.text("column_type"),
                       st.integer("not_null"), st.text("default_value"), st.integer("primary_key"));
  }
  return shape;
}

TEST(Migrations, AnOlderStoreGainsTheNewSchemaAndKeepsItsRecords) {
  Database fresh(":memory:");
  migrate(fresh);
  Database older(":memory:");
  loadOlderStore(older);

  migrate(older);
  EXPECT_EQ(older.scalar("PRAGMA user_version"), fresh.scalar("PRAGMA user_version"));
  EXPECT_EQ(shapeOf(older), shapeOf(fresh));

  EXPECT_EQ(older.scalar("SELECT version FROM orders WHERE document_id = 'ord-1'"), 3);
  EXPECT_EQ(older.scalar("SELECT version FROM order_invitations WHERE document_id = 'inv-1'"), 2);
  EXPECT_EQ(older.scalar("SELECT version FROM encryption_policies"), 4);
  EXPECT_EQ(older.scalar("SELECT COUNT(*) FROM audit_logs"), 1);
  // The order reads as today's code reads it.
  const auto detail = orders::orderDetail(older, "ord-1", orders::Viewer{true});
  EXPECT_EQ(detail["orderNo"], "KR20261201000001");
  EXPECT_EQ(detail["assignedServiceProvider"]["serviceProviderNo"], "D10001");
  EXPECT_EQ(detail["serviceValues"][0]["maskedValue"].is_string(), true);
  // What the lists keep for the orders a store already held: the keyword index, the anomaly
  // columns (service deadline; latest progress) and the providers' finished-order counts.
  orders::ListFilter byTitle;
  byTitle.keyword = "钻石冲分";
  EXPECT_EQ(orders::listOrders(older, byTitle, PageRequest{1, 20}).total, 1);
  EXPECT_EQ(older.scalar("SELECT effective_deadline_at FROM orders WHERE id = 1"), 1797600000000);
  EXPECT_EQ(older.scalar("SELECT last_activity_at FROM orders WHERE id = 1"), 1797100000000);
  EXPECT_EQ(older.scalar("SELECT completed_order_count FROM service_providers WHERE id = 1"), 0);

  migrate(older);  // nothing left to do
  EXPECT_EQ(shapeOf(older), shapeOf(fresh));
}

TEST(Migrations, AnOlderStoreWithoutTheInvitationVersionGainsIt) {
  Database older(":memory:");
  loadOlderStore(older);
  older.exec("ALTER TABLE order_invitations DROP COLUMN version");

  migrate(older);
  EXPECT_EQ(older.scalar("SELECT version FROM order_invitations WHERE document_id = 'inv-1'"), 1);
}

}  // namespace
}  // namespace krov::devapi
