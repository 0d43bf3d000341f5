/*
 * Fills an empty material library with fixed folders and assets whose bytes are generated in code:
 * PNG pictures, WAV tones, a one-page PDF, an embedded MP4 clip and plain texts. seedDemoMaterials
 * first inserts the folders in list order and collects their row ids, so later entries can point
 * at parents. For each asset it stores the bytes as a business_files row and derives the size,
 * hash, pixel size or duration. It then inserts the linked material_assets row and attaches tags.
 * Document ids and asset numbers follow list positions, so fresh stores get the same ids.
 */
#include "materials/material_seed.h"

#include <openssl/evp.h>

#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "core/ids.h"
#include "materials/asset_store.h"
#include "materials/material_rules.h"
#include "materials/media_probe.h"
#include "orders/seed_media.h"

namespace krov::devapi::orders {
// The demo clip (H.264, 320×180, 3 s), embedded at build time from media/material-clip.mp4.
std::string_view materialClipMp4();
}  // namespace krov::devapi::orders

namespace krov::devapi::materials {
namespace {

// Used as the duration of every video asset instead of probing the MP4 bytes, so it must match the
// embedded clip.
constexpr double kMaterialClipSeconds = 3.0;

// Fixed document ids (prefix, zeros, number; 24 characters), so tests can name seeded records.
std::string seededId(const char* prefix, int n) {
  // Example: seededId("ma", 12) is "ma", twenty zeros, then "12". Prefix plus digits must not
  // exceed 24 characters.
  const std::string head(prefix);
  const auto digits = std::to_string(n);
  return head + std::string(24 - head.size() - digits.size(), '0') + digits;
}

std::string sha256Hex32(std::string_view bytes) {
  // EVP_MAX_MD_SIZE fits any digest. For SHA-256, length comes back as 32, giving 64 lower-case
  // hex characters.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    out.push_back(digits[digest[i] >> 4]);
    out.push_back(digits[digest[i] & 0xf]);
  }
  return out;
}

void putLittle(std::string& out, std::uint32_t value, int bytes) {
  // Writes the low `bytes` bytes of value, least significant first, as the RIFF layout needs.
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// A mono 16-bit PCM WAV of a tone that fades out.
std::string makeWav(double seconds, double frequency) {
  constexpr std::uint32_t kRate = 8000;
  // Example: 1.5 s gives 12000 samples and 24000 data bytes.
  const auto samples = static_cast<std::uint32_t>(seconds * kRate);
  std::string out = "RIFF";
  // The RIFF size counts everything after its first 8 bytes: the 36 remaining header bytes plus
  // the data. The whole header is 44 bytes.
  putLittle(out, 36 + samples * 2, 4);
  out += "WAVEfmt ";
  putLittle(out, 16, 4);
  putLittle(out, 1, 2);  // PCM
  putLittle(out, 1, 2);  // mono
  putLittle(out, kRate, 4);
  // The byte rate is the sample rate × 2 bytes per sample. The next two fields are the block align
  // (2) and the bits per sample (16).
  putLittle(out, kRate * 2, 4);
  putLittle(out, 2, 2);
  putLittle(out, 16, 2);
  out += "data";
  putLittle(out, samples * 2, 4);
  for (std::uint32_t i = 0; i < samples; ++i) {
    const double t = static_cast<double>(i) / kRate;
    // The fade falls linearly from 1 toward 0 over the tone. An amplitude of 9000 stays inside
    // int16.
    const double fade = 1.0 - static_cast<double>(i) / samples;
    const auto v = static_cast<std::int16_t>(9000 * fade * std::sin(2 * M_PI * frequency * t));
    // Casting to uint16 keeps the two's-complement bits of negative samples.
    putLittle(out, static_cast<std::uint16_t>(v), 2);
  }
  return out;
}

// A one-page PDF whose text uses the standard Helvetica font (ASCII only).
std::string makePdf(const std::string& line) {
  const std::string stream = "BT /F1 18 Tf 72 720 Td (" + line + ") Tj ET";
  // Objects are numbered by position (index + 1). References such as "2 0 R" and "5 0 R" depend on
  // this order.
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
      "/Resources << /Font << /F1 5 0 R >> >> >>",
      "<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    // The pdf size taken before appending is the object's byte offset, which the xref table lists.
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const auto xref = pdf.size();
  // Entry 0 is the free-list head, so the count is objects + 1.
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (auto offset : offsets) {
    auto text = std::to_string(offset);
    // Offsets are zero-padded to ten digits, keeping every xref line at 20 bytes.
    pdf += std::string(10 - text.size(), '0') + text + " 00000 n \n";
  }
  // startxref gives the byte offset where "xref" begins, captured before the table was appended.
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

// A folder row to create. sortOrder is stored unchanged.
struct FolderSeed {
  const char* name;
  int parent;  // index + 1 in the list, 0 for top level
  int sortOrder;
};

// Parents must refer to earlier entries, because folderIds only holds ids of folders already
// inserted. Here the second and third folders sit under the first.
constexpr std::array kFolders = {
    FolderSeed{"主视觉素材", 0, 10}, FolderSeed{"英雄海报", 1, 10}, FolderSeed{"赛季活动", 1, 20},
    FolderSeed{"道具图标", 0, 20},   FolderSeed{"宣传视频", 0, 30}, FolderSeed{"客服话术", 0, 40},
    FolderSeed{"规则文档", 0, 50},
};

// An asset to create. daysAgo sets the creation time, archivedDaysAgo marks the asset archived at
// that age, and isPublic gives it a public token.
struct AssetSeed {
  const char* title;
  const char* filename;
  const char* mime;
  int folder;  // index + 1, 0 for none
  std::vector<const char*> tags;
  const char* description;
  int daysAgo;
  std::optional<int> archivedDaysAgo;
  bool isPublic;
};

std::string bytesFor(const AssetSeed& seed, int n) {
  const std::string mime = seed.mime;
  if (mime == "image/png") {
    // n=1 gives 320×180 and n=2 gives 400×225. The width cycles through 240, 320, 400 and 480, and
    // the height is 9/16 of it, truncated.
    const int width = 240 + (n % 4) * 80;
    return orders::makePng(width, width * 9 / 16, n);
  }
  if (mime == "video/mp4") return std::string(orders::materialClipMp4());
  // Example: n=11 gives 1.0 + 2 × 0.5 = 2.0 s at 440 + 440 = 880 Hz.
  if (mime == "audio/wav") return makeWav(1.0 + (n % 3) * 0.5, 440.0 + n * 40);
  if (mime == "application/pdf") return makePdf("KROV Esports Service Rules - Season 2026");
  // text/plain seeds end here: the file holds the description plus a newline.
  return std::string(seed.description) + "\n";
}

}  // namespace

void seedDemoMaterials(Database& db, std::int64_t nowMs) {
  // Any existing asset row ends seeding, so it runs at most once per store.
  if (db.scalar("SELECT 1 FROM material_assets LIMIT 1")) return;
  // The id of the seeded admin, stored as the creator of every asset.
  const auto admin = db.scalar("SELECT id FROM admin_users WHERE email = 'admin@krov.local'");
  const std::string adminName = "岚澈";
  std::vector<std::int64_t> folderIds;
  int n = 0;
  for (const auto& f : kFolders) {
    ++n;
    std::optional<std::int64_t> parent;
    // The parent is looked up in folderIds by its 1-based list position.
    if (f.parent > 0) parent = folderIds[static_cast<std::size_t>(f.parent - 1)];
    db.run(
        "INSERT INTO material_folders (document_id, name, parent_id, sort_order, version, "
        "created_at, updated_at) VALUES (?, ?, ?, ?, 1, ?, ?)",
        seededId("mf", n), f.name, parent, f.sortOrder, nowMs - 60 * kDayMs, nowMs - 60 * kDayMs);
    // Read right after the insert, so the id belongs to this folder.
    folderIds.push_back(db.lastInsertId());
  }
  const std::vector<AssetSeed> assets = {
      {"王者荣耀赛季主视觉",
       "kpl-season-keyvisual.png",
       "image/png",
       1,
       {"轮播图", "赛季", "王者荣耀"},
       "首页轮播第一帧，用于新赛季上线期间。",
       2,
       std::nullopt,
       true},
      {"李白英雄海报",
       "hero-libai.png",
       "image/png",
       2,
       {"英雄", "王者荣耀"},
       "英雄专区头图，禁止裁切人物面部。",
       3,
       std::nullopt,
       false},
      {"貂蝉英雄海报",
       "hero-diaochan.png",
       "image/png",
       2,
       {"英雄", "王者荣耀"},
       "英雄专区头图。",
       4,
       std::nullopt,
       false},
      {"和平精英空投活动图",
       "pubg-airdrop.png",
       "image/png",
       3,
       {"促销", "和平精英", "赛季"},
       "空投周活动页横幅。",
       5,
       std::nullopt,
       false},
      {"双十二上分特惠横幅",
       "promo-1212.png",
       "image/png",
       3,
       {"促销", "轮播图"},
       "促销期结束后请归档。",
       6,
       std::nullopt,
       false},
      {"段位徽章-星耀",
       "badge-xingyao.png",
       "image/png",
       4,
       {"王者荣耀"},
       "段位徽章，透明背景版本另存。",
       7,
       std::nullopt,
       false},
      {"段位徽章-王者",
       "badge-wangzhe.png",
       "image/png",
       4,
       {"王者荣耀"},
       "段位徽章。",
       7,
       std::nullopt,
       false},
      {"加速卡道具图标",
       "item-boost-card.png",
       "image/png",
       4,
       {"促销"},
       "商城道具图标，尺寸 16:9。",
       8,
       std::nullopt,
       false},
      {"代练服务宣传短片",
       "service-promo.mp4",
       "video/mp4",
       5,
       {"教程", "促销"},
       "新用户引导页循环播放。",
       9,
       std::nullopt,
       false},
      {"下单流程演示",
       "order-guide.mp4",
       "video/mp4",
       5,
       {"教程"},
       "客服发送给新老板的下单演示。",
       10,
       std::nullopt,
       false},
      {"派单提示音",
       "dispatch-chime.wav",
       "audio/wav",
       0,
       {"音效"},
       "打手端收到派单时播放。",
       11,
       std::nullopt,
       false},
      {"完工提示音",
       "completion-chime.wav",
       "audio/wav",
       0,
       {"音效"},
       "订单完工通知音效。",
       12,
       std::nullopt,
       false},
      {"催单提醒音效",
       "reminder-beep.wav",
       "audio/wav",
       0,
       {"音效"},
       "客服催单时的提示音。",
       13,
       std::nullopt,
       false},
      {"打手服务规范",
       "provider-rules.pdf",
       "application/pdf",
       7,
       {"规则"},
       "打手入驻时需阅读确认的服务规范。",
       14,
       std::nullopt,
       false},
      {"售后处理细则",
       "after-sale-policy.pdf",
       "application/pdf",
       7,
       {"规则", "客服"},
       "售后退款、仲裁流程说明。",
       15,
       std::nullopt,
       false},
      {"客服开场话术",
       "greeting.txt",
       "text/plain",
       6,
       {"客服"},
       "您好，欢迎来到岚澈电竞，我是您的专属客服，请问有什么可以帮您？",
       16,
       std::nullopt,
       false},
      {"延期致歉话术",
       "delay-apology.txt",
       "text/plain",
       6,
       {"客服"},
       "非常抱歉，您的订单因打手排期延后，我们已为您优先安排，并赠送一张加速卡。",
       17,
       std::nullopt,
       false},
      {"中秋活动海报（旧）",
       "mid-autumn-2026.png",
       "image/png",
       3,
       {"促销"},
       "中秋活动已结束，保留备查。",
       40,
       10,
       false},
      {"旧版首页横幅",
       "legacy-banner.png",
       "image/png",
       1,
       {"轮播图"},
       "旧版首页横幅，已替换。",
       90,
       40,
       false},
      {"未分类截图",
       "screenshot-order-list.png",
       "image/png",
       0,
       {},
       "订单列表截图，待整理归类。",
       1,
       std::nullopt,
       false},
  };
  // n restarts so asset ids, numbers and byte variants count from 1.
  n = 0;
  for (const auto& seed : assets) {
    ++n;
    const auto bytes = bytesFor(seed, n);
    const auto created = nowMs - seed.daysAgo * kDayMs;
    // The dereference relies on every seed MIME being in the allow list, which holds for png, mp4,
    // wav, pdf and text/plain.
    const auto kind = *kindOfMime(seed.mime);
    db.run(
        "INSERT INTO business_files (document_id, file_no, order_id, media_type, mime_type, "
        "size_bytes, status, purpose, content, created_at) "
        "VALUES (?, ?, NULL, ?, ?, ?, 'CONFIRMED', 'MATERIAL', ?, ?)",
        seededId("mb", n), "MAT-SEED-" + std::to_string(1000 + n), kind, seed.mime,
        static_cast<std::int64_t>(bytes.size()), bytes, created);
    // Captured before the material_assets insert, which would change lastInsertId.
    const auto fileId = db.lastInsertId();
    const auto pixels = imagePixelSize(seed.mime, bytes);
    std::optional<double> duration;
    std::optional<std::string> codec;
    if (kind == "AUDIO") {
      // Subtracts the 44-byte header and divides by 16000 bytes per second (8000 samples × 2
      // bytes). A 24044-byte file gives 1.5 s.
      duration = static_cast<double>(bytes.size() - 44) / 16000.0;
      codec = "PCM";
    }
    if (kind == "VIDEO") {
      duration = kMaterialClipSeconds;
      codec = "H.264";
    }
    std::optional<std::int64_t> folder;
    if (seed.folder > 0) folder = folderIds[static_cast<std::size_t>(seed.folder - 1)];
    std::optional<std::int64_t> archivedAt;
    // The 10-day archive is still restorable. The 40-day one is beyond kRestoreWindowMs, so
    // restoreRefusal refuses it.
    if (seed.archivedDaysAgo) archivedAt = nowMs - *seed.archivedDaysAgo * kDayMs;
    // Status is ARCHIVED exactly when archivedAt is set. The token and published_at are set only
    // for public seeds. updated_at is the archive time or the creation time. reference_count
    // cycles 2, 4, 1, 3, 0.
    db.run(
        "INSERT INTO material_assets (document_id, asset_no, title, original_filename, "
        "description, kind, status, public_token, published_at, size_bytes, mime_type, "
        "extension, width, height, duration_seconds, codec, reference_count, sha256, file_id, "
        "folder_id, created_by_user_id, created_by_name, created_at, updated_at, archived_at, "
        "version) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
        "?, 1)",
        seededId("ma", n), "SC2026" + std::to_string(100000 + n), seed.title, seed.filename,
        std::string(seed.description), kind, archivedAt ? "ARCHIVED" : "ACTIVE",
        seed.isPublic ? std::optional<std::string>(newSecret(24)) : std::nullopt,
        seed.isPublic ? std::optional<std::int64_t>(created) : std::nullopt,
        static_cast<std::int64_t>(bytes.size()), seed.mime, extensionOf(seed.filename),
        pixels ? std::optional<std::int64_t>(pixels->width) : std::nullopt,
        pixels ? std::optional<std::int64_t>(pixels->height) : std::nullopt, duration, codec,
        (n * 7) % 5, sha256Hex32(bytes), fileId, folder, admin, adminName, created,
        archivedAt.value_or(created), archivedAt);
    std::vector<std::string> tags(seed.tags.begin(), seed.tags.end());
    // lastInsertId is still the asset row here, so the tags must be set before any other insert.
    setAssetTags(db, db.lastInsertId(), tags, created);
  }
}

}  // namespace krov::devapi::materials
