/*
 * Checks the material rules and the image header probe as pure functions, with no database
 * involved. Declared MIME types are first normalized and then mapped to a kind or refused. Size
 * limits, extensions, tag lists, the restore window, status refusals, folder parent chains and
 * time-based session status are each pinned with boundary cases. The probe tests read picture
 * sizes from a generated PNG and a hand-built JPEG header, and expect nullopt for inputs that are
 * not usable images.
 */
#include <gtest/gtest.h>

#include <string>

#include "materials/material_rules.h"
#include "materials/media_probe.h"
#include "orders/seed_media.h"

namespace krov::devapi::materials {
namespace {

// The normalizedMime then kindOfMime pair must tolerate case, surrounding spaces and a parameter
// suffix such as charset. Types missing from the allowed set map to nullopt.
TEST(MaterialRules, AllowedTypesAndTheirKinds) {
  struct Case {
    const char* declared;
    const char* kind;  // nullptr: refused
  };
  const Case cases[] = {
      {"image/png", "IMAGE"},       {" IMAGE/JPEG ", "IMAGE"},
      {"image/webp", "IMAGE"},      {"video/mp4", "VIDEO"},
      {"video/quicktime", "VIDEO"}, {"audio/mpeg", "AUDIO"},
      {"audio/mp4", "AUDIO"},       {"audio/wav", "AUDIO"},
      {"application/pdf", "PDF"},   {"text/plain; charset=utf-8", "TEXT"},
      {"image/gif", nullptr},       {"text/html", nullptr},
      {"image/svg+xml", nullptr},   {"", nullptr},
      {"application/zip", nullptr}, {"video/webm", nullptr},
  };
  for (const auto& c : cases) {
    const auto kind = kindOfMime(normalizedMime(c.declared));
    // ASSERT stops this case before an empty optional would be dereferenced.
    if (c.kind) {
      ASSERT_TRUE(kind.has_value()) << c.declared;
      EXPECT_EQ(*kind, c.kind) << c.declared;
    } else {
      EXPECT_FALSE(kind.has_value()) << c.declared;
    }
  }
}

// Only the order between kinds is pinned, except VIDEO, which is exactly 104,857,600 bytes.
TEST(MaterialRules, SizeLimitsGrowWithTheKind) {
  EXPECT_LT(sizeLimitOf("TEXT"), sizeLimitOf("IMAGE"));
  EXPECT_LT(sizeLimitOf("IMAGE"), sizeLimitOf("PDF"));
  EXPECT_LT(sizeLimitOf("AUDIO"), sizeLimitOf("VIDEO"));
  EXPECT_EQ(sizeLimitOf("VIDEO"), 100 * 1024 * 1024);
}

// Only the text after the last dot counts: "a.b.Png" gives "png". No dot, or nothing after the
// dot, gives an empty extension.
TEST(MaterialRules, ExtensionIsLowerCaseAfterTheLastDot) {
  EXPECT_EQ(extensionOf("CLIP.MOV"), "mov");
  EXPECT_EQ(extensionOf("a.b.Png"), "png");
  EXPECT_EQ(extensionOf("README"), "");
  EXPECT_EQ(extensionOf("trailing."), "");
}

// Twelve space-padded names go in. The first ten are kept in input order, each one trimmed.
TEST(MaterialRules, TagNamesAreTrimmedDeduplicatedAndCappedAtTen) {
  Json twelve = Json::array();
  for (int i = 1; i <= 12; ++i) twelve.push_back(" 标签" + std::to_string(i) + " ");
  const auto kept = tagNames(twelve);
  ASSERT_EQ(kept.size(), 10u);
  EXPECT_EQ(kept.front(), "标签1");
  EXPECT_EQ(kept.back(), "标签10");
  // Empty and blank names are dropped, and a repeated name is kept once, at its first position.
  EXPECT_EQ(tagNames(Json::array({"英雄", "", "  ", "英雄", "促销"})),
            (std::vector<std::string>{"英雄", "促销"}));
  // A null value means no tags. A plain string, a non-string element and a 33-character name each
  // throw instead of being coerced.
  EXPECT_TRUE(tagNames(Json()).empty());
  EXPECT_THROW(tagNames(Json("英雄,促销")), ApiFailure);
  EXPECT_THROW(tagNames(Json::array({1})), ApiFailure);
  EXPECT_THROW(tagNames(Json::array({std::string(33, 'x')})), ApiFailure);
}

// Archived at day 1000: up to exactly 30 days later is accepted, and one millisecond more is
// refused, so the boundary itself still counts.
TEST(MaterialRules, RestoreWindowIsThirtyDaysOfServerTime) {
  const std::int64_t archived = 1'000 * kDayMs;
  struct Case {
    std::int64_t now;
    bool refused;
  };
  const Case cases[] = {{archived + 10 * kDayMs, false},
                        {archived + 30 * kDayMs, false},
                        {archived + 30 * kDayMs + 1, true},
                        {archived + 40 * kDayMs, true}};
  for (const auto& c : cases) {
    EXPECT_EQ(restoreRefusal(archived, c.now).has_value(), c.refused) << c.now - archived;
  }
  EXPECT_EQ(restoreRefusal(archived, archived + 31 * kDayMs)->code(),
            "MATERIAL_RESTORE_WINDOW_PASSED");
}

// Each status change is refused from the status it would produce. Archived assets offer only EDIT
// and RESTORE, in that order.
TEST(MaterialRules, StatusChangesNeedTheOppositeStatus) {
  EXPECT_FALSE(archiveRefusal("ACTIVE"));
  EXPECT_TRUE(archiveRefusal("ARCHIVED"));
  EXPECT_FALSE(restoreStatusRefusal("ARCHIVED"));
  EXPECT_TRUE(restoreStatusRefusal("ACTIVE"));
  EXPECT_FALSE(publishRefusal("ACTIVE"));
  EXPECT_EQ(publishRefusal("ARCHIVED")->code(), "MATERIAL_ASSET_ARCHIVED");
  EXPECT_EQ(assetActions("ARCHIVED"), (std::vector<std::string>{"EDIT", "RESTORE"}));
}

TEST(MaterialRules, FolderCannotMoveUnderItselfOrItsDescendants) {
  // chain of the candidate parent, nearest first
  EXPECT_TRUE(folderParentRefusal("a", {"a"}));
  EXPECT_TRUE(folderParentRefusal("a", {"c", "b", "a"}));
  // The folder being moved must not appear anywhere in the chain. An empty chain is always
  // accepted.
  EXPECT_FALSE(folderParentRefusal("a", {"c", "b"}));
  EXPECT_FALSE(folderParentRefusal("a", {}));
}

// With expiresAt at 100, PENDING reads EXPIRED from 100 onward, and so does RECEIVED. VALIDATING,
// COMPLETED and FAILED keep their stored value whatever the time.
TEST(MaterialRules, UnfinishedSessionsExpire) {
  struct Case {
    const char* stored;
    std::int64_t now;
    const char* reads;
  };
  const Case cases[] = {{"PENDING", 99, "PENDING"},      {"PENDING", 100, "EXPIRED"},
                        {"RECEIVED", 150, "EXPIRED"},    {"VALIDATING", 150, "VALIDATING"},
                        {"COMPLETED", 150, "COMPLETED"}, {"FAILED", 150, "FAILED"}};
  for (const auto& c : cases) EXPECT_EQ(uploadStatusAt(c.stored, 100, c.now), c.reads) << c.stored;
}

TEST(MediaProbe, ReadsPictureSizesFromHeaders) {
  const auto png = orders::makePng(320, 180, 1);
  const auto size = imagePixelSize("image/png", png);
  ASSERT_TRUE(size);
  EXPECT_EQ(size->width, 320);
  EXPECT_EQ(size->height, 180);
  // A baseline JPEG header: SOI, APP0, then SOF0 with height 0x00F0 and width 0x0140.
  const std::string jpeg(
      "\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00"
      "\xFF\xC0\x00\x11\x08\x00\xF0\x01\x40\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01",
      39);
  const auto jpegSize = imagePixelSize("image/jpeg", jpeg);
  ASSERT_TRUE(jpegSize);
  EXPECT_EQ(jpegSize->width, 320);
  EXPECT_EQ(jpegSize->height, 240);
  // Short or foreign inputs must yield nullopt rather than a size.
  EXPECT_FALSE(imagePixelSize("image/png", "\x89PNG\r\n\x1a\n"));
  EXPECT_FALSE(imagePixelSize("image/jpeg", "\xFF\xD8\xFF"));
  EXPECT_FALSE(imagePixelSize("image/png", "plain text pretending to be a picture"));
}

}  // namespace
}  // namespace krov::devapi::materials
