/*
 * Checks a release manifest and installs the signed package it names. check() fetches and parses
 * the manifest, compares its version with the running one and keeps a newer release in pending_
 * under mutex_. downloadAndInstall() copies that release, so a successful check() must come first;
 * it then parses key and signature, downloads the package with progress events, verifies it and
 * replaces the executable. fetch runs each curl GET with the URL scheme rule, a byte limit and
 * timeouts, and turns every failure into a std::runtime_error carrying the operator's sentence.
 */
#include "updater/updater.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

#include "updater/executable_installer.h"
#include "updater/minisign.h"
#include "updater/updater_build_settings.h"

namespace krov::update {
namespace {

// Caps of 512 MiB (536870912 bytes) per package and 1 MiB per manifest; Progress events go out
// about every 256 KiB.
constexpr std::uint64_t kMaxPackageBytes = std::uint64_t{512} * 1024 * 1024;
constexpr std::size_t kMaxManifestBytes = std::size_t{1024} * 1024;
constexpr std::uint64_t kProgressStep = std::uint64_t{256} * 1024;

struct EasyCleanup {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct UrlCleanup {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct CurlFree {
  void operator()(char* s) const { curl_free(s); }
};

// Gives an empty string when curl has no such part; the returned std::string is built before the
// deleter frees curl's copy.
std::string urlPart(CURLU* url, CURLUPart part) {
  char* raw = nullptr;
  if (curl_url_get(url, part, &raw, 0) != CURLUE_OK || raw == nullptr) {
    return {};
  }
  std::unique_ptr<char, CurlFree> owned(raw);
  return raw;
}

// Update traffic goes over https; plain http only to this machine (test servers).
// Returns whether the URL is on this machine.
bool checkUpdateUrl(const std::string& text) {
  std::unique_ptr<CURLU, UrlCleanup> url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) {
    throw std::runtime_error("更新地址无效");
  }
  const std::string scheme = urlPart(url.get(), CURLUPART_SCHEME);
  const std::string host = urlPart(url.get(), CURLUPART_HOST);
  const bool loopback = host == "127.0.0.1" || host == "localhost" || host == "[::1]";
  if (scheme != "https" && !(scheme == "http" && loopback)) {
    throw std::runtime_error("更新地址无效");
  }
  return loopback;
}

struct Transfer {
  std::vector<std::uint8_t> body;
  std::uint64_t limit = 0;
  const ProgressCallback* progress = nullptr;
  CURL* easy = nullptr;
  bool started = false;
  // Marks an abort caused by the limit, which curl itself reports only as a write error.
  bool tooLarge = false;
  std::uint64_t unreported = 0;

  // Runs on the first data chunk, when the headers are in and curl knows the announced length; -1
  // or 0 leaves contentLength empty.
  void start() {
    if (started) {
      return;
    }
    started = true;
    if (progress == nullptr) {
      return;
    }
    curl_off_t length = -1;
    curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    UpdateProgress event{UpdateProgress::Kind::Started, std::nullopt, 0};
    if (length > 0) {
      event.contentLength = static_cast<std::uint64_t>(length);
    }
    (*progress)(event);
  }

  static std::size_t onData(char* data, std::size_t size, std::size_t count, void* arg) {
    auto* self = static_cast<Transfer*>(arg);
    const std::size_t n = size * count;
    // Checked before appending, so body never exceeds limit: with limit 1048576, body 1048000 and
    // a 1000-byte chunk, 1049000 > limit aborts.
    if (self->body.size() + n > self->limit) {
      self->tooLarge = true;
      return 0;  // aborts the transfer
    }
    self->start();
    self->body.insert(self->body.end(), data, data + n);
    self->unreported += n;
    // The Progress event carries every byte gathered since the last one, which can exceed
    // kProgressStep by up to one chunk.
    if (self->unreported >= kProgressStep) {
      self->reportProgress();
    }
    return n;
  }

  // curl hands over small chunks; the page hears of them in steps of kProgressStep bytes.
  void reportProgress() {
    if (progress != nullptr && unreported > 0) {
      (*progress)({UpdateProgress::Kind::Progress, std::nullopt, unreported});
    }
    unreported = 0;
  }
};

void initCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// GET with the given limits; throws the operator's sentence on any failure or non-2xx status.
std::vector<std::uint8_t> fetch(const std::string& url,
                                std::optional<std::chrono::milliseconds> timeout,
                                std::uint64_t limit, const ProgressCallback* progress,
                                const char* failure) {
  const bool loopback = checkUpdateUrl(url);
  std::unique_ptr<CURL, EasyCleanup> easy(curl_easy_init());
  if (!easy) {
    throw std::runtime_error(failure);
  }
  CURL* c = easy.get();
  Transfer transfer;
  transfer.limit = limit;
  transfer.progress = progress;
  transfer.easy = c;
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  // NOSIGNAL keeps curl from using signals for timeouts, which matters because Updater is called
  // from worker threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // Only a loopback URL can start on http; any redirect, up to five, must go to https.
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, 30000L);
  // check() passes a total timeout (15 s by default); downloads pass none and rely on the
  // low-speed abort, under 1 byte/s for 60 s.
  if (timeout) {
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout->count()));
  } else {
    // A download may take long on a slow line, but not stall.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
  }
  // A status of 400 or above ends the transfer with CURLE_HTTP_RETURNED_ERROR instead of
  // delivering the error body.
  curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
  if (loopback) {
    curl_easy_setopt(c, CURLOPT_PROXY, "");  // no environment proxy for this machine
  }
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Transfer::onData);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  const CURLcode result = curl_easy_perform(c);
  if (transfer.tooLarge) {
    throw std::runtime_error(std::string(failure) + "：文件过大");
  }
  if (result == CURLE_HTTP_RETURNED_ERROR) {
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    throw std::runtime_error(std::string(failure) + "：服务器返回 HTTP " + std::to_string(status));
  }
  if (result != CURLE_OK) {
    throw std::runtime_error(std::string(failure) + "：" + curl_easy_strerror(result));
  }
  transfer.start();  // an empty body still announces its start
  // Reports the bytes left below the step, so the Progress chunk lengths add up to the body size.
  transfer.reportProgress();
  return std::move(transfer.body);
}

}  // namespace

Updater::Updater(UpdaterSettings settings) : settings_(std::move(settings)) { initCurlOnce(); }

std::optional<UpdateInfo> Updater::check() {
  if (settings_.manifestUrl.empty()) {
    throw std::runtime_error("本版本未配置应用更新地址");
  }
  const auto manifest = fetch(settings_.manifestUrl, settings_.checkTimeout, kMaxManifestBytes,
                              nullptr, "无法检查应用更新");
  Release release = parseManifest(
      std::string_view(reinterpret_cast<const char*>(manifest.data()), manifest.size()),
      settings_.platform);
  const auto order = compareVersions(release.version, settings_.currentVersion);
  if (!order) {
    throw std::runtime_error("更新清单格式无效");
  }

  std::lock_guard lock(mutex_);
  // Same or older version: a manifest at 1.4.0 against a current 1.4.0 gives 0, which clears
  // pending_ so a later install reports no update.
  if (*order <= 0) {
    pending_.reset();
    return std::nullopt;
  }
  UpdateInfo info{release.version, release.notes, release.pubDate};
  pending_ = std::move(release);
  return info;
}

void Updater::downloadAndInstall(const ProgressCallback& onProgress) {
  // try_to_lock makes a second concurrent install throw at once; the lock is held through download
  // and replacement.
  std::unique_lock installing(installing_, std::try_to_lock);
  if (!installing.owns_lock()) {
    throw std::runtime_error("应用更新正在进行中");
  }
  std::optional<Release> release;
  {
    std::lock_guard lock(mutex_);
    // A copy, so a check() running meanwhile cannot change the release being installed.
    release = pending_;
  }
  if (!release) {
    throw std::runtime_error("没有可安装的应用更新");
  }
  if (settings_.installPath.empty()) {
    throw std::runtime_error("无法确定应用的安装位置");
  }
  // Key and signature are read before the download: a bad one fails without traffic.
  PublicKey key;
  Signature signature;
  try {
    if (settings_.publicKey.empty()) {
      throw SignatureError("本版本未配置应用更新公钥");
    }
    key = parsePublicKey(settings_.publicKey);
    signature = parseSignature(release->signature);
  } catch (const SignatureError& e) {
    throw std::runtime_error(e.what());
  }

  const auto package =
      fetch(release->url, std::nullopt, kMaxPackageBytes, &onProgress, "无法下载应用更新");
  // Finished is sent before the empty and signature checks, so it can be followed by a failure.
  onProgress({UpdateProgress::Kind::Finished, std::nullopt, 0});
  if (package.empty()) {
    throw std::runtime_error("无法下载应用更新：安装包为空");
  }
  try {
    verify(key, signature, package);
  } catch (const SignatureError& e) {
    throw std::runtime_error(e.what());
  }
  replaceExecutable(settings_.installPath, package);
}

UpdaterSettings builtInUpdaterSettings() {
  UpdaterSettings settings;
  settings.manifestUrl = kUpdateManifestUrl;
  settings.publicKey = kUpdatePublicKey;
  settings.currentVersion = kApplicationVersion;
  std::error_code ec;
  // Resolved once at start-up: after an update /proc/self/exe names the replaced file.
  settings.installPath = std::filesystem::canonical("/proc/self/exe", ec);
  return settings;
}

}  // namespace krov::update
