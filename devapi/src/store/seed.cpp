/*
 * Fills an empty store with fixed seed data and, separately, with demo activity. seedStore writes
 * dictionaries, roles with their permission codes and the catalog in one transaction. For the
 * "demo" kind it also writes admin accounts, owners and service providers; accounts must come
 * after roles because each account's role link is looked up by role code. seedDemoActivity adds
 * notifications and conversations, and returns without writing if any notification already exists.
 * Seeded rows get fixed, padded document ids from seededId, and every timestamp is a millisecond
 * offset back from the caller's now.
 */
#include "store/seed.h"

#include <array>

#include "accounts/dictionary_store.h"
#include "accounts/passwords.h"
#include "catalog/catalog_seed.h"
#include "communication/conversation_store.h"
#include "core/json.h"

namespace krov::devapi {

// Parsed as a JSON array of dictionaries, each with code, name and an items array whose entries
// carry value, label and optionally color, description and selectable.
extern const std::string_view kDictionarySeedJson;

namespace {

// Durations are in milliseconds to match nowMs, so a note 45 minutes old lands at now - 2,700,000.
constexpr std::int64_t kMinute = 60'000;
constexpr std::int64_t kHour = 60 * kMinute;
constexpr std::int64_t kDay = 24 * kHour;

// Builds one permission code per domain, e.g. suffix ".read" gives "configuration.catalog.read";
// the result always has one entry for each of the 11 domains, in array order.
std::vector<std::string> configurationCodes(const char* suffix) {
  static constexpr std::array kDomains = {
      "infrastructure",        "content-risk",         "catalog",
      "security-account",      "referral-marketing",   "payment-settlement",
      "file-notification",     "order-fulfillment",    "service-provider-review",
      "operations-governance", "communication-support"};
  std::vector<std::string> out;
  for (const char* d : kDomains) out.push_back(std::string("configuration.") + d + suffix);
  return out;
}

// Takes the first list by value so it can append to it and return it without touching the caller's
// vector.
std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Deterministic document ids so tests can name seeded records.
std::string seededId(const char* prefix, int n) {
  // Pads the id to 24 characters by inserting zeros just after a two-letter prefix, or at the
  // front when the prefix is empty; "ro" with 1 becomes "ro", 21 zeros, then "1". Ids of 24 or
  // more characters are left as they are.
  std::string s = std::string(prefix) + std::to_string(n);
  while (s.size() < 24) s.insert(prefix[0] ? 2 : 0, "0");
  return s;
}

void seedDictionaries(Database& db, std::int64_t now) {
  // Every dictionary is stored as SYSTEM and ENABLED; each item row carries its dictionary's code
  // rather than a row id.
  const auto dictionaries = Json::parse(kDictionarySeedJson);
  for (const auto& dict : dictionaries) {
    db.run(
        "INSERT INTO dictionaries (code, name, source, status, updated_at) "
        "VALUES (?, ?, 'SYSTEM', 'ENABLED', ?)",
        dict.at("code").get<std::string>(), dict.at("name").get<std::string>(), now);
    // Items are spaced by 10 in sort_order (0, 10, 20, …) in the order they appear in the JSON.
    int order = 0;
    for (const auto& item : dict.at("items")) {
      // Items without a selectable flag count as selectable, and the item's status follows the
      // flag: false gives DISABLED.
      const bool selectable = item.value("selectable", true);
      db.run(
          "INSERT INTO dictionary_items (code, value, label, color, description, selectable, "
          "status, sort_order) VALUES (?,?,?,?,?,?,?,?)",
          dict.at("code").get<std::string>(), item.at("value").get<std::string>(),
          item.at("label").get<std::string>(),
          item.contains("color") ? std::optional(item["color"].get<std::string>()) : std::nullopt,
          item.contains("description") ? std::optional(item["description"].get<std::string>())
                                       : std::nullopt,
          selectable, selectable ? "ENABLED" : "DISABLED", order);
      order += 10;
    }
  }
  // Runs after all dictionaries and items are inserted, inside the same transaction as seedStore.
  openDescriptiveDictionaries(db, now);
}

void seedRoles(Database& db, std::int64_t now) {
  int n = 1;
  for (const auto& role : seededRoles()) {
    db.run(
        "INSERT INTO roles (document_id, code, name, description, kind, created_at, updated_at) "
        "VALUES (?,?,?,?,?,?,?)",
        seededId("ro", n++), role.code, role.name, role.description, role.kind, now, now);
    // The row id is read right after the insert so each permission row links to the role just
    // written.
    const auto roleId = db.lastInsertId();
    for (const auto& code : role.permissions) {
      db.run("INSERT INTO role_permissions (role_id, code) VALUES (?, ?)", roleId, code);
    }
  }
}

struct AccountSeed {
  const char* email;
  const char* firstname;
  const char* lastname;
  const char* username;
  const char* roleCode;
};

// Each account's roleCode must match a code from seededRoles; the user_roles insert below joins on
// it.
constexpr std::array kAccounts = {
    AccountSeed{"admin@krov.local", "岚", "澈", "admin", "strapi-super-admin"},
    AccountSeed{"dispatcher@krov.local", "周", "调度", "dispatcher", "dispatcher"},
    AccountSeed{"support@krov.local", "林", "客服", "support", "customer-service"},
    AccountSeed{"finance@krov.local", "陈", "财务", "finance", "finance-first-approver"},
    AccountSeed{"finance2@krov.local", "许", "复核", "finance2", "finance-second-approver"},
    AccountSeed{"auditor@krov.local", "吴", "审计", "auditor", "auditor"},
};

// Every account gets the same password, hashed separately for each row.
void seedAccounts(Database& db, const std::string& password, std::int64_t now) {
  int n = 1;
  for (const auto& a : kAccounts) {
    db.run(
        "INSERT INTO admin_users (document_id, email, firstname, lastname, username, "
        "password_hash, created_at, updated_at) VALUES (?,?,?,?,?,?,?,?)",
        seededId("ad", n++), a.email, a.firstname, a.lastname, a.username, hashPassword(password),
        now, now);
    const auto userId = db.lastInsertId();
    // An INSERT … SELECT keyed on the role code. An unknown code matches no role, so the account
    // is created with no role and no error is raised.
    db.run("INSERT INTO user_roles (user_id, role_id) SELECT ?, id FROM roles WHERE code = ?",
           userId, a.roleCode);
  }
}

void seedPeople(Database& db, std::int64_t now) {
  constexpr std::array kOwnerNames = {"夜行的猫", "北城少年", "一只咸鱼", "云端漫步",
                                      "柠檬不酸", "晚风知意", "星河入梦", "橘子汽水",
                                      "鹿鸣",     "青山未老", "半糖主义", "冬日暖阳"};
  constexpr std::array kProviderNames = {"老K打野",  "小鹿射手",  "国服澜",   "稳如老狗",
                                         "夜枭",     "清风中单",  "阿杰辅助", "影刃",
                                         "南巷一枪", "十三妹上单"};
  constexpr std::array kLevels = {"BRONZE", "SILVER", "GOLD", "PLATINUM", "DIAMOND"};
  // Owners get business numbers V10001–V10012 and phones "138" plus 10000000 + i·7919, so i = 1
  // gives 13810007919. Only the twelfth owner (i = 11) is DISABLED. Creation times run from 90
  // days ago for the first owner to 79 days ago for the last.
  for (std::size_t i = 0; i < kOwnerNames.size(); ++i) {
    db.run(
        "INSERT INTO owners (document_id, business_no, nickname, phone, account_status, "
        "created_at) VALUES (?,?,?,?,?,?)",
        seededId("ow", static_cast<int>(i + 1)), "V" + std::to_string(10001 + i), kOwnerNames[i],
        "138" + std::to_string(10000000 + static_cast<int>(i) * 7919),
        i == 11 ? "DISABLED" : "ACTIVE", now - static_cast<std::int64_t>(90 - i) * kDay);
  }
  // Providers get D20001–D20010. Levels cycle through the five values by i % 5, and i = 3 and 7
  // are PAUSED. Creation times run from 120 days ago down to 111 days ago.
  for (std::size_t i = 0; i < kProviderNames.size(); ++i) {
    db.run(
        "INSERT INTO service_providers (document_id, business_no, nickname, phone, level, "
        "work_status, created_at) VALUES (?,?,?,?,?,?,?)",
        seededId("sp", static_cast<int>(i + 1)), "D" + std::to_string(20001 + i), kProviderNames[i],
        "139" + std::to_string(20000000 + static_cast<int>(i) * 6007), kLevels[i % kLevels.size()],
        i % 4 == 3 ? "PAUSED" : "AVAILABLE", now - static_cast<std::int64_t>(120 - i) * kDay);
  }
}

void seedNotificationsAbout(Database& db, std::int64_t now) {
  // A null orderStatus means the note is not tied to an order. A non-null one requires a summary
  // that contains "%s", which is replaced with that order's number.
  struct NotificationSeed {
    const char* email;  // nullptr: announcement
    const char* category;
    const char* eventType;
    const char* title;
    const char* summary;
    const char* orderStatus;  // the notice is about the first order in this status
    const char* priority;
    int minutesAgo;
    bool read;
  };
  constexpr std::array kNotes = {
      NotificationSeed{"dispatcher@krov.local", "ORDER", "ORDER_PENDING_ASSIGNMENT", "新订单待派单",
                       "订单 %s 已支付，等待派单。", "PENDING_ASSIGNMENT", "HIGH", 12, false},
      NotificationSeed{"dispatcher@krov.local", "ORDER", "ORDER_PROGRESS_OVERDUE", "订单进度超时",
                       "订单 %s 超过截止时间仍未完成，请跟进。", "IN_PROGRESS", "HIGH", 45, false},
      NotificationSeed{"dispatcher@krov.local", "MESSAGE", "SUPPORT_MESSAGE", "老板发来新消息",
                       "老板 V10003 在订单会话中留言。", nullptr, "NORMAL", 180, true},
      NotificationSeed{"support@krov.local", "ORDER", "COMPLETION_SUBMITTED", "完工待初验",
                       "订单 %s 已提交完工，请尽快初验。", "PLATFORM_REVIEW", "NORMAL", 30, false},
      NotificationSeed{"support@krov.local", "ORDER", "ACCEPTANCE_DISPUTED", "验收出现异议",
                       "订单 %s 老板对完工有异议，需要仲裁。", "ACCEPTANCE_ARBITRATION", "HIGH", 95,
                       false},
      NotificationSeed{"finance@krov.local", "BALANCE", "WITHDRAWAL_REQUESTED", "新的提现申请",
                       "打手 D20004 申请提现 ¥1,280.00，等待初审。", nullptr, "NORMAL", 60, false},
      NotificationSeed{"finance2@krov.local", "BALANCE", "FINANCIAL_SECOND_REVIEW", "待二审事项",
                       "一笔退款方案等待财务二审。", nullptr, "HIGH", 20, false},
      NotificationSeed{"admin@krov.local", "SYSTEM", "ROLE_CHANGED", "角色权限已调整",
                       "客服专员角色新增了评价管理权限。", nullptr, "LOW", 600, true},
      NotificationSeed{"admin@krov.local", "ORDER", "ORDER_REFUND_PENDING", "退款处理中",
                       "订单 %s 的退款正在处理。", "REFUND_PENDING", "NORMAL", 240, false},
      NotificationSeed{nullptr, "SYSTEM", "ANNOUNCEMENT_PUBLISHED", "系统维护通知",
                       "本周四 02:00-04:00 进行数据库维护，期间结算导出暂停。", nullptr, "HIGH",
                       1440, false},
      NotificationSeed{nullptr, "SYSTEM", "ANNOUNCEMENT_PUBLISHED", "新赛季派单规则",
                       "新赛季起钻石以上段位订单优先派给铂金及以上等级打手。", nullptr, "NORMAL",
                       4320, false},
  };
  // n is incremented before any skip, so each note keeps its own nt id even when earlier notes are
  // dropped; ids can have gaps but never shift.
  int n = 0;
  for (const auto& note : kNotes) {
    ++n;
    std::optional<std::int64_t> recipient;
    if (note.email) recipient = db.scalar("SELECT id FROM admin_users WHERE email = ?", note.email);
    // A personal note whose recipient account does not exist is skipped. This happens whenever the
    // demo accounts were not seeded.
    if (note.email && !recipient) continue;
    std::optional<std::string> orderNo, orderDocumentId;
    std::string summary = note.summary;
    if (note.orderStatus) {
      auto st = db.prepare(
          "SELECT order_no, document_id FROM orders WHERE status = ? ORDER BY id LIMIT 1");
      st.bindAll(note.orderStatus);
      // A note about an order status is skipped when no order currently has that status; the
      // lowest-id match is used otherwise.
      if (!st.next()) continue;
      orderNo = st.text("order_no");
      orderDocumentId = st.text("document_id");
      // Only the first "%s" is replaced.
      summary.replace(summary.find("%s"), 2, *orderNo);
    }
    Json payload = Json::object();
    if (orderNo) payload["orderNo"] = *orderNo;
    // Resource columns and the payload's orderNo are filled only for order notes; other notes
    // store nulls and an empty JSON object.
    db.run(
        "INSERT INTO notifications (document_id, kind, recipient_user_id, category, event_type, "
        "title, summary, resource_type, resource_label, resource_business_no, "
        "resource_document_id, payload, priority, occurred_at) "
        "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
        seededId("nt", n), note.email ? "PERSONAL" : "ANNOUNCEMENT", recipient, note.category,
        note.eventType, note.title, summary,
        orderNo ? std::optional<std::string>("order") : std::nullopt,
        orderNo ? std::optional<std::string>("订单") : std::nullopt, orderNo, orderDocumentId,
        payload.dump(), note.priority, now - note.minutesAgo * kMinute);
    // The read mark is dated five minutes after the note, e.g. 180 minutes ago becomes 175. It is
    // only added for personal notes with a recipient. lastInsertId is taken before any other
    // insert so it refers to this notification.
    if (note.read && recipient) {
      db.run("INSERT INTO notification_reads (notification_id, user_id, read_at) VALUES (?,?,?)",
             db.lastInsertId(), *recipient, now - (note.minutesAgo - 5) * kMinute);
    }
  }
}

}  // namespace

// Built once on first call and shared afterwards. The super-admin holds only the wildcard "*". The
// auditor's list is the explicit read codes plus the 11 configuration.*.read codes from
// configurationCodes.
const std::vector<RoleSeed>& seededRoles() {
  static const std::vector<RoleSeed> kRoles = {
      {"strapi-super-admin",
       "超级管理员",
       "拥有全部权限，可管理管理员账号与角色",
       "SUPER_ADMIN",
       {"*"}},
      {"dispatcher",
       "调度专员",
       "负责报价、派单、改派与履约进度跟进",
       "SYSTEM_RECOMMENDED",
       {"order.read", "order.monitor", "order.export", "assignment.manage",
        "assignment.reassignment.manage", "assignment.change.force", "progress.correct",
        "progress.report-on-behalf", "quote.manage", "quote.price.manage", "catalog.read",
        "service-provider.read", "user.read", "communication-center.read",
        "communication-center.reply", "notification-center.read"}},
      {"customer-service",
       "客服专员",
       "负责验收、售后、评价与客服会话",
       "SYSTEM_RECOMMENDED",
       {"order.read", "order.sensitive.read", "acceptance.manage", "after-sale.read",
        "after-sale.manage", "after-sale.refund-preview", "review.read", "review.moderate",
        "review.window.reset", "user.read", "service-provider.read", "communication-center.read",
        "communication-center.reply", "communication-center.assign", "notification-center.read"}},
      {"finance-first-approver",
       "财务初审",
       "负责结算、提现初审、资金划转与佣金方案",
       "SYSTEM_RECOMMENDED",
       {"order.read", "after-sale.read", "after-sale.refund-decision", "settlement.read",
        "settlement.manage", "settlement.export", "settlement.freeze.manage", "withdrawal.read",
        "withdrawal.approve", "payment.read", "payment.transfer", "payment.credential.manage",
        "commission-rate.read", "commission-rate.manage", "referral.read", "referral.manage",
        "referral.correct", "notification-center.read", "configuration.payment-settlement.read"}},
      {"finance-second-approver",
       "财务复核",
       "负责财务二审与提现、划转复核",
       "SYSTEM_RECOMMENDED",
       {"order.read", "after-sale.read", "financial.dual-approve", "settlement.read",
        "withdrawal.read", "withdrawal.approve", "payment.read", "payment.transfer",
        "payment.credential.manage", "commission-rate.read", "referral.read",
        "notification-center.read"}},
      {"auditor", "只读审计", "只读查看业务数据、配置与操作审计", "SYSTEM_RECOMMENDED",
       concat({"order.read",
               "order.monitor",
               "catalog.read",
               "material-library.read",
               "after-sale.read",
               "review.read",
               "referral.read",
               "settlement.read",
               "commission-rate.read",
               "withdrawal.read",
               "payment.read",
               "user.read",
               "service-provider.read",
               "dictionary.read",
               "audit.read",
               "error-message.read",
               "notification-center.read",
               "api-encryption.read",
               "configuration.readiness.read",
               "communication-center.read"},
              configurationCodes(".read"))},
  };
  return kRoles;
}

void seedDemoActivity(Database& db, std::int64_t nowMs) {
  // The existence of any notification is used as the marker that demo activity was already seeded,
  // so repeated calls add nothing.
  if (db.scalar("SELECT COUNT(*) FROM notifications").value_or(0) > 0) return;
  Transaction tx(db);
  seedNotificationsAbout(db, nowMs);
  communication::seedDemoConversations(db, nowMs);
  tx.commit();
}

// Checks only the roles table, which seedStore always fills, so a store with roles counts as
// seeded even if other tables are empty.
bool storeIsEmpty(Database& db) { return db.scalar("SELECT COUNT(*) FROM roles").value_or(0) == 0; }

// All steps share one transaction and are committed together at the end; the order matters because
// accounts resolve their roles by code.
void seedStore(Database& db, const SeedOptions& options) {
  Transaction tx(db);
  seedDictionaries(db, options.nowMs);
  seedRoles(db, options.nowMs);
  catalog::seedCatalog(db, options.nowMs);
  // Any kind other than "demo" gets only dictionaries, roles and catalog, with no accounts or
  // people.
  if (options.kind == "demo") {
    seedAccounts(db, options.password, options.nowMs);
    seedPeople(db, options.nowMs);
  }
  tx.commit();
}

}  // namespace krov::devapi
