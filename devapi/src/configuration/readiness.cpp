/*
 * Builds the dependency readiness report from stored configuration settings plus the two things
 * this server checks itself: a database query and whether the data folder is writable. Each
 * dependency gets a status, and sometimes a configured flag, through the small item helpers. Rows
 * in configuration_readiness_probes then overwrite the status of their key. The report is ready
 * overall only when no dependency is NOT_READY, so the OPTIONAL, CONFIG_ONLY, DISABLED and
 * ENVIRONMENT_MANAGED statuses never block. The same key and status tables vet the test-control
 * probe input.
 */
#include "configuration/readiness.h"

#include <unistd.h>

#include <algorithm>
#include <array>

#include "configuration/store.h"
#include "core/iso_time.h"

namespace krov::devapi::configuration {
namespace {

constexpr std::array<const char*, 13> kKeys = {
    "database",          "redis",          "objectStorage", "clamav", "cors",
    "firewall",          "officialDomain", "https",         "dns",    "sms",
    "tencentModeration", "tencentCaptcha", "tencentPush"};

constexpr std::array<const char*, 6> kStatuses = {
    "READY", "NOT_READY", "OPTIONAL", "ENVIRONMENT_MANAGED", "CONFIG_ONLY", "DISABLED"};

Json item(const char* status) { return Json{{"status", status}}; }
Json item(const char* status, bool configured) {
  return Json{{"status", status}, {"configured", configured}};
}

// A setting the operator switches on or off: declared when on, never a live connection here.
Json switchedOn(bool on) { return item(on ? "CONFIG_ONLY" : "DISABLED", on); }

// A readiness flag: ready when set, else it blocks.
Json declared(bool on) { return item(on ? "READY" : "NOT_READY", on); }

}  // namespace

bool isDependencyKey(const std::string& key) {
  return std::find(kKeys.begin(), kKeys.end(), key) != kKeys.end();
}

bool isDependencyStatus(const std::string& status) {
  return std::find(kStatuses.begin(), kStatuses.end(), status) != kStatuses.end();
}

Json readinessReport(Database& db, const std::string& dataDir, std::int64_t nowMs) {
  const auto all = allSettings(db);
  // at() throws if the stored settings lack either domain.
  const auto& infra = all.at("INFRASTRUCTURE");
  const auto& risk = all.at("CONTENT_RISK");
  const auto flag = [](const Json& settings, const char* key) {
    // Only a JSON true counts as on. A missing key, null, or the string "true" all read as off.
    return settings.contains(key) && settings.at(key) == true;
  };

  Json deps = Json::object();
  // An empty result falls back to 0, which gives NOT_READY.
  deps["database"] = item(db.scalar("SELECT 1").value_or(0) == 1 ? "READY" : "NOT_READY");
  // This server runs no cache: never reported ready.
  deps["redis"] = item("OPTIONAL", false);
  // Checked with access() against the server process's own rights. A folder that does not exist
  // also fails the check.
  const bool storageWritable = ::access(dataDir.c_str(), W_OK) == 0;
  deps["objectStorage"] =
      storageWritable
          ? item("READY", true)
          : item(flag(infra, "objectStorageRequired") ? "NOT_READY" : "OPTIONAL", false);
  // No virus scanner runs here: a required one blocks.
  deps["clamav"] = item(flag(infra, "clamavRequired") ? "NOT_READY" : "OPTIONAL", false);
  deps["cors"] = item("ENVIRONMENT_MANAGED", flag(infra, "corsEnvironmentManaged"));
  deps["firewall"] = item("ENVIRONMENT_MANAGED", flag(infra, "firewallEnvironmentManaged"));
  const auto domain = infra.value("officialDomain", Json());
  // A non-string or empty officialDomain counts as undeclared.
  deps["officialDomain"] = declared(domain.is_string() && !domain.get<std::string>().empty());
  deps["https"] = declared(flag(infra, "httpsEnabled"));
  deps["dns"] = declared(flag(infra, "dnsConfigured"));
  deps["sms"] = switchedOn(flag(infra, "smsServiceEnabled"));
  deps["tencentModeration"] = switchedOn(flag(risk, "tencentTextModerationEnabled") ||
                                         flag(risk, "tencentImageModerationEnabled"));
  deps["tencentCaptcha"] = switchedOn(flag(all.at("SECURITY_ACCOUNT"), "tencentCaptchaEnabled"));
  deps["tencentPush"] = switchedOn(flag(all.at("FILE_NOTIFICATION"), "tencentPushEnabled"));

  // Probes set by the test control replace what was measured.
  auto probes = db.prepare("SELECT dependency_key, status FROM configuration_readiness_probes");
  while (probes.next()) {
    // Only the status is replaced and the measured configured flag stays. For example, a probe can
    // show objectStorage as READY with configured false.
    deps[probes.text("dependency_key")]["status"] = probes.text("status");
  }

  bool overall = true;
  for (const auto& [key, dep] : deps.items()) {
    // For example, a probe that sets redis to NOT_READY is enough to make overallReady false.
    if (dep.at("status") == "NOT_READY") overall = false;
  }
  return Json{{"checkedAt", isoFromMs(nowMs)}, {"overallReady", overall}, {"dependencies", deps}};
}

}  // namespace krov::devapi::configuration
