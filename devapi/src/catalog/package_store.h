/*
 * Declares the package catalog calls. Reads take a Reader and return either a page or one JSON
 * package. readPackageInput turns a request body into a PackageInput. Each write takes a
 * CommandScope and returns the resulting JSON, except deletePackage. Order fields form a second
 * group addressed by package id or by field id, and listPackageFields reads from a Database rather
 * than a Reader.
 */
#pragma once
// Service packages: priced products bound to any number of games, attribute nodes and service
// types (none: sold everywhere), with the order fields an owner fills in.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "catalog/catalog_store.h"
#include "core/json.h"
#include "http/envelope.h"
#include "store/versioned.h"

namespace krov::devapi::catalog {

struct PackageFilter {
  std::optional<std::string> keyword;  // in name or code
  std::optional<std::string> status;
  std::optional<std::string> serviceTypeId;
};

// One page of packages: items holds the page's JSON and total is carried beside it as a separate
// count.
struct PackagePage {
  Json items;
  std::int64_t total = 0;
};

PackagePage listPackages(const Reader& reader, const PackageFilter& filter,
                         const PageRequest& page);
std::optional<Json> findPackage(const Reader& reader, const std::string& documentId);

// Parsed request body shared by createPackage and updatePackage; expectedConfigVersion is
// optional, so a caller may leave it out.
struct PackageInput {
  std::string packageCode, name, serviceContent, deliveryStandard;
  std::optional<std::string> summary, coverFileId, restrictionNote, ownerPreparation;
  std::int64_t priceMinor = 0, estimatedDurationMinutes = 0, costDeductionRateBps = 0,
               sortOrder = 0;
  bool allowDesignatedServiceProvider = true;
  std::vector<std::string> gameIds, attributeIds, serviceTypeIds;
  std::optional<std::int64_t> expectedConfigVersion;
};
PackageInput readPackageInput(const Json& body);

Json createPackage(const Reader& reader, CommandScope scope, const PackageInput& input);
Json updatePackage(const Reader& reader, CommandScope scope, const std::string& documentId,
                   const PackageInput& input);
// Copies an existing package under a new code and name, given apart from any PackageInput.
Json copyPackage(const Reader& reader, CommandScope scope, const std::string& documentId,
                 const std::string& newCode, const std::string& newName);
Json changePackageStatus(const Reader& reader, CommandScope scope, const std::string& documentId,
                         const std::string& to, const std::string& reason);
void deletePackage(const Reader& reader, CommandScope scope, const std::string& documentId,
                   const std::string& reason);

// Order fields.
Json listPackageFields(Database& db, const std::string& packageId);
Json createPackageField(CommandScope scope, const std::string& packageId, const Json& body);
Json updatePackageField(CommandScope scope, const std::string& fieldId, const Json& body);
Json changePackageFieldStatus(CommandScope scope, const std::string& fieldId, const std::string& to,
                              const std::string& reason);
Json reorderPackageFields(CommandScope scope, const std::string& packageId, const Json& items);

}  // namespace krov::devapi::catalog
