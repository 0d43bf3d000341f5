/*
 * Turns the embedded catalogue JSON into Domain records on the first call to domains() and keeps
 * them in a function-local static for the rest of the process. Lookups by domain code or by field
 * key walk those vectors in order and return pointers into them, or nullptr when nothing matches.
 * permissionCode builds the per-domain permission names that the handlers check.
 */
#include "configuration/catalogue.h"

#include <algorithm>
#include <cctype>

namespace krov::devapi {
extern const std::string_view kConfigurationCatalogueJson;
}

namespace krov::devapi::configuration {
namespace {

std::vector<Domain> parse() {
  const auto root = Json::parse(kConfigurationCatalogueJson);
  std::vector<Domain> out;
  for (const auto& d : root.at("domains")) {
    Domain domain;
    domain.code = d.at("code").get<std::string>();
    domain.name = d.at("name").get<std::string>();
    domain.schemaVersion = d.at("schemaVersion").get<std::int64_t>();
    std::string titles;
    for (const auto& section : d.at("sections")) {
      titles += (titles.empty() ? "" : "、") + section.at("title").get<std::string>();
      for (const auto& key : section.at("keys")) {
        // Fields follow the order in which the sections list their keys, not the order of the
        // "fields" object. A listed key that is missing from "fields" makes at() throw.
        const auto& f = d.at("fields").at(key.get<std::string>());
        domain.fields.push_back(Field{key.get<std::string>(), f.at("label").get<std::string>(),
                                      f.at("rule"), f.at("effect").get<std::string>(),
                                      f.at("seed")});
      }
    }
    domain.description = domain.name + "配置：" + titles + "。";
    out.push_back(std::move(domain));
  }
  return out;
}

}  // namespace

const Field* Domain::field(std::string_view key) const {
  const auto it =
      std::find_if(fields.begin(), fields.end(), [&](const Field& f) { return f.key == key; });
  return it == fields.end() ? nullptr : &*it;
}

Json Domain::seedSettings() const {
  Json settings = Json::object();
  for (const auto& f : fields) settings[f.key] = f.seed;
  return settings;
}

const std::vector<Domain>& domains() {
  // A failure while parsing throws out of this first call.
  static const std::vector<Domain> all = parse();
  return all;
}

const Domain* findDomain(std::string_view code) {
  for (const auto& d : domains()) {
    if (d.code == code) return &d;
  }
  return nullptr;
}

std::string permissionCode(std::string_view code, std::string_view access) {
  std::string out = "configuration.";
  for (const char c : code) {
    // Underscores become hyphens and every other byte is lowercased. The cast to unsigned char
    // keeps tolower defined for bytes above 127.
    out += c == '_' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out + "." + std::string(access);
}

}  // namespace krov::devapi::configuration
