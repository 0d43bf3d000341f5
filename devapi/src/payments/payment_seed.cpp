/*
 * Fills the demo database with a consistent payment history by queuing almost every write on a
 * Timeline and running the queue in time order inside one transaction. The seeders read owners,
 * orders, providers and admins at once and open wallets at once, but defer payment orders, ledger
 * moves, withdrawals and transfers to timed events. Because those writes run sorted by time, the
 * running payment-order counter and each ledger entry's balances follow event time rather than
 * call order. A withdrawal or transfer event hands its new document id to later decision events
 * through a shared string. Plan bindings are written after the timeline has run, and a separate
 * entry point appends balance-neutral benchmark ledger pairs.
 */
#include "payments/payment_seed.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/ids.h"
#include "payments/transfer_store.h"
#include "payments/wallet_store.h"
#include "payments/withdrawal_store.h"
#include "store/versioned.h"

namespace krov::devapi::payments {
namespace {

// Durations in milliseconds, the unit of every timestamp in this file.
constexpr std::int64_t kMinute = 60'000;
constexpr std::int64_t kHour = 60 * kMinute;
constexpr std::int64_t kDay = 24 * kHour;

// Everything is booked in time order, so each entry's balances after are those of its moment.
class Timeline {
 public:
  // The queue position is stored with the time so that events at the same millisecond later run in
  // the order they were queued.
  void at(std::int64_t ms, std::function<void()> work) {
    events_.push_back({ms, events_.size(), std::move(work)});
  }
  // Sorts by time, with ties broken by queue order, then runs each event once. The queued lambdas
  // hold references to the database and the writer, so run must be called while both are still
  // alive, as seedDemoPayments does.
  void run() {
    std::sort(events_.begin(), events_.end(), [](const Event& a, const Event& b) {
      return a.ms != b.ms ? a.ms < b.ms : a.order < b.order;
    });
    for (auto& e : events_) e.work();
  }

 private:
  // One queued write: its time, its queue position and the work to run.
  struct Event {
    std::int64_t ms;
    std::size_t order;
    std::function<void()> work;
  };
  std::vector<Event> events_;
};

struct Admin {
  std::int64_t id = 0;
  std::string name;
};

// Joins first and last name and trims the space when either is missing. An unknown email gives
// Admin{} with id 0, which the withdrawal and transfer seeders treat as a reason to seed nothing.
Admin adminByEmail(Database& db, const char* email) {
  auto st = db.prepare(
      "SELECT id, trim(COALESCE(firstname, '') || ' ' || COALESCE(lastname, '')) AS name "
      "FROM admin_users WHERE email = ?");
  st.bindAll(std::string(email));
  if (!st.next()) return Admin{};
  return Admin{st.integer("id"), st.text("name")};
}

// Left-pads with zeros and never truncates: pad(7, 2) is "07" and pad(123, 2) is "123".
std::string pad(std::int64_t n, std::size_t width) {
  auto s = std::to_string(n);
  if (s.size() < width) s.insert(0, width - s.size(), '0');
  return s;
}

// Payment numbers come from a counter that is bumped inside timeline events, so a payment order
// that runs later in time gets the higher number.
class PaymentWriter {
 public:
  PaymentWriter(Database& db, std::int64_t now) : db_(db), now_(now) {}

  // One payment order row (its number is returned); the ledger moves are booked by the caller.
  std::string paymentOrder(const std::string& status, const std::string& scene,
                           const std::string& subject, std::optional<std::int64_t> orderId,
                           std::int64_t ownerId, const std::string& requested,
                           const std::string& channel, std::int64_t total, std::int64_t amount,
                           std::int64_t balance, std::int64_t external, std::int64_t refunded,
                           std::int64_t initiated, std::optional<std::int64_t> refundedAt) {
    // Only these three statuses count as paid. A paid order gets paid_at two minutes after
    // initiation, and a paid Alipay order also gets a notify count of 1 or 2 and a channel trade
    // number.
    const bool paid =
        status == "SUCCEEDED" || status == "PARTIALLY_REFUNDED" || status == "REFUNDED";
    const bool alipay = channel == "ALIPAY";
    const auto n = ++count_;
    std::optional<std::int64_t> closedAt;
    std::optional<std::string> failureCode, failureMessage;
    // Every order expires 30 minutes after initiation, and a CLOSED one is closed at exactly that
    // moment.
    if (status == "CLOSED") closedAt = initiated + 30 * kMinute;
    if (status == "FAILED") {
      failureCode = "ACQ.BUYER_BALANCE_NOT_ENOUGH";
      failureMessage = "买家支付宝余额不足";
    }
    const auto paymentNo = "PO" + pad(20261100000 + n, 12);
    db_.run(
        "INSERT INTO payment_orders (document_id, payment_no, status, scene, subject, order_id, "
        "payer_owner_id, requested_channel, channel, total_amount_minor, amount_minor, "
        "balance_amount_minor, external_amount_minor, refunded_amount_minor, initiated_at, "
        "expires_at, paid_at, closed_at, last_refunded_at, last_notified_at, notify_count, "
        "channel_trade_no, failure_code, failure_message) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        newDocumentId(), paymentNo, status, scene, subject, orderId, ownerId, requested, channel,
        total, amount, balance, external, refunded, initiated, initiated + 30 * kMinute,
        paid ? std::optional(initiated + 2 * kMinute) : std::nullopt, closedAt, refundedAt,
        alipay && paid ? std::optional(initiated + 2 * kMinute) : std::nullopt,
        alipay && paid ? 1 + n % 2 : 0,
        alipay && paid ? std::optional("2026" + pad(1216220000 + n * 7919, 24)) : std::nullopt,
        failureCode, failureMessage);
    return paymentNo;
  }

 private:
  Database& db_;
  std::int64_t now_;
  std::int64_t count_ = 0;
};

// Queues the owners' money movements: recharges, one abandoned and one refused recharge, attempts
// for orders waiting for payment, and the channel-split payments and refunds of paid orders.
// Wallets are opened in the first loop, before the orders are read, so the later walletOfOwner
// lookups find none for the owners left without a wallet.
void seedOwnerPayments(Database& db, Timeline& timeline, PaymentWriter& writer, std::int64_t now) {
  // Owners with a wallet start with a recharge paid by Alipay.
  std::vector<std::int64_t> owners;
  {
    auto st = db.prepare("SELECT id FROM owners ORDER BY id");
    while (st.next()) owners.push_back(st.integer("id"));
  }
  // The last two owners never opened a wallet.
  const std::size_t withWallet = owners.size() > 2 ? owners.size() - 2 : owners.size();
  // With three or more owners, the last two by id get no wallet. With one or two owners, every
  // owner gets one.
  for (std::size_t i = 0; i < withWallet; ++i) {
    const auto ownerId = owners[i];
    const auto wallet = ownerWalletOpened(db, ownerId, now - 100 * kDay);
    // Owner i recharges 50000 + i × 12300 at 80 − i days ago. For example, the second owner
    // recharges 62300 at 79 days ago, after its wallet opened at 100 days ago.
    const std::int64_t amount = 50000 + static_cast<std::int64_t>(i) * 12300;
    const auto at = now - (80 - static_cast<std::int64_t>(i)) * kDay;
    timeline.at(at, [&db, &writer, wallet, ownerId, amount, at] {
      const auto no =
          writer.paymentOrder("SUCCEEDED", "RECHARGE", "余额充值", std::nullopt, ownerId, "ALIPAY",
                              "ALIPAY", amount, amount, 0, amount, 0, at, std::nullopt);
      // The credit is booked at the row's paid_at, which is two minutes after initiation.
      book(db, LedgerMove{wallet.id, "RECHARGE", "支付宝充值到账", amount, 0, "PAYMENT_ORDER", no},
           at + 2 * kMinute);
    });
  }
  // A recharge the owner abandoned and one the channel refused.
  if (!owners.empty()) {
    const auto first = owners.front();
    // Neither of these two orders is paid, so no ledger move is booked for them.
    timeline.at(now - 6 * kDay, [&writer, first, now] {
      writer.paymentOrder("CLOSED", "RECHARGE", "余额充值", std::nullopt, first, "ALIPAY", "ALIPAY",
                          20000, 20000, 0, 20000, 0, now - 6 * kDay, std::nullopt);
    });
    timeline.at(now - 3 * kDay, [&writer, first, now] {
      writer.paymentOrder("FAILED", "RECHARGE", "余额充值", std::nullopt, first, "ALIPAY", "ALIPAY",
                          100000, 100000, 0, 100000, 0, now - 3 * kDay, std::nullopt);
    });
  }

  struct OrderRow {
    std::int64_t id, ownerId, amount, paid, refunded, created;
    std::string orderNo, title, status;
  };
  std::vector<OrderRow> orders;
  {
    auto st = db.prepare(
        "SELECT id, owner_id, amount_minor, paid_minor, refunded_minor, created_at, order_no, "
        "title, status "
        "FROM orders ORDER BY id");
    while (st.next()) {
      orders.push_back(OrderRow{st.integer("id"), st.integer("owner_id"),
                                st.integer("amount_minor"), st.integer("paid_minor"),
                                st.integer("refunded_minor"), st.integer("created_at"),
                                st.text("order_no"), st.text("title"), st.text("status")});
    }
  }
  int pendingIndex = 0;
  for (const auto& o : orders) {
    const auto wallet = walletOfOwner(db, o.ownerId);
    if (o.status == "PENDING_PAYMENT") {
      // Pending orders take four variants in turn. Variant 1 gets an earlier CLOSED attempt,
      // variant 2 an earlier FAILED one, and variants 0 and 3 get none. Every pending order also
      // gets its open attempt from the last loop.
      const int variant = pendingIndex++ % 4;
      // The open attempt starts at most 20 minutes ago, so it is still inside its 30-minute
      // expiry.
      const auto started = std::max(o.created, now - 20 * kMinute);
      if (variant == 1 || variant == 2) {
        timeline.at(started - 2 * kHour, [&writer, o, variant, started] {
          writer.paymentOrder(variant == 1 ? "CLOSED" : "FAILED", "ORDER_PAYMENT", o.title, o.id,
                              o.ownerId, "ALIPAY", "ALIPAY", o.amount, o.amount, 0, o.amount, 0,
                              started - 2 * kHour, std::nullopt);
        });
      }
      continue;
    }
    // An order with nothing paid that is not waiting for payment gets no payment order.
    if (o.paid <= 0) continue;
    // Channels by order: balance, Alipay, or both (one payment order per channel).
    std::string requested = o.id % 3 == 0 ? "BALANCE" : o.id % 3 == 1 ? "ALIPAY" : "MIXED";
    if (!wallet) requested = "ALIPAY";
    // For example, a MIXED order with 10000 paid puts 4000 on the balance and 6000 on Alipay, and
    // the 2/5 share is floored.
    const std::int64_t balance = requested == "BALANCE" ? o.paid
                                 : requested == "MIXED" ? o.paid * 2 / 5
                                                        : 0;
    const std::int64_t external = o.paid - balance;
    // Refunds split in the same proportion, floored on the balance side. Refunding 5000 of that
    // order returns 2000 to the balance and 3000 to Alipay, and any rounding remainder falls to
    // Alipay.
    const std::int64_t refundBalance = o.paid > 0 ? o.refunded * balance / o.paid : 0;
    const std::int64_t refundExternal = o.refunded - refundBalance;
    const auto paidAt = o.created + 10 * kMinute;
    // A refund lands two days after the order, but no later than an hour before now.
    const auto refundAt = std::min(o.created + 2 * kDay, now - kHour);
    const auto statusOf = [](std::int64_t amount, std::int64_t refunded) {
      return refunded <= 0 ? "SUCCEEDED" : refunded >= amount ? "REFUNDED" : "PARTIALLY_REFUNDED";
    };
    if (balance > 0) {
      // The recharge the day before covers the balance part, rounded up to a multiple of 10000,
      // plus 5000, so the wallet holds enough when it is debited. A 4000 part needs a 15000
      // recharge, and a 10001 part needs 25000.
      const auto topUp = (balance + 9999) / 10000 * 10000 + 5000;
      const auto walletId = wallet->id;
      timeline.at(paidAt - kDay, [&db, &writer, o, walletId, topUp, paidAt] {
        const auto no = writer.paymentOrder("SUCCEEDED", "RECHARGE", "余额充值", std::nullopt,
                                            o.ownerId, "ALIPAY", "ALIPAY", topUp, topUp, 0, topUp,
                                            0, paidAt - kDay, std::nullopt);
        book(db, LedgerMove{walletId, "RECHARGE", "支付宝充值到账", topUp, 0, "PAYMENT_ORDER", no},
             paidAt - kDay + 2 * kMinute);
      });
      // This order is initiated two minutes before paidAt, so its paid_at equals paidAt, the
      // moment of the ledger debit. It is queued before the Alipay event at the same millisecond,
      // so on a mixed order it takes the lower number.
      timeline.at(paidAt, [&db, &writer, o, walletId, balance, external, refundBalance, requested,
                           paidAt, refundAt, statusOf] {
        writer.paymentOrder(statusOf(balance, refundBalance), "ORDER_PAYMENT", o.title, o.id,
                            o.ownerId, requested, "BALANCE", o.paid, balance, balance, external,
                            refundBalance, paidAt - 2 * kMinute,
                            refundBalance > 0 ? std::optional(refundAt) : std::nullopt);
        book(db,
             LedgerMove{walletId, "ORDER_PAYMENT", "订单 " + o.orderNo + " 余额支付", -balance, 0,
                        "ORDER", o.orderNo},
             paidAt);
      });
      // Only the balance share of a refund is booked to the wallet. The Alipay payment order
      // records its refunded amount without any ledger move.
      if (refundBalance > 0) {
        timeline.at(refundAt, [&db, o, walletId, refundBalance, refundAt] {
          book(db,
               LedgerMove{walletId, "ORDER_REFUND", "订单 " + o.orderNo + " 退款退回余额",
                          refundBalance, 0, "ORDER", o.orderNo},
               refundAt);
        });
      }
    }
    if (external > 0) {
      timeline.at(paidAt, [&writer, o, balance, external, refundExternal, requested, paidAt,
                           refundAt, statusOf] {
        // Both rows of a mixed order carry the same total and the same balance/external split.
        // They differ in channel, amount and refunded amount.
        writer.paymentOrder(statusOf(external, refundExternal), "ORDER_PAYMENT", o.title, o.id,
                            o.ownerId, requested, "ALIPAY", o.paid, external, balance, external,
                            refundExternal, paidAt - 2 * kMinute,
                            refundExternal > 0 ? std::optional(refundAt) : std::nullopt);
      });
    }
  }
  // The order waiting for payment now has its open payment order.
  for (const auto& o : orders) {
    if (o.status != "PENDING_PAYMENT") continue;
    const auto started = std::max(o.created, now - 20 * kMinute);
    // This event is queued after the paid orders but runs at started, later than any earlier
    // attempt at started − 2 hours, so the open order gets the higher number.
    timeline.at(started, [&writer, o, started] {
      writer.paymentOrder("PENDING", "ORDER_PAYMENT", o.title, o.id, o.ownerId, "ALIPAY", "ALIPAY",
                          o.amount, o.amount, 0, o.amount, 0, started, std::nullopt);
    });
  }
}

// Gives the first 50 providers by id three settlement credits, at 60, 40 and 20 days ago, each
// shifted by i hours. Each credit goes to frozen. The first two cycles move to available seven
// days later, and the third stays frozen.
void seedProviderEarnings(Database& db, Timeline& timeline, std::int64_t now) {
  std::vector<std::pair<std::int64_t, std::string>> providers;
  {
    auto st = db.prepare("SELECT id, business_no FROM service_providers ORDER BY id LIMIT 50");
    while (st.next()) providers.emplace_back(st.integer("id"), st.text("business_no"));
  }
  for (std::size_t i = 0; i < providers.size(); ++i) {
    const auto& [id, no] = providers[i];
    const auto wallet = providerWalletOpened(db, id, now - 120 * kDay);
    const auto n = static_cast<std::int64_t>(i);
    // For example, provider i = 1 earns 457300, 281100 and 40700.
    const std::int64_t cycles[] = {400000 + n * 57300, 250000 + n * 31100, 36000 + n * 4700};
    for (int c = 0; c < 3; ++c) {
      const auto credited = now - (60 - c * 20) * kDay + n * kHour;
      // A business_no of "D20004" gives the settlement numbers "SS20004-01" to "SS20004-03".
      const auto settlementNo = "SS" + no.substr(1) + "-" + pad(c + 1, 2);
      const auto amount = cycles[c];
      const auto walletId = wallet.id;
      timeline.at(credited, [&db, walletId, amount, settlementNo, credited] {
        book(db,
             LedgerMove{walletId, "COMMISSION_CREDIT", "订单劳务结算入账（售后期冻结）", 0, amount,
                        "SERVICE_PROVIDER_SETTLEMENT", settlementNo},
             credited);
      });
      // The latest earnings are still inside the after-sales window.
      if (c == 2) continue;
      timeline.at(credited + 7 * kDay, [&db, walletId, amount, settlementNo, credited] {
        book(db,
             LedgerMove{walletId, "COMMISSION_RELEASE", "售后期结束，劳务收入转入可用余额", amount,
                        -amount, "SERVICE_PROVIDER_SETTLEMENT", settlementNo},
             credited + 7 * kDay);
      });
    }
  }
}

// Builds the command context for an admin acting at time at, used for withdrawal decisions and
// transfers.
CommandScope scopeOf(Database& db, AfterCommit& after, const Admin& admin, std::int64_t at) {
  return CommandScope{db, after, admin.id, admin.name, "", at};
}

// Replays withdrawals through the real request and decision commands so that each row reaches its
// planned status. The first decisions come from finance, and the second decisions come from
// finance2.
void seedWithdrawals(Database& db, Timeline& timeline, std::int64_t now) {
  const auto finance = adminByEmail(db, "finance@krov.local");
  const auto finance2 = adminByEmail(db, "finance2@krov.local");
  // Without both finance admins no withdrawal is seeded, because the plans rely on two different
  // admins for the first and second decisions.
  if (finance.id == 0 || finance2.id == 0) return;
  struct Plan {
    const char* businessNo;
    std::int64_t amount;
    const char* mode;     // AUTO | MANUAL
    const char* outcome;  // FIRST, SECOND, APPROVED, PAID, FAILED, REJECT_FIRST, REJECT_SECOND
    int hoursAgo;
  };
  static constexpr Plan kPlans[] = {
      {"D20004", 128000, "MANUAL", "FIRST", 1},
      {"D20002", 35000, "MANUAL", "FIRST", 5},
      {"V10002", 20000, "MANUAL", "FIRST", 9},
      {"D20003", 620000, "MANUAL", "SECOND", 20},
      {"D20005", 15000, "AUTO", "APPROVED", 3},
      {"V10003", 8000, "AUTO", "PAID", 50},
      {"D20006", 260000, "MANUAL", "PAID", 72},
      {"D20007", 700000, "MANUAL", "PAID_DUAL", 96},
      {"D20008", 50000, "MANUAL", "REJECT_FIRST", 120},
      {"D20009", 550000, "MANUAL", "REJECT_SECOND", 140},
      {"V10004", 30000, "MANUAL", "FAILED", 160},
      {"D20010", 9000, "AUTO", "FAILED", 180},
      {"D20002", 88000, "MANUAL", "APPROVED", 30},
  };
  for (const auto& plan : kPlans) {
    const auto requested = now - plan.hoursAgo * kHour;
    // These strings are filled by the request event and read by later events. Every decision and
    // payout runs after requested, so the strings are already set when they are read.
    const auto id = std::make_shared<std::string>();
    const auto no = std::make_shared<std::string>();
    timeline.at(requested, [&db, plan, requested, id, no] {
      // After the request, the fee is overwritten to 1%: an amount of 128000 gives a fee of 1280
      // and a net of 126720.
      auto w = requestWithdrawal(db, plan.businessNo, plan.amount, requested);
      *id = w["documentId"];
      *no = w["withdrawalNo"];
      // The fee in force when these were asked for.
      db.run(
          "UPDATE withdrawals SET fee_rate_bps_snapshot = 100, fee_amount_minor = amount_minor / "
          "100, "
          "net_amount_minor = amount_minor - amount_minor / 100 WHERE document_id = ?",
          *id);
      // An AUTO plan skips review entirely: it goes straight to PAYOUT_PENDING with no stage and
      // is marked reviewed at its request time.
      if (std::string(plan.mode) == "AUTO") {
        db.run(
            "UPDATE withdrawals SET approval_mode = 'AUTO', status = 'PAYOUT_PENDING', "
            "approval_stage = NULL, reviewed_at = requested_at WHERE document_id = ?",
            *id);
      }
    });
    const std::string outcome = plan.outcome;
    // Each decision sends the row's version as read when the event runs, so it matches whatever
    // version earlier decisions left behind.
    const auto decide = [&db, id](const Admin& admin, const char* action, Json body,
                                  std::int64_t at) {
      AfterCommit after;
      body["expectedVersion"] =
          *db.scalar("SELECT version FROM withdrawals WHERE document_id = ?", *id);
      decideWithdrawal(scopeOf(db, after, admin, at), *id, action, body);
    };
    const auto firstAt = requested + 2 * kHour;
    const auto secondAt = requested + 5 * kHour;
    const auto payoutAt = requested + 8 * kHour;
    // Every MANUAL plan other than FIRST gets a first decision from finance two hours in.
    // REJECT_FIRST is rejected and ends there, and the others are approved.
    if (std::string(plan.mode) == "MANUAL" && outcome != "FIRST") {
      if (outcome == "REJECT_FIRST") {
        timeline.at(firstAt, [decide, finance, firstAt] {
          decide(finance, "REJECT",
                 Json{{"reason", "收款支付宝实名与打手实名不一致，请更正后重新申请"}}, firstAt);
        });
        continue;
      }
      timeline.at(firstAt, [decide, finance, firstAt] {
        decide(finance, "APPROVE", Json{{"reviewNote", "已核对近 30 天结算流水"}}, firstAt);
      });
    }
    // FIRST is left awaiting its first decision, and SECOND stops after the first approval.
    if (outcome == "SECOND" || outcome == "FIRST") continue;
    // Second decisions come five hours in from finance2, so the second actor is never the admin
    // who acted first.
    if (outcome == "REJECT_SECOND") {
      timeline.at(secondAt, [decide, finance2, secondAt] {
        decide(finance2, "REJECT", Json{{"reason", "该打手存在未结售后纠纷，暂缓大额提现"}},
               secondAt);
      });
      continue;
    }
    if (outcome == "PAID_DUAL") {
      timeline.at(secondAt, [decide, finance2, secondAt] {
        decide(finance2, "SECOND_APPROVE", Json{{"reviewNote", "复核通过"}}, secondAt);
      });
    }
    // The payout settles eight hours in. APPROVED plans get no payout, and the AUTO plans reach
    // payout without any decision.
    if (outcome == "PAID" || outcome == "PAID_DUAL") {
      timeline.at(payoutAt, [&db, no, payoutAt] {
        settlePayout(db, *no, "PAID", std::nullopt, std::nullopt, payoutAt);
      });
    }
    if (outcome == "FAILED") {
      timeline.at(payoutAt, [&db, no, payoutAt] {
        settlePayout(db, *no, "FAILED", "PAYEE_USER_INFO_ERROR", "支付宝账号与实名信息不符",
                     payoutAt);
      });
    }
  }
}

// Creates five transfers as finance, each at its planned time. The two plans with a decision get
// it from finance2 three hours later. A business number that is not found yields an empty document
// id.
void seedTransfers(Database& db, Timeline& timeline, std::int64_t now) {
  const auto finance = adminByEmail(db, "finance@krov.local");
  const auto finance2 = adminByEmail(db, "finance2@krov.local");
  if (finance.id == 0 || finance2.id == 0) return;
  const auto provider = [&db](const char* no) {
    auto st = db.prepare("SELECT document_id FROM service_providers WHERE business_no = ?");
    st.bindAll(std::string(no));
    return st.next() ? st.text("document_id") : std::string();
  };
  struct Plan {
    const char* source;
    const char* destination;  // nullptr: the platform
    std::int64_t amount;
    const char* reason;
    const char* decision;  // nullptr, "SECOND_APPROVE", "REJECT"
    const char* decisionReason;
    int hoursAgo;
  };
  static constexpr Plan kPlans[] = {
      {"D20001", "D20002", 30000, "代结协作订单分成，转给协作打手", nullptr, nullptr, 150},
      {"D20005", nullptr, 12000, "违规扣款：超时未上线被老板投诉，按规则扣罚", nullptr, nullptr,
       100},
      {"D20008", "D20007", 520000, "团队长统一结算后转付队员劳务", "SECOND_APPROVE",
       "已核对团队结算单与队员确认记录", 60},
      {"D20009", nullptr, 600000, "大额违规扣款：代练期间使用外挂", "REJECT",
       "扣款依据不足，请补充工单后重新发起", 40},
      {"D20010", "D20006", 680000, "转让未完成订单后的劳务补偿", nullptr, nullptr, 18},
  };
  for (const auto& plan : kPlans) {
    const auto at = now - plan.hoursAgo * kHour;
    const auto id = std::make_shared<std::string>();
    // A missing destination makes a transfer to the platform with no destination provider.
    TransferInput in{provider(plan.source), plan.destination ? "SERVICE_PROVIDER" : "PLATFORM",
                     plan.destination ? std::optional(provider(plan.destination)) : std::nullopt,
                     plan.amount, plan.reason};
    timeline.at(at, [&db, in, at, finance, id] {
      AfterCommit after;
      *id = createTransfer(scopeOf(db, after, finance, at), in)["documentId"];
    });
    if (!plan.decision) continue;
    timeline.at(at + 3 * kHour, [&db, plan, at, finance2, id] {
      AfterCommit after;
      decideTransfer(scopeOf(db, after, finance2, at + 3 * kHour), *id, plan.decision,
                     plan.decisionReason, 1);
    });
  }
}

// Binds plans by provider id within D20001 to D20010: id % 3 of 0 gets GOLD_PRO, 2 gets NEWCOMER,
// and 1 gets none. D20004 is then moved to SUMMER_2026. The BETWEEN range is compared as text.
void seedBindings(Database& db) {
  // Explicit plans as the seeded participations name them; one provider is still bound to the
  // summer plan that has since been switched off, and falls back to the default.
  db.exec(R"sql(
UPDATE service_providers SET commission_rate_plan_id = CASE id % 3
  WHEN 0 THEN (SELECT id FROM commission_rate_plans WHERE plan_code = 'GOLD_PRO')
  WHEN 2 THEN (SELECT id FROM commission_rate_plans WHERE plan_code = 'NEWCOMER')
  ELSE NULL END
WHERE business_no BETWEEN 'D20001' AND 'D20010';
UPDATE service_providers SET commission_rate_plan_id =
  (SELECT id FROM commission_rate_plans WHERE plan_code = 'SUMMER_2026')
WHERE business_no = 'D20004';
)sql");
}

}  // namespace

// Seeds only when no payment order exists yet and at least one owner does. Once a seed has written
// its payment orders, later calls do nothing.
void seedDemoPayments(Database& db, std::int64_t nowMs) {
  if (db.scalar("SELECT COUNT(*) FROM payment_orders").value_or(0) > 0) return;
  if (db.scalar("SELECT COUNT(*) FROM owners").value_or(0) == 0) return;
  Transaction tx(db);
  Timeline timeline;
  PaymentWriter writer(db, nowMs);
  // The seeders open wallets and read admins immediately but book nothing yet. Released provider
  // earnings, the latest about 33 days ago, precede every withdrawal, the oldest of which is 180
  // hours ago.
  seedOwnerPayments(db, timeline, writer, nowMs);
  seedProviderEarnings(db, timeline, nowMs);
  seedWithdrawals(db, timeline, nowMs);
  seedTransfers(db, timeline, nowMs);
  // Every queued write happens here, in time order. The plan bindings do not depend on time, so
  // they run afterwards.
  timeline.run();
  seedBindings(db);
  tx.commit();
}

// Tops the ledger up to the requested number of "LB" entries. Each pair of entries credits and
// then debits the same amount on one wallet, so the wallet balances stay as they were.
void seedBenchLedgerFromEnvironment(Database& db, std::int64_t nowMs) {
  const char* text = std::getenv("KROV_DEVAPI_BENCH_LEDGER");
  if (!text || !*text) return;
  char* end = nullptr;
  const std::int64_t wanted = std::strtoll(text, &end, 10);
  // strtoll must consume the whole string, so "12x" stops at the x and is refused. A value too
  // large for int64 clamps to its maximum and then fails the range check.
  if (*end != '\0' || wanted <= 0 || wanted > 5'000'000) {
    throw std::invalid_argument("KROV_DEVAPI_BENCH_LEDGER must be a count from 1 to 5000000");
  }
  const auto existing =
      db.scalar("SELECT COUNT(*) FROM wallet_ledger_entries WHERE entry_no LIKE 'LB%'").value_or(0);
  // Entries already present count toward the target, so raising the count only adds the
  // difference.
  if (existing >= wanted) return;
  std::vector<WalletAccount> wallets;
  {
    auto st =
        db.prepare("SELECT id, available_minor, frozen_minor FROM wallet_accounts ORDER BY id");
    while (st.next()) {
      wallets.push_back(WalletAccount{st.integer("id"), "", "", "", st.integer("available_minor"),
                                      st.integer("frozen_minor")});
    }
  }
  if (wallets.empty()) return;
  Transaction tx(db);
  // One cached statement, bound anew for each entry.
  const std::string insert =
      "INSERT INTO wallet_ledger_entries (entry_no, account_id, entry_type, description, "
      "available_delta_minor, frozen_delta_minor, available_after_minor, frozen_after_minor, "
      "business_type, business_no, occurred_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
  for (std::int64_t n = existing; n < wanted; ++n) {
    // Each pair uses one wallet. n = 0 credits 100 to the first wallet and n = 1 debits the same
    // 100. n = 2 and 3 then move 101 on the next wallet.
    const auto& w = wallets[static_cast<std::size_t>(n / 2) % wallets.size()];
    const bool in = n % 2 == 0;
    const std::int64_t amount = 100 + (n / 2) % 9000;
    // The after-balances come from the snapshot read above: a credit shows available + amount, its
    // matching debit returns to available, and frozen never moves. Entries are one second apart
    // starting 90 days ago, so 5,000,000 entries span about 58 days and still end before now.
    db.run(insert, "LB" + pad(n + 1, 10), w.id, in ? "RECHARGE" : "ORDER_PAYMENT",
           in ? "压测充值" : "压测订单支付", in ? amount : -amount, std::int64_t{0},
           w.availableMinor + (in ? amount : 0), w.frozenMinor, in ? "PAYMENT_ORDER" : "ORDER",
           "KB" + pad(n / 2 + 1, 10), nowMs - 90 * kDay + n * 1'000);
  }
  tx.commit();
}

}  // namespace krov::devapi::payments
