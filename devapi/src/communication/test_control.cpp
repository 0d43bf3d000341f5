/*
 * Loopback-only test controls that play the owner's or a provider's side of a conversation and
 * rewrite the module settings. They bypass the console's visibility and module mode checks but
 * still go through the store's postPartyMessage, openSupportConversation and the settings readers.
 */
#include "communication/test_control.h"

#include "app.h"
#include "communication/conversation_store.h"
#include "configuration/store.h"
#include "core/iso_time.h"
#include "http/body_fields.h"
#include "scenario/handlers.h"

namespace krov::devapi::communication {

// {party: OWNER | SERVICE_PROVIDER, text, attachment?: IMAGE | VIDEO | PDF, withholdEvent?}
// withholdEvent stores the message without telling anyone: a gap the console must fill.
Result partyMessage(Context& ctx) {
  requireLoopback(ctx);
  BodyFields f(ctx.body, {"party", "text", "attachment", "withholdEvent"});
  const auto party = f.requiredString("party", 32);
  if (party != "OWNER" && party != "SERVICE_PROVIDER") {
    throw badRequest("VALIDATION_ERROR", "party 只能是 OWNER 或 SERVICE_PROVIDER");
  }
  // findConversation is used, not visibleConversation: no admin is involved, so visibility and the
  // module switch do not apply.
  auto row = findConversation(ctx.db, ctx.onlyParam());
  if (!row) throw notFound("CONVERSATION_NOT_FOUND", "会话不存在");
  const auto attachment = f.optionalString("attachment", 16);
  if (attachment && *attachment != "IMAGE" && *attachment != "VIDEO" && *attachment != "PDF") {
    throw badRequest("VALIDATION_ERROR", "attachment 只能是 IMAGE、VIDEO 或 PDF");
  }
  const auto text = f.optionalString("text", 2000).value_or("");
  // Blank text is allowed only when an attachment is given. The text itself is passed on
  // untrimmed.
  if (trim(text).empty() && !attachment) {
    throw badRequest("VALIDATION_ERROR", "消息内容和附件不能同时为空");
  }
  return Result::of(postPartyMessage(ctx, *row, party, text, attachment,
                                     !f.optionalBool("withholdEvent", false)));
}

// {businessNo, subject, text}: an owner or provider asks the platform.
Result supportConversation(Context& ctx) {
  requireLoopback(ctx);
  BodyFields f(ctx.body, {"businessNo", "subject", "text"});
  const auto row = openSupportConversation(ctx, f.requiredString("businessNo", 32),
                                           f.optionalString("subject", 100).value_or("客服咨询"),
                                           f.requiredString("text", 2000));
  return Result::of(Json{{"id", row.documentId}});
}

// Any of mode, directConversationAccessMode, messageMaxLength, messageAttachmentMaxCount,
// messageVideoMaxCount, allowedAttachmentTypes; written as a new version of the domain.
Result changeSettings(Context& ctx) {
  requireLoopback(ctx);
  constexpr const char* kDomain = "COMMUNICATION_SUPPORT";
  BodyFields f(ctx.body,
               {"mode", "directConversationAccessMode", "messageMaxLength",
                "messageAttachmentMaxCount", "messageVideoMaxCount", "allowedAttachmentTypes"});
  auto& db = ctx.db;
  Json settings;
  {
    auto st = db.prepare("SELECT settings FROM configuration_domains WHERE code = ?");
    st.bindAll(kDomain);
    if (!st.next()) throw notFound("CONFIGURATION_DOMAIN_NOT_FOUND", "配置域不存在");
    settings = Json::parse(st.text("settings"));
  }
  // Each body key overwrites the stored value as sent, without type checks here. BodyFields
  // restricts which keys may appear. Keys not sent keep their stored values.
  for (const auto& [key, value] : ctx.body.items()) settings[key] = value;
  db.run(
      "UPDATE configuration_domains SET settings = ?, version = version + 1, updated_at = ?, "
      "updated_by_name = 'test-control' WHERE code = ?",
      settings.dump(), ctx.app.clock().nowMs(), kDomain);
  configuration::recordHistory(db, kDomain);
  // An empty Actor is passed, so the answer shows the stored settings rather than any admin's
  // rights.
  return Result::of(capabilitiesJson(readSettings(db), Actor{}));
}

}  // namespace krov::devapi::communication
