/*
 * Fills the database with demonstration and benchmark orders. seedDemoOrders runs only while
 * order_facts is empty, and works inside one transaction. It first makes sure owners, providers
 * and the catalog exist. It then has one DemoWriter write four variants of every status in
 * kOrderStatuses, each with its facts row, dated status timeline, dispatch history, participants,
 * progress, files, notes and form values. After that it adds provider ratings and the quote,
 * review, completion and case seeds. seedBulkOrders writes lighter rows carrying only the
 * relations a list page reads, and seedBenchOrdersFromEnvironment tops that bulk set up to a count
 * given in an environment variable.
 */
#include "orders/order_seed.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "catalog/catalog_seed.h"
#include "core/ids.h"
#include "core/iso_time.h"
#include "core/json.h"
#include "orders/after_sale_store.h"
#include "orders/completion_store.h"
#include "orders/order_rules.h"
#include "orders/order_store.h"
#include "orders/quote_store.h"
#include "orders/review_store.h"
#include "orders/seed_media.h"

namespace krov::devapi::orders {
namespace {

constexpr std::int64_t kHour = 3600LL * 1000;
constexpr std::int64_t kDay = 24 * kHour;

// Statuses an order passes through on its way to each status (creation first).
std::vector<std::string> pathTo(const std::string& status, bool custom) {
  // Custom orders start with a quote and the owner's confirmation before payment. Standard ones
  // start at payment.
  std::vector<std::string> path;
  if (custom) {
    path = {"PENDING_QUOTE", "PENDING_OWNER_CONFIRMATION", "PENDING_PAYMENT"};
  } else {
    path = {"PENDING_PAYMENT"};
  }
  const std::vector<std::string> main = {
      "PENDING_ASSIGNMENT", "PENDING_SERVICE_PROVIDER_ACCEPTANCE",
      "WAITING_START",      "IN_PROGRESS",
      "PLATFORM_REVIEW",    "PENDING_OWNER_ACCEPTANCE",
      "COMPLETED"};
  // Appends the main steps up to and including `last`. Every status that reaches this lambda is
  // one of the main steps, so the loop always stops on it.
  auto upTo = [&](const std::string& last) {
    for (const auto& s : main) {
      path.push_back(s);
      if (s == last) break;
    }
  };
  // The three pre-payment statuses return their whole path here, without the prefix built above.
  if (status == "PENDING_QUOTE") return {"PENDING_QUOTE"};
  if (status == "PENDING_OWNER_CONFIRMATION") return {"PENDING_QUOTE", status};
  if (status == "PENDING_PAYMENT")
    return custom ? std::vector<std::string>{"PENDING_QUOTE", "PENDING_OWNER_CONFIRMATION", status}
                  : std::vector<std::string>{status};
  if (status == "ACCEPTANCE_ARBITRATION") {
    upTo("PENDING_OWNER_ACCEPTANCE");
    path.push_back(status);
  } else if (status == "AFTER_SALE_PROCESSING" || status == "REFUND_PENDING" ||
             status == "PARTIALLY_REFUNDED" || status == "REFUNDED") {
    // Example: a standard REFUNDED order walks PENDING_PAYMENT, the seven main steps to COMPLETED,
    // then AFTER_SALE_PROCESSING, REFUND_PENDING and REFUNDED, eleven steps in all.
    upTo("COMPLETED");
    path.push_back("AFTER_SALE_PROCESSING");
    if (status != "AFTER_SALE_PROCESSING") path.push_back("REFUND_PENDING");
    if (status == "PARTIALLY_REFUNDED" || status == "REFUNDED") path.push_back(status);
  } else if (status == "CLOSED") {
    // A closed order goes to CLOSED straight after PENDING_PAYMENT and never enters the main
    // steps.
    path.push_back("CLOSED");
  } else {
    upTo(status);
  }
  return path;
}

// A provider counts as attached from WAITING_START on. An invited provider who has not yet
// accepted does not count, and CLOSED orders, which close before dispatch in pathTo, have none.
bool hasProvider(const std::string& status) {
  return status != "PENDING_QUOTE" && status != "PENDING_OWNER_CONFIRMATION" &&
         status != "PENDING_PAYMENT" && status != "PENDING_ASSIGNMENT" &&
         status != "PENDING_SERVICE_PROVIDER_ACCEPTANCE" && status != "CLOSED";
}

// The variant spreads orders of one status over different progress values. IN_PROGRESS variants 0
// to 3 give 0, 35, 60 and 85. Any other served status, all of them past review, gives 100.
int progressFor(const std::string& status, int variant) {
  if (status == "WAITING_START") return variant % 2 == 0 ? 0 : 30;
  if (status == "IN_PROGRESS")
    return std::array{0, 35, 60, 85}[static_cast<std::size_t>(variant % 4)];
  if (hasProvider(status)) return 100;
  return 0;
}

struct Ids {
  std::vector<std::int64_t> owners, providers, games, serviceTypes, packages;
};

// Ids come back in ascending order, so the modulo picks in DemoWriter map a given index to the
// same row as long as the table is unchanged.
std::vector<std::int64_t> idsOf(Database& db, const std::string& table) {
  std::vector<std::int64_t> ids;
  auto st = db.prepare("SELECT id FROM " + table + " ORDER BY id");
  while (st.next()) ids.push_back(st.integer("id"));
  return ids;
}

// Adds the people the orders refer to when nobody else has; games, service types and packages
// come from the one catalog seed.
Ids ensureReferences(Database& db, std::int64_t nowMs) {
  Ids ids;
  // Each table is filled only when empty, so owners or providers created elsewhere are used as
  // they are.
  if (db.scalar("SELECT COUNT(*) FROM owners").value_or(0) == 0) {
    const std::array names = {"夜雨听风", "小鱼干",   "柠檬不酸", "风起青萍",
                              "星河长明", "白茶清欢", "半夏微凉", "南风知我意"};
    for (std::size_t i = 0; i < names.size(); ++i) {
      db.run(
          "INSERT INTO owners (document_id, business_no, nickname, phone, created_at) "
          "VALUES (?, ?, ?, ?, ?)",
          newDocumentId(), "V" + std::to_string(10001 + i), names[i],
          "1380013" + std::to_string(1000 + i), nowMs - 90 * kDay);
    }
  }
  if (db.scalar("SELECT COUNT(*) FROM service_providers").value_or(0) == 0) {
    const std::array names = {"阿杰", "北辰", "清风", "墨白", "子衿",
                              "长安", "若水", "听澜", "归鸿", "青柠"};
    // Levels repeat every five providers, and the tenth provider (i == 9) starts paused.
    const std::array levels = {"GOLD", "PLATINUM", "DIAMOND", "SILVER", "GOLD"};
    for (std::size_t i = 0; i < names.size(); ++i) {
      db.run(
          "INSERT INTO service_providers (document_id, business_no, nickname, phone, level, "
          "work_status, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
          newDocumentId(), "D" + std::to_string(20001 + i), names[i],
          "1390013" + std::to_string(2000 + i), levels[i % levels.size()],
          i == 9 ? "PAUSED" : "AVAILABLE", nowMs - 120 * kDay);
    }
  }
  // The catalog seeds run every time. The id lists are read only afterwards, so games, service
  // types and packages include what those seeds added.
  catalog::seedCatalog(db, nowMs);
  catalog::seedProviderBindings(db);
  ids.owners = idsOf(db, "owners");
  ids.providers = idsOf(db, "service_providers");
  ids.games = idsOf(db, "games");
  ids.serviceTypes = idsOf(db, "service_types");
  ids.packages = idsOf(db, "packages");
  return ids;
}

// Left-pads with zeros up to `width` and never truncates: pad(42, 4) gives "0042", and pad(123456,
// 4) stays "123456".
std::string pad(std::int64_t n, int width) {
  auto s = std::to_string(n);
  return std::string(static_cast<std::size_t>(std::max(0, width - static_cast<int>(s.size()))),
                     '0') +
         s;
}

// Writes one demo order and all its related rows per call. It keeps a running file number and a
// cache of drawn pictures across calls. File numbers therefore start again at BF00000001 in every
// new instance.
class DemoWriter {
 public:
  DemoWriter(Database& db, std::int64_t nowMs, Ids ids)
      : db_(db), now_(nowMs), ids_(std::move(ids)) {}

  // Returns the new business_files row id. Videos all reuse one clip; pictures are one of twelve
  // generated PNGs chosen by the variant.
  std::int64_t file(std::int64_t orderId, const std::string& purpose, bool video, int variant) {
    std::string bytes;
    std::string mime;
    int width = 0;
    int height = 0;
    if (video) {
      bytes = std::string(progressClipWebm());
      mime = "video/webm";
      width = kProgressClipWidth;
      height = kProgressClipHeight;
    } else {
      // Twelve distinct pictures are enough; each is drawn once per seed.
      const int key = variant % 12;
      // Example: key 5 gives a 520 × 340 picture. The size depends only on the key, so cached
      // bytes always match the width and height stored with them.
      width = 480 + 40 * (key % 4);
      height = 300 + 20 * (key % 3);
      auto& cached = pictures_[key];
      if (cached.empty()) cached = makePng(width, height, key);
      bytes = cached;
      mime = "image/png";
    }
    // Numbers count up per writer: BF00000001, BF00000002, and so on.
    const auto fileNo = "BF" + pad(++fileSeq_, 8);
    db_.run(
        "INSERT INTO business_files (document_id, file_no, order_id, media_type, mime_type, "
        "size_bytes, width, height, purpose, content, created_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        newDocumentId(), fileNo, orderId, video ? "VIDEO" : "IMAGE", mime,
        static_cast<std::int64_t>(bytes.size()), width, height, purpose, bytes, now_);
    return db_.lastInsertId();
  }

  // With INSERT OR IGNORE, a link that conflicts with an existing row is skipped instead of
  // raising an error.
  void link(std::int64_t fileId, const char* kind, std::int64_t ownerId, int order) {
    db_.run(
        "INSERT OR IGNORE INTO order_file_links (file_id, owner_kind, owner_id, sort_order) "
        "VALUES (?, ?, ?, ?)",
        fileId, kind, ownerId, order);
  }

  void order(int index, const std::string& status, int variant) {
    // An order is custom when index % 5 == 1, and always for the two quote statuses, whose paths
    // start with a quote.
    const bool custom =
        index % 5 == 1 || status == "PENDING_QUOTE" || status == "PENDING_OWNER_CONFIRMATION";
    // Only variant 1 of the three working statuses gets two providers. `changed` needs variant 2,
    // so no order is both.
    const bool multi =
        (status == "IN_PROGRESS" || status == "PLATFORM_REVIEW" || status == "COMPLETED") &&
        variant == 1;
    // Orders are spread back in time by index: index 0 starts three days ago, and index 40 starts
    // 272 hours ago.
    const auto created = now_ - (3 * kDay + static_cast<std::int64_t>(index) * 5 * kHour);
    // When the order entered each status on its way here; every other record of the order
    // (dispatch, progress, completion, acceptance) is dated by these steps.
    const auto path = pathTo(status, custom);
    std::map<std::string, std::int64_t> reached;
    // Each step is reached 9 hours after the one before, but never later than one hour before now.
    // The timeline therefore never runs into the future.
    for (std::size_t i = 0; i < path.size(); ++i) {
      reached.emplace(path[i],
                      std::min(created + static_cast<std::int64_t>(i) * 9 * kHour, now_ - kHour));
    }
    // reached.at throws std::out_of_range for a step not on this order's path. Each call below
    // sits behind a status check that guarantees the step was passed.
    const auto enteredAt = [&](const char* step) { return reached.at(step); };
    const auto owner = ids_.owners[static_cast<std::size_t>(index) % ids_.owners.size()];
    const auto game = ids_.games[static_cast<std::size_t>(index) % ids_.games.size()];
    const auto serviceType =
        ids_.serviceTypes[static_cast<std::size_t>(index) % ids_.serviceTypes.size()];
    const std::optional<std::int64_t> package =
        index % 3 == 0
            ? std::optional(ids_.packages[static_cast<std::size_t>(index) % ids_.packages.size()])
            : std::nullopt;
    const auto providerCount = ids_.providers.size();
    // With ten providers, index 4 takes the providers at positions 4, 7 and 9 in id order as lead,
    // partner and previous.
    const auto lead = ids_.providers[static_cast<std::size_t>(index) % providerCount];
    const auto partner = ids_.providers[static_cast<std::size_t>(index + 3) % providerCount];
    const auto previous = ids_.providers[static_cast<std::size_t>(index + 5) % providerCount];
    const bool withProvider = hasProvider(status);
    const bool changed = withProvider && variant == 2;
    // The owner designated a provider on most orders; on a changed order it is the one who
    // was replaced, so the designated and the serving provider differ.
    const std::optional<std::int64_t> designatedProvider = changed ? std::optional(previous)
                                                           : index % 3 != 2 ? std::optional(lead)
                                                                            : std::nullopt;
    // Otherwise, orders with index % 3 == 2 have no designated provider at all.
    const int progress = progressFor(status, variant);
    // Amounts rise from 8800 in steps of 3700 fen, wrapped by 60000. For example, index 20 gives
    // 8800 + 74000 % 60000 = 22800.
    const std::int64_t amount = 8800 + (index * 3700) % 60000;
    const bool paid = status != "PENDING_QUOTE" && status != "PENDING_OWNER_CONFIRMATION" &&
                      status != "PENDING_PAYMENT";
    std::int64_t refunded = 0;
    // A partial refund returns a quarter of the amount, rounded down by integer division; a full
    // refund returns all of it.
    if (status == "PARTIALLY_REFUNDED") refunded = amount / 4;
    if (status == "REFUNDED") refunded = amount;

    // Deadlines chosen so the anomaly queue shows each kind of risk.
    std::int64_t serviceDeadline = created + 7 * kDay;
    std::int64_t lastProgress = now_ - 2 * kHour;
    if (status == "IN_PROGRESS" || status == "WAITING_START") {
      // Per variant of a waiting or working order: 0 is five hours overdue, and 1 falls inside the
      // 24-hour warning window. Variant 2 has a report 30 hours old against the 12-hour
      // no-progress limit, and 3 is healthy.
      switch (variant) {
        case 0:
          serviceDeadline = now_ - 5 * kHour;
          break;  // overdue
        case 1:
          serviceDeadline = now_ + 10 * kHour;
          break;  // deadline close
        case 2:
          lastProgress = now_ - 30 * kHour;
          serviceDeadline = now_ + 4 * kDay;
          break;
        default:
          serviceDeadline = now_ + 5 * kDay;
          break;  // healthy
      }
    } else if (reached.count("PLATFORM_REVIEW") != 0) {
      lastProgress = enteredAt("PLATFORM_REVIEW") - kHour;  // the last report came before
    }

    // The last four digits, 1000 + index, keep the numbers of the 64 demo orders distinct.
    const auto orderNo = "KR" + std::to_string(20261200 + 1 + index % 14) + pad(1000 + index, 4);
    const std::array titles = {"王者荣耀 钻石Ⅲ 冲 星耀Ⅴ", "和平精英 双排上分 5 局",
                               "英雄联盟 黄金晋级赛代打", "巅峰赛 1800 分冲 2000 分",
                               "周末娱乐陪玩 3 小时",     "新赛季定级赛指导"};
    // deadline_at is set only on even indexes, eight days after creation, and version runs 1 to 3
    // by index. updated_at is the later of two times: entering the current status, and a time
    // stepping back 7 minutes per index.
    db_.run(
        "INSERT INTO orders (document_id, order_no, title, order_type, fulfillment_mode, status, "
        "owner_id, package_id, game_id, service_provider_id, amount_minor, paid_minor, "
        "refunded_minor, progress_percent, deadline_at, version, created_at, updated_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        newDocumentId(), orderNo, titles[static_cast<std::size_t>(index) % titles.size()],
        custom ? "CUSTOM" : "STANDARD", multi ? "MULTI" : "SINGLE", status, owner, package, game,
        withProvider ? std::optional(lead) : std::nullopt, amount, paid ? amount : 0, refunded,
        progress, index % 2 == 0 ? std::optional(created + 8 * kDay) : std::nullopt,
        static_cast<std::int64_t>(1 + index % 3), created,
        std::max(reached.at(status), now_ - static_cast<std::int64_t>(index) * 7 * 60 * 1000));
    const auto orderId = db_.lastInsertId();

    // These immediately invoked lambdas build the optional JSON texts of the review, acceptance
    // and after-sale columns by splicing ISO times into fixed strings.
    const auto review = [&]() -> std::optional<std::string> {
      if (status == "PLATFORM_REVIEW") {
        return R"({"status":"PENDING_REVIEW","submittedAt":")" + iso(enteredAt("PLATFORM_REVIEW")) +
               R"("})";
      }
      // Progress 100 with a provider means the path passed both PLATFORM_REVIEW and
      // PENDING_OWNER_ACCEPTANCE, so both enteredAt calls find their step.
      if (progress == 100 && withProvider) {
        return R"({"status":"APPROVED","submittedAt":")" + iso(enteredAt("PLATFORM_REVIEW")) +
               R"(","acceptedAt":")" + iso(enteredAt("PENDING_OWNER_ACCEPTANCE")) + R"("})";
      }
      return std::nullopt;
    }();
    const auto acceptance = [&]() -> std::optional<std::string> {
      if (status == "PENDING_OWNER_ACCEPTANCE" || status == "ACCEPTANCE_ARBITRATION") {
        return R"({"deadlineAt":")" + iso(now_ + 2 * kDay) + R"("})";
      }
      // For completed and after-sale orders, variant parity alternates owner and automatic
      // confirmation. The acceptance deadline falls three days after owner acceptance began.
      if (status == "COMPLETED" || status == "AFTER_SALE_PROCESSING" ||
          status == "REFUND_PENDING" || status == "PARTIALLY_REFUNDED" || status == "REFUNDED") {
        return std::string(R"({"source":")") +
               (variant % 2 == 0 ? "OWNER_CONFIRMED" : "AUTO_CONFIRMED") + R"(","acceptedAt":")" +
               iso(enteredAt("COMPLETED")) + R"(","deadlineAt":")" +
               iso(enteredAt("PENDING_OWNER_ACCEPTANCE") + 3 * kDay) + R"("})";
      }
      return std::nullopt;
    }();
    const auto afterSale = [&]() -> std::optional<std::string> {
      if (status != "AFTER_SALE_PROCESSING" && status != "REFUND_PENDING" &&
          status != "PARTIALLY_REFUNDED" && status != "REFUNDED") {
        return std::nullopt;
      }
      // The status reads INVESTIGATING while processing, AWAITING_EXTERNAL_REFUND while the refund
      // is pending, and RESOLVED once partly or fully refunded. Every status except
      // AFTER_SALE_PROCESSING gets a resolution type, and only REFUNDED gets FULL_REFUND.
      Json summary = {{"status", status == "AFTER_SALE_PROCESSING" ? "INVESTIGATING"
                                 : status == "REFUND_PENDING"      ? "AWAITING_EXTERNAL_REFUND"
                                                                   : "RESOLVED"},
                      {"caseNo", "AS" + pad(5000 + index, 6)},
                      {"issueType", "DELIVERY_MISMATCH"},
                      {"assignedOperatorName", "客服小周"}};
      if (status != "AFTER_SALE_PROCESSING") {
        summary["resolutionType"] = status == "REFUNDED" ? "FULL_REFUND" : "PARTIAL_REFUND";
      }
      return summary.dump();
    }();
    // The cost rate is fixed at 2000 bps, 20 %, and last_progress_at is only given for served
    // orders. A requirement description is written on even indexes only.
    db_.run(
        "INSERT INTO order_facts (order_id, designated_provider_id, service_type_id, "
        "service_deadline_at, provider_changed, last_progress_at, cost_rate_bps, "
        "owner_expected_at, target_result, requirement_description, platform_review, "
        "owner_acceptance, after_sale_summary) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        orderId, designatedProvider, serviceType, serviceDeadline, changed,
        withProvider ? std::optional(lastProgress) : std::nullopt, static_cast<std::int64_t>(2000),
        created + 6 * kDay, std::string("目标段位：星耀Ⅴ，胜率不低于 60%"),
        index % 2 == 0 ? std::optional<std::string>(
                             "晚上 8 点后上线，请勿使用语音。\n不要改动铭文与出装设置。")
                       : std::nullopt,
        review, acceptance, afterSale);

    // Status timeline, creation first.
    std::string from;
    int sequence = 0;
    for (const auto& to : path) {
      // Rows alternate. The 1st, 3rd and so on are system steps whose reason is "order_status_"
      // plus the lowercase target status. The 2nd, 4th and so on carry an operator reason and
      // actor name. The first row has no from status.
      const bool system = sequence % 2 == 0;
      db_.run(
          "INSERT INTO order_status_changes (order_id, sequence, from_status, to_status, "
          "occurred_at, reason, actor_name) VALUES (?, ?, ?, ?, ?, ?, ?)",
          orderId, static_cast<std::int64_t>(++sequence),
          from.empty() ? std::nullopt : std::optional(from), to, reached.at(to),
          system ? std::optional<std::string>("order_status_" + lower(to))
                 : std::optional<std::string>("客服确认后推进订单状态"),
          system ? std::nullopt : std::optional<std::string>("调度员小林"));
      from = to;
    }

    // Orders with neither a provider nor an invitation get only their form values.
    if (!withProvider && status != "PENDING_SERVICE_PROVIDER_ACCEPTANCE") {
      serviceValues(orderId, index);
      return;
    }
    // The pending invitation goes to the lead provider. It was created three hours ago and expires
    // in 21 hours.
    if (status == "PENDING_SERVICE_PROVIDER_ACCEPTANCE") {
      db_.run(
          "INSERT INTO order_invitations (document_id, order_id, provider_id, invitation_type, "
          "status, created_at, expires_at) VALUES (?, ?, ?, 'ASSIGN', 'PENDING', ?, ?)",
          newDocumentId(), orderId, lead, now_ - 3 * kHour, now_ + 21 * kHour);
      serviceValues(orderId, index);
      return;
    }

    // Dispatch history, participants and progress.
    int seq = 0;
    // Dispatched when the invitation went out; collaboration, reassignment and reports follow
    // once the work started.
    const auto assignedAt = enteredAt("PENDING_SERVICE_PROVIDER_ACCEPTANCE");
    // WAITING_START orders have no IN_PROGRESS step, so work is counted from their WAITING_START
    // entry.
    const auto startedAt =
        reached.count("IN_PROGRESS") != 0 ? enteredAt("IN_PROGRESS") : enteredAt("WAITING_START");
    const auto reassignedAt = startedAt + 3 * kHour;
    // The first report is capped at 20 percent. The same figure is the progress recorded at the
    // reassignment and at the partner's addition.
    const int firstReport = std::min(progress, 20);
    // A changed order was first dispatched to `previous`, then reassigned to `lead` three hours
    // after work started. The replaced provider keeps rate 0 and the lead carries the full 10000
    // bps.
    if (changed) {
      db_.run(
          "INSERT INTO order_assignments (order_id, sequence, action, progress_at_action, "
          "applied_at, from_provider_id, to_provider_id, reason) VALUES (?, ?, 'ASSIGN', 0, ?, "
          "NULL, ?, NULL)",
          orderId, static_cast<std::int64_t>(++seq), assignedAt, previous);
      db_.run(
          "INSERT INTO order_assignments (order_id, sequence, action, progress_at_action, "
          "applied_at, from_provider_id, to_provider_id, reason, new_deadline_at) "
          "VALUES (?, ?, 'REASSIGN', ?, ?, ?, ?, ?, ?)",
          orderId, static_cast<std::int64_t>(++seq), static_cast<std::int64_t>(firstReport),
          reassignedAt, previous, lead, std::string("原打手临时有事，老板同意更换"),
          serviceDeadline);
      participant(orderId, previous, false, "REPLACED", "INITIAL", assignedAt, reassignedAt, 0);
      participant(orderId, lead, true, "ACTIVE", "REPLACEMENT", reassignedAt, std::nullopt, 10000);
    } else {
      db_.run(
          "INSERT INTO order_assignments (order_id, sequence, action, progress_at_action, "
          "applied_at, from_provider_id, to_provider_id, reason) VALUES (?, ?, 'ASSIGN', 0, ?, "
          "NULL, ?, NULL)",
          orderId, static_cast<std::int64_t>(++seq), assignedAt, lead);
      participant(orderId, lead, true, "ACTIVE", "INITIAL", assignedAt, std::nullopt,
                  multi ? 6000 : 10000);
    }
    // Lead 6000 plus partner 4000 add up to the full 10000 bps of a multi order.
    if (multi) {
      db_.run(
          "INSERT INTO order_assignments (order_id, sequence, action, progress_at_action, "
          "applied_at, from_provider_id, to_provider_id, reason) "
          "VALUES (?, ?, 'ADD_SERVICE_PROVIDER', ?, ?, NULL, ?, '老板要求双人协作加快进度')",
          orderId, static_cast<std::int64_t>(++seq), static_cast<std::int64_t>(firstReport),
          startedAt + 3 * kHour, partner);
      participant(orderId, partner, false, "ACTIVE", "COLLABORATOR", startedAt + 3 * kHour,
                  std::nullopt, 4000);
    }

    // Writes two reports: 0 to firstReport two hours after work started, then firstReport to
    // progress at lastProgress. Example: IN_PROGRESS variant 2 has progress 60, so it reports 0→20
    // and then 20→60, thirty hours ago.
    if (progress > 0) {
      db_.run(
          "INSERT INTO order_progress_records (order_id, previous_percent, percent, actor_name, "
          "record_type, description, submitted_at) VALUES (?, 0, ?, ?, 'REPORT', ?, ?)",
          orderId, static_cast<std::int64_t>(firstReport), std::string("阿杰"),
          std::string("已完成定级赛，胜 4 负 1。"), startedAt + 2 * kHour);
      db_.run(
          "INSERT INTO order_progress_records (order_id, previous_percent, percent, actor_name, "
          "record_type, description, submitted_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
          orderId, static_cast<std::int64_t>(firstReport), static_cast<std::int64_t>(progress),
          variant == 3 ? std::optional<std::string>() : std::optional<std::string>("北辰"),
          variant == 3 ? "SYSTEM" : "REPORT",
          std::string("今日连胜 6 场，段位提升至星耀Ⅴ，截图与录屏见附件。"), lastProgress);
      const auto recordId = db_.lastInsertId();
      const auto shot = file(orderId, "PROGRESS_EVIDENCE", false, index);
      link(shot, "PROGRESS_IMAGE", recordId, 0);
      // The same screenshot is also listed as an attachment: the detail counts it once.
      link(shot, "PROGRESS_ATTACHMENT", recordId, 0);
      // Even indexes also attach a video as the second attachment, at sort order 1.
      if (index % 2 == 0)
        link(file(orderId, "PROGRESS_EVIDENCE", true, index), "PROGRESS_ATTACHMENT", recordId, 1);
    }

    // The submission is dated at review entry and stays PENDING_REVIEW only while the order is in
    // PLATFORM_REVIEW. Its picture uses index + 1, so it is a different image from the progress
    // screenshot.
    if (progress == 100) {
      const bool pending = status == "PLATFORM_REVIEW";
      db_.run(
          "INSERT INTO order_completion_submissions (document_id, order_id, submission_no, "
          "status, description, submitted_at) VALUES (?, ?, ?, ?, ?, ?)",
          newDocumentId(), orderId, "CS" + pad(3000 + index, 6),
          pending ? "PENDING_REVIEW" : "APPROVED",
          std::string("已达到目标段位，附结算截图与对局录屏。"), enteredAt("PLATFORM_REVIEW"));
      const auto submissionId = db_.lastInsertId();
      link(file(orderId, "COMPLETION_EVIDENCE", false, index + 1), "COMPLETION", submissionId, 0);
      link(file(orderId, "COMPLETION_EVIDENCE", true, index), "COMPLETION", submissionId, 1);
    }

    // A note goes on every third order and on every order under after-sale investigation, dated
    // one day after creation.
    if (index % 3 == 0 || status == "AFTER_SALE_PROCESSING") {
      db_.run(
          "INSERT INTO order_notes (document_id, order_id, note_type, actor_name, content, "
          "created_at) VALUES (?, ?, 'CUSTOMER_SERVICE', '客服小周', ?, ?)",
          newDocumentId(), orderId,
          std::string("老板来电确认：周末两天均可上线，如遇排队请在群内告知。"), created + kDay);
      link(file(orderId, "NOTE_ATTACHMENT", false, index + 2), "NOTE", db_.lastInsertId(), 0);
    }
    serviceValues(orderId, index);
  }

 private:
  static std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  }
  static std::string iso(std::int64_t ms) { return isoFromMs(ms); }

  // The plan and onboarding rate (8500, 8000 or 7500 bps) rotate by provider id modulo 3, so a
  // provider has the same plan on every order. After-sales counting is enabled only for the lead.
  void participant(std::int64_t orderId, std::int64_t provider, bool lead, const char* status,
                   const char* type, std::int64_t joined, std::optional<std::int64_t> left,
                   std::int64_t rateBps) {
    const std::array plans = {"金牌打手方案", "标准入驻方案", "新人扶持方案"};
    const std::array rates = {8500, 8000, 7500};
    const auto plan = static_cast<std::size_t>(provider) % plans.size();
    db_.run(
        "INSERT INTO order_participants (document_id, order_id, provider_id, is_lead, status, "
        "participation_type, joined_at, left_at, collaboration_rate_bps, onboarding_rate_bps, "
        "plan_name, after_sale_count_enabled) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        newDocumentId(), orderId, provider, lead, status, type, joined, left, rateBps,
        static_cast<std::int64_t>(rates[plan]), std::string(plans[plan]), lead);
  }

  void serviceValues(std::int64_t orderId, int index) {
    struct Value {
      const char* label;
      const char* key;
      const char* type;
      bool sensitive;
      std::string value;
    };
    // Three of the five values are sensitive. The IMAGE field stores no text; its picture is
    // written as a business file instead.
    const std::vector<Value> values = {
        {"游戏区服", "gameServer", "TEXT", false, index % 2 == 0 ? "QQ 区 · 安卓" : "微信区 · iOS"},
        {"游戏账号", "gameAccount", "TEXT", true, "krov_player_" + pad(8800 + index, 5)},
        {"账号密码", "gamePassword", "PASSWORD", true, "Kr" + pad(735100 + index * 7, 6) + "!"},
        {"联系电话", "contactPhone", "PHONE", true, "1380013" + pad(4000 + index, 4)},
        {"当前段位截图", "rankScreenshot", "IMAGE", false, ""}};
    // sort_order follows the list order, 0 to 4.
    int order = 0;
    for (const auto& v : values) {
      db_.run(
          "INSERT INTO order_service_values (document_id, order_id, label, field_key, field_type, "
          "sensitive, value, sort_order) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
          newDocumentId(), orderId, v.label, v.key, v.type, v.sensitive,
          std::string(v.type) == "IMAGE" ? std::nullopt : std::optional(v.value),
          static_cast<std::int64_t>(order++));
      if (std::string(v.type) == "IMAGE") {
        link(file(orderId, "ORDER_FORM", false, index + 3), "SERVICE_VALUE", db_.lastInsertId(), 0);
      }
    }
  }

  Database& db_;
  std::int64_t now_;
  Ids ids_;
  // The running counter behind the BF file numbers, shared by all orders this writer writes.
  std::int64_t fileSeq_ = 0;
  // Lazily filled cache of PNG bytes keyed by variant % 12, so each picture is drawn at most once
  // per writer.
  std::map<int, std::string> pictures_;
};

// Review averages of most providers; every fourth has no reviews yet, so screens meet a
// provider without a rating (one of them is designated on a pending-dispatch order).
void seedRatings(Database& db) {
  const auto providers = idsOf(db, "service_providers");
  for (std::size_t i = 0; i < providers.size(); ++i) {
    if (i % 4 == 3) continue;
    char rating[8];
    // Positions i = 0, 1, 2 and 4 get 4.60, 4.68, 4.76 and 4.92, and the values repeat every five.
    // Two decimals fit easily in the 8-byte buffer.
    std::snprintf(rating, sizeof rating, "%.2f", 4.6 + 0.08 * static_cast<double>(i % 5));
    db.run(
        "INSERT OR IGNORE INTO order_provider_ratings (provider_id, average_rating) VALUES (?, ?)",
        providers[i], std::string(rating));
  }
}

}  // namespace

void seedDemoOrders(Database& db, std::int64_t nowMs) {
  // Any order_facts row, whether from an earlier demo seed or a bulk seed, skips the whole demo.
  if (db.scalar("SELECT COUNT(*) FROM order_facts").value_or(0) > 0) return;
  // Every insert below, including the other seeds, is committed together at tx.commit().
  Transaction tx(db);
  DemoWriter writer(db, nowMs, ensureReferences(db, nowMs));
  int index = 0;
  // 16 statuses × 4 variants give 64 orders with indexes 0 to 63. Status k takes indexes 4k to 4k
  // + 3, so each status shows all four variants.
  for (const auto* status : kOrderStatuses) {
    for (int variant = 0; variant < 4; ++variant) writer.order(index++, status, variant);
  }
  seedRatings(db);
  seedDemoQuotes(db, nowMs);
  seedDemoReviews(db, nowMs);
  seedDemoCompletions(db, nowMs);
  seedDemoCases(db, nowMs);
  tx.commit();
}

void seedBulkOrders(Database& db, std::int64_t nowMs, std::int64_t count) {
  Transaction tx(db);
  const auto ids = ensureReferences(db, nowMs);
  // n starts one above the highest existing order id, and every order, facts and submission number
  // is derived from it.
  const auto start = db.scalar("SELECT COALESCE(MAX(id), 0) FROM orders").value_or(0);
  for (std::int64_t i = 0; i < count; ++i) {
    const auto n = start + i + 1;
    // The status cycles through kOrderStatuses by n. For example, n = 35 takes position 3,
    // PENDING_ASSIGNMENT.
    const std::string status = kOrderStatuses[static_cast<std::size_t>(n) % kOrderStatuses.size()];
    const bool withProvider = hasProvider(status);
    // Creation times advance 50 seconds per row and wrap inside the last 60 days.
    const auto created = nowMs - 60 * kDay + (i * 50000) % (60 * kDay);
    const auto provider = ids.providers[static_cast<std::size_t>(n) % ids.providers.size()];
    // Both amount and paid are 5000 + (n × 97) % 90000. Progress is n % 101, which spans 0 to 100,
    // and is set only when a provider is attached.
    db.run(
        "INSERT INTO orders (document_id, order_no, title, order_type, status, owner_id, "
        "game_id, service_provider_id, amount_minor, paid_minor, progress_percent, created_at, "
        "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        newDocumentId(), "KB" + pad(n, 10), std::string("批量订单 ") + std::to_string(n),
        n % 5 == 0 ? "CUSTOM" : "STANDARD", status,
        ids.owners[static_cast<std::size_t>(n) % ids.owners.size()],
        ids.games[static_cast<std::size_t>(n) % ids.games.size()],
        withProvider ? std::optional(provider) : std::nullopt, 5000 + (n * 97) % 90000,
        5000 + (n * 97) % 90000, withProvider ? static_cast<std::int64_t>(n % 101) : 0, created,
        created);
    const auto orderId = db.lastInsertId();
    db.run(
        "INSERT INTO order_facts (order_id, service_type_id, service_deadline_at, "
        "last_progress_at) VALUES (?, ?, ?, ?)",
        orderId, ids.serviceTypes[static_cast<std::size_t>(n) % ids.serviceTypes.size()],
        created + 7 * kDay, withProvider ? std::optional(created + kDay) : std::nullopt);
    db.run(
        "INSERT INTO order_status_changes (order_id, sequence, from_status, to_status, "
        "occurred_at) VALUES (?, 1, NULL, ?, ?)",
        orderId, status, created);
    // The relations a page reads per row: the dispatch and the lead of served orders, an open
    // invitation of orders waiting for a provider, a submission of orders under review.
    if (withProvider) {
      db.run(
          "INSERT INTO order_assignments (order_id, sequence, action, progress_at_action, "
          "applied_at, to_provider_id) VALUES (?, 1, 'ASSIGN', 0, ?, ?)",
          orderId, created + kHour, provider);
      db.run(
          "INSERT INTO order_participants (document_id, order_id, provider_id, is_lead, status, "
          "participation_type, joined_at, collaboration_rate_bps, onboarding_rate_bps, "
          "plan_name) VALUES (?, ?, ?, 1, 'ACTIVE', 'INITIAL', ?, 10000, 8000, '标准入驻方案')",
          newDocumentId(), orderId, provider, created + kHour);
    }
    // Orders still waiting for a provider, including PENDING_ASSIGNMENT ones, get one open
    // invitation expiring a day after creation.
    if (status == "PENDING_ASSIGNMENT" || status == "PENDING_SERVICE_PROVIDER_ACCEPTANCE") {
      db.run(
          "INSERT INTO order_invitations (document_id, order_id, provider_id, invitation_type, "
          "status, created_at, expires_at) VALUES (?, ?, ?, 'ASSIGN', 'PENDING', ?, ?)",
          newDocumentId(), orderId, provider, created, created + kDay);
    }
    if (status == "PLATFORM_REVIEW" || status == "PENDING_OWNER_ACCEPTANCE") {
      db.run(
          "INSERT INTO order_completion_submissions (document_id, order_id, submission_no, "
          "status, submitted_at) VALUES (?, ?, ?, ?, ?)",
          newDocumentId(), orderId, "CB" + pad(n, 10),
          status == "PLATFORM_REVIEW" ? "PENDING_REVIEW" : "APPROVED", created + 2 * kDay);
    }
  }
  tx.commit();
}

void seedBenchOrdersFromEnvironment(Database& db, std::int64_t nowMs) {
  // An unset or empty variable means no bench seeding.
  const char* text = std::getenv("KROV_DEVAPI_BENCH_ORDERS");
  if (!text || !*text) return;
  char* end = nullptr;
  const long long wanted = std::strtoll(text, &end, 10);
  // The whole text must be a decimal count from 1 to 5000000; "100k", "0" or a larger number
  // throws.
  if (*end != '\0' || wanted <= 0 || wanted > 5'000'000) {
    throw std::invalid_argument("KROV_DEVAPI_BENCH_ORDERS must be a count from 1 to 5000000");
  }
  const auto existing =
      db.scalar("SELECT COUNT(*) FROM orders WHERE order_no LIKE 'KB%'").value_or(0);
  // Only the shortfall of KB orders is written, so restarting with the same count adds nothing,
  // and a lower count removes nothing.
  if (existing < wanted) seedBulkOrders(db, nowMs, wanted - existing);
}

}  // namespace krov::devapi::orders
