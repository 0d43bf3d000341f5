/*
 * Runs the desktop host on GTK and WebKitGTK. A GtkApplication receives the command line. The
 * first launch creates the data folder, the command bridge, the HTTP facility, the updater, a web
 * context and one window per configured spec; later launches go to onSecondLaunch. Pages load from
 * the app scheme: GET and HEAD are answered from the stored asset table, and POSTs under the host
 * prefix are read asynchronously, then routed to bridge commands, proxied HTTP, the updater, the
 * clipboard or window facilities. Blocking work runs through runOnWorker, and events reach pages
 * by evaluating a call to their receiver in the page.
 */
#include "platform/linux/host_application.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/stat.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <variant>

#include "app/build_settings.h"
#include "assets/asset_table.h"
#include "bridge/command_bridge.h"
#include "bridge/event_name.h"
#include "platform/linux/glib_ptr.h"
#include "platform/linux/host_services.h"
#include "platform/linux/http_body_stream.h"
#include "platform/linux/http_facility.h"
#include "platform/linux/instance_guard.h"
#include "platform/linux/launcher_entry.h"
#include "platform/linux/worker.h"
#include "text/utf8.h"
#include "updater/updater.h"
#include "windows_jump_list/jump_list_queue.h"

namespace krov::platform {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kScheme = "krov";
// POSTs whose path starts with this are read as host calls; the rest of the path is the route.
constexpr const char* kHostPathPrefix = "/_host/";
// Delivered to a page whose window's close was intercepted; outside the page event names.
constexpr const char* kCloseRequestedEvent = "krov-host:close-requested";
// Sent to the window that started an install, once per progress report.
constexpr const char* kUpdateProgressEvent = "krov-host:update-progress";
// How much of a reply body may wait for a slow page before the transfer is held back.
constexpr std::size_t kHttpBodyBuffer = std::size_t{1} << 20;

// Compact output with non-ASCII left as it is. Invalid UTF-8 is replaced instead of throwing, so a
// page string with bad bytes cannot abort a reply.
std::string dumpJson(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// A failure of a page facility, answered with its text.
class FacilityError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Frees the copies taken by gdk_event_copy in the button-press handler.
struct GdkEventFree {
  void operator()(GdkEvent* e) const {
    if (e) {
      gdk_event_free(e);
    }
  }
};

// One entry per window spec, kept after its widgets are destroyed. def points into config.windows,
// which lives as long as Impl. window and view are cleared by the destroy handler. lastPress holds
// the view's latest button press, for startDragging. interceptClose is set by the page.
struct HostWindow {
  const app::WindowSpec* def = nullptr;
  GtkWindow* window = nullptr;  // owned by GTK; null once destroyed
  WebKitWebView* view = nullptr;
  std::unique_ptr<GdkEvent, GdkEventFree> lastPress;
  bool interceptClose = false;
};

// The defaults are 200 and JSON. The headers are added after the Cache-Control header that respond
// adds.
struct Response {
  int status = 200;
  std::string contentType = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::byte> body;

  // Used for failures. The page reads the body as the failure sentence.
  static Response text(int status, const std::string& text) {
    Response r;
    r.status = status;
    r.contentType = "text/plain;charset=utf-8";
    r.body.assign(reinterpret_cast<const std::byte*>(text.data()),
                  reinterpret_cast<const std::byte*>(text.data()) + text.size());
    return r;
  }
  // The status stays 200, so a successful command or facility answer is the JSON text of its
  // value.
  static Response jsonValue(const json& value) {
    Response r;
    const std::string s = dumpJson(value);
    r.body.assign(reinterpret_cast<const std::byte*>(s.data()),
                  reinterpret_cast<const std::byte*>(s.data()) + s.size());
    return r;
  }
};

// Names the statuses this file produces; any other status, such as 500, gets "Error".
const char* reasonFor(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    default:
      return "Error";
  }
}

// `size` -1: a body of unknown length, read from `stream` as it comes.
void respond(WebKitURISchemeRequest* request, const Response& response, GInputStream* stream,
             gint64 size) {
  // size -1 makes WebKit read the stream until it ends. "no-store" on each scheme answer keeps
  // WebKit from caching host replies or assets.
  GObjectPtr<WebKitURISchemeResponse> r(webkit_uri_scheme_response_new(stream, size));
  webkit_uri_scheme_response_set_status(r.get(), static_cast<guint>(response.status),
                                        reasonFor(response.status));
  webkit_uri_scheme_response_set_content_type(r.get(), response.contentType.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  for (const auto& [name, value] : response.headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  // The response takes the header list, so it is not freed here.
  webkit_uri_scheme_response_set_http_headers(r.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, r.get());
}

// The body vector moves to the heap, and the GBytes takes ownership of it. The free function
// deletes it once the bytes and the stream are released, so the body is not copied again. An empty
// body gives a stream of size 0.
void finish(WebKitURISchemeRequest* request, Response response) {
  auto holder = std::make_unique<std::vector<std::byte>>(std::move(response.body));
  const gsize size = holder->size();
  const void* data = holder->data();
  GBytesPtr bytes(g_bytes_new_with_free_func(
      data, size, [](gpointer p) { delete static_cast<std::vector<std::byte>*>(p); },
      holder.release()));
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
  respond(request, response, stream.get(), static_cast<gint64>(size));
}

std::string percentEncode(const std::string& s) {
  // With no allowed characters and UTF-8 not allowed, every reserved character and each non-ASCII
  // byte is escaped, so the JSON fits in a header value.
  GCharPtr escaped(g_uri_escape_string(s.c_str(), nullptr, FALSE));
  return escaped.get();
}

// libsoup looks header names up case-insensitively; a missing header list and a missing header
// both give nullopt.
std::optional<std::string> requestHeader(WebKitURISchemeRequest* request, const char* name) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  if (!headers) {
    return std::nullopt;
  }
  const char* value = soup_message_headers_get_one(headers, name);
  if (!value) {
    return std::nullopt;
  }
  return std::string(value);
}

// Names are lower-cased in ASCII, as the bridge compares header names byte for byte. Values are
// unchanged, and repeated headers are kept in order.
std::vector<std::pair<std::string, std::string>> requestHeaders(WebKitURISchemeRequest* request) {
  std::vector<std::pair<std::string, std::string>> out;
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  if (!headers) {
    return out;
  }
  soup_message_headers_foreach(
      headers,
      [](const char* name, const char* value, gpointer data) {
        std::string n(name);
        for (auto& c : n) {
          c = static_cast<char>(g_ascii_tolower(c));
        }
        static_cast<std::vector<std::pair<std::string, std::string>>*>(data)->emplace_back(
            std::move(n), value);
      },
      &out);
  return out;
}

}  // namespace

// Owns everything the host keeps between GTK callbacks. It is handed to signals and the scheme
// handler as raw user data, so it must outlive the application, the context and every window.
struct HostApplication::Impl {
  app::AppConfig config;
  app::HostOptions options;
  fs::path dataDir;
  GObjectPtr<GtkApplication> application;
  // Set by the first command-line signal, so startUp runs once.
  bool started = false;
  // Set by the "restart" facility and read through restartRequested after run returns.
  bool restart = false;
  std::unique_ptr<InstanceGuard> instanceGuard;

  std::shared_ptr<jump_list::ActionQueue> queue;
  std::unique_ptr<bridge::CommandBridge> bridge;
  std::shared_ptr<HttpFacility> http;
  std::shared_ptr<update::Updater> updater;
  assets::AssetTable assets{assets::storedAssets()};

  GObjectPtr<WebKitWebContext> context;
  // std::less<> lets find take a string_view label. A map keeps each HostWindow at a fixed address
  // while other windows are added, and pointers into it are held by the handlers.
  std::map<std::string, HostWindow, std::less<>> windows;
  // "exit_app" calls, answered by the process ending.
  std::vector<GObjectPtr<WebKitURISchemeRequest>> exitCalls;

  Impl(app::AppConfig c, app::HostOptions o) : config(std::move(c)), options(std::move(o)) {
    // The --data-dir option wins; otherwise the folder is the user's data folder joined with the
    // identifier.
    dataDir = options.dataDir ? fs::path(*options.dataDir)
                              : fs::path(g_get_user_data_dir()) / config.identity.identifier;
  }

  // ---- start-up -------------------------------------------------------------------------

  void startUp() {
    // A failure is thrown to onCommandLine, which logs it and quits with status 1. The chmod that
    // follows keeps the folder's cookies and web data to the owner.
    std::error_code ec;
    fs::create_directories(dataDir, ec);
    if (ec) {
      throw std::runtime_error("cannot create " + dataDir.string() + ": " + ec.message());
    }
    ::chmod(dataDir.c_str(), 0700);

    // The first instance's own command line queues nothing.
    queue = std::make_shared<jump_list::ActionQueue>(config.identity.identifier);
    // The hooks capture this; the bridge is owned by Impl, so they cannot outlive it.
    bridge::BridgeHooks hooks;
    hooks.exitApp = [this] { exitApplication(); };
    // The dock's menu on the launcher icon stands in for the taskbar jump list.
    hooks.replaceJumpListTasks = [writer = launcherEntryWriter()](const auto& actions) {
      // With no writer, replacing the actions does nothing and the background task succeeds.
      if (!writer) {
        return;
      }
      try {
        writer->replaceActions(actions);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "krov-admin: launcher quick actions not written: %s\n", e.what());
        // Rethrown after logging, so the bridge's task reports its abnormal-end text unless the
        // error was a CommandError.
        throw;
      }
    };
    // The bridge shares the queue with onSecondLaunch, which fills it from later launches.
    bridge = std::make_unique<bridge::CommandBridge>(
        makeHostServices({config.identity.identifier, dataDir}), queue, std::move(hooks));

    // A guard exists only when run found no session bus. Launches forwarded through it reach the
    // same handler as the GApplication route.
    if (instanceGuard) {
      instanceGuard->listen([this](LaunchRequest r) { onSecondLaunch(r.args, r.cwd); });
    }
    // The HTTP facility keeps its cookie jar in the data folder, apart from the web views' own
    // cookies.
    http = std::make_shared<HttpFacility>(dataDir / "http-cookies.txt");
    updater = std::make_shared<update::Updater>(updaterSettings());

    // The context comes first, because each window's view is created on it.
    createContext();
    for (const auto& def : config.windows) {
      createWindow(def);
    }
  }

  // With --data-dir (tests) the user's entries stay in that folder too. A development build
  // run from a checkout leaves the user's own launcher alone: it would point the installed
  // console's entry at the checkout's program.
  std::shared_ptr<LauncherEntryWriter> launcherEntryWriter() const {
    // A development build without --data-dir writes no launcher entry; the hook then has no
    // writer.
    if (app::build_settings::kDevelopmentBuild && !options.dataDir) {
      return nullptr;
    }
    std::error_code ec;
    // If the program's own path cannot be resolved, the entry falls back to a bare program name.
    auto program = fs::canonical("/proc/self/exe", ec);
    return std::make_shared<LauncherEntryWriter>(
        (options.dataDir ? dataDir : fs::path(g_get_user_data_dir())) / "applications",
        systemApplicationFolders(), ec ? fs::path("krov-admin") : program);
  }

  // The built-in settings, with the development overrides given on the command line.
  update::UpdaterSettings updaterSettings() const {
    // Each option replaces only its own field; the rest stay built in.
    auto settings = update::builtInUpdaterSettings();
    if (options.devUpdateManifest) settings.manifestUrl = *options.devUpdateManifest;
    if (options.devUpdatePubkey) settings.publicKey = *options.devUpdatePubkey;
    if (options.devUpdateInstallPath) settings.installPath = *options.devUpdateInstallPath;
    return settings;
  }

  void createContext() {
    // Web storage, cache and the SQLite cookie file all live under the data folder, so --data-dir
    // isolates them too.
    GObjectPtr<WebKitWebsiteDataManager> manager(webkit_website_data_manager_new(
        "base-data-directory", (dataDir / "webview").c_str(), "base-cache-directory",
        (dataDir / "webview-cache").c_str(), nullptr));
    webkit_cookie_manager_set_persistent_storage(
        webkit_website_data_manager_get_cookie_manager(manager.get()),
        (dataDir / "webview-cookies.sqlite").c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    context.reset(webkit_web_context_new_with_website_data_manager(manager.get()));

    // No destroy notify is given, and the handler reaches Impl through the raw pointer.
    webkit_web_context_register_uri_scheme(
        context.get(), kScheme,
        [](WebKitURISchemeRequest* request, gpointer self) {
          static_cast<Impl*>(self)->onSchemeRequest(request);
        },
        this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context.get());
    // Marking the scheme secure and CORS-enabled lets pages on it use secure-context features and
    // make fetch calls to the host routes.
    webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
    // Desktop notifications of new chat messages: granted to the console's own pages only;
    // any other origin's request stays refused.
    {
      // Only config.appOrigin is put on the allowed list; other origins are given no list entry.
      WebKitSecurityOrigin* own =
          webkit_security_origin_new_for_uri((config.appOrigin + "/").c_str());
      GList* allowed = g_list_append(nullptr, own);
      webkit_web_context_initialize_notification_permissions(context.get(), allowed, nullptr);
      g_list_free(allowed);
      webkit_security_origin_unref(own);
    }

    // Each download gets its own decide-destination handler, which asks the user where to save.
    g_signal_connect(context.get(), "download-started",
                     G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download, gpointer self) {
                       g_signal_connect(download, "decide-destination",
                                        G_CALLBACK(&Impl::onDecideDestination), self);
                     }),
                     this);

    if (options.devTrustCert) {
      GErrorOut error;
      GObjectPtr<GTlsCertificate> cert(
          g_tls_certificate_new_from_file(options.devTrustCert->c_str(), error.out()));
      if (cert) {
        webkit_web_context_allow_tls_certificate_for_host(context.get(), cert.get(), "127.0.0.1");
      } else {
        std::fprintf(stderr, "krov-admin: --dev-trust-cert: %s\n", error.message().c_str());
      }
    }

    // For a WebDriver session, create-web-view hands back the login window's view instead of a new
    // one, or null once that window is destroyed.
    if (options.automation) {
      webkit_web_context_set_automation_allowed(context.get(), TRUE);
      g_signal_connect(
          context.get(), "automation-started",
          G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
            auto* impl = static_cast<Impl*>(self);
            WebKitApplicationInfo* info = webkit_application_info_new();
            webkit_application_info_set_name(info, impl->config.identity.productName.c_str());
            webkit_application_info_set_version(info, 0, 2, 4);
            webkit_automation_session_set_application_info(session, info);
            webkit_application_info_unref(info);
            g_signal_connect(
                session, "create-web-view",
                G_CALLBACK(+[](WebKitAutomationSession*, gpointer s) -> WebKitWebView* {
                  auto* i = static_cast<Impl*>(s);
                  const auto it = i->windows.find(app::kLoginLabel);
                  return it == i->windows.end() ? nullptr : it->second.view;
                }),
                self);
          }),
          this);
    }
  }

  // Injected at document start in the top frame, so page scripts find a frozen object with the
  // window's label, and apiOrigin when given. The values are serialised as JSON, which is a valid
  // JavaScript literal.
  std::string bootScript(const app::WindowSpec& def) const {
    json boot{{"label", def.label}};
    if (options.devApiOrigin) {
      boot["apiOrigin"] = *options.devApiOrigin;
    }
    return "window.__KROV_HOST__ = Object.freeze(" + dumpJson(boot) + ");";
  }

  void createWindow(const app::WindowSpec& def) {
    // Creates the entry or reuses one with the same label; def points into config.windows.
    HostWindow& w = windows[def.label];
    w.def = &def;
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    w.window = GTK_WINDOW(window);
    gtk_window_set_application(w.window, application.get());
    gtk_window_set_title(w.window, def.title.c_str());
    gtk_window_set_decorated(w.window, def.decorated);
    gtk_window_set_default_size(w.window, def.size.width, def.size.height);
    gtk_window_set_resizable(w.window, def.resizable);
    // The minimum size is set for each window; the maximum only when the spec gives one.
    GdkGeometry geometry{};
    geometry.min_width = def.minSize.width;
    geometry.min_height = def.minSize.height;
    int hints = GDK_HINT_MIN_SIZE;
    if (def.maxSize) {
      geometry.max_width = def.maxSize->width;
      geometry.max_height = def.maxSize->height;
      hints |= GDK_HINT_MAX_SIZE;
    }
    gtk_window_set_geometry_hints(w.window, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
    if (def.centered) {
      gtk_window_set_position(w.window, GTK_WIN_POS_CENTER);
    }

    GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
    WebKitUserScript* boot =
        webkit_user_script_new(bootScript(def).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content.get(), boot);
    webkit_user_script_unref(boot);

    GObjectPtr<WebKitSettings> settings(webkit_settings_new());
    webkit_settings_set_javascript_can_access_clipboard(settings.get(), TRUE);
    webkit_settings_set_enable_developer_extras(settings.get(),
                                                app::build_settings::kDevelopmentBuild);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings.get(), FALSE);

    // All views share the one context, so they share scheme handling, storage and cookies.
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(),
                                              "user-content-manager", content.get(), "settings",
                                              settings.get(), "is-controlled-by-automation",
                                              options.automation ? TRUE : FALSE, nullptr));
    w.view = view;
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

    // The label stored on both the window and the view lets windowOf map any signal source back to
    // its entry; g_free releases it with the object.
    g_object_set_data_full(G_OBJECT(window), "krov-label", g_strdup(def.label.c_str()), g_free);
    g_object_set_data_full(G_OBJECT(view), "krov-label", g_strdup(def.label.c_str()), g_free);
    g_signal_connect(
        view, "button-press-event",
        G_CALLBACK(+[](GtkWidget* v, GdkEventButton* event, gpointer self) -> gboolean {
          if (auto* hw = static_cast<Impl*>(self)->windowOf(G_OBJECT(v))) {
            // The copy keeps the press's button, root coordinates and time for a later
            // startDragging. Returning FALSE lets the page handle the press too.
            hw->lastPress.reset(gdk_event_copy(reinterpret_cast<GdkEvent*>(event)));
          }
          return FALSE;
        }),
        this);
    g_signal_connect(view, "decide-policy", G_CALLBACK(&Impl::onDecidePolicy), this);
    // Intercepting the close request is what a page asked for; a new page has not asked yet,
    // and one that never does must not leave its window impossible to close.
    g_signal_connect(view, "load-changed",
                     G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, gpointer self) {
                       // On each committed navigation, interception is switched off again.
                       if (event != WEBKIT_LOAD_COMMITTED) return;
                       if (auto* hw = static_cast<Impl*>(self)->windowOf(G_OBJECT(v))) {
                         hw->interceptClose = false;
                       }
                     }),
                     this);
    // A page's own window.close destroys the GTK window; the destroy handler then clears the
    // entry.
    g_signal_connect(view, "close", G_CALLBACK(+[](WebKitWebView* v, gpointer self) {
                       if (auto* hw = static_cast<Impl*>(self)->windowOf(G_OBJECT(v))) {
                         if (hw->window) gtk_widget_destroy(GTK_WIDGET(hw->window));
                       }
                     }),
                     this);
    g_signal_connect(window, "delete-event",
                     G_CALLBACK(+[](GtkWidget* win, GdkEvent*, gpointer self) -> gboolean {
                       auto* impl = static_cast<Impl*>(self);
                       HostWindow* hw = impl->windowOf(G_OBJECT(win));
                       // With interception on, the close is stopped and the page gets the
                       // close-requested event to decide; otherwise GTK closes as usual.
                       if (!hw || !hw->interceptClose) return FALSE;
                       impl->deliver(hw->def->label, kCloseRequestedEvent, nullptr);
                       return TRUE;
                     }),
                     this);
    g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget* win, gpointer self) {
                       if (auto* hw = static_cast<Impl*>(self)->windowOf(G_OBJECT(win))) {
                         // The entry stays in the map with null pointers, so liveWindow reports it
                         // gone and later calls never touch a freed widget.
                         hw->window = nullptr;
                         hw->view = nullptr;
                         hw->lastPress.reset();
                       }
                     }),
                     this);

    // The start page is loaded from the app origin.
    const std::string uri = config.appOrigin + "/" + def.startPage;
    webkit_web_view_load_uri(view, uri.c_str());
    gtk_widget_show(GTK_WIDGET(view));
    if (def.visible) {
      gtk_widget_show(window);
    }
    if (def.focused) {
      gtk_window_present(w.window);
    }
  }

  // null for an object without a stored label, or with a label not in the map.
  HostWindow* windowOf(GObject* object) {
    const auto* label = static_cast<const char*>(g_object_get_data(object, "krov-label"));
    if (!label) {
      return nullptr;
    }
    const auto it = windows.find(label);
    return it == windows.end() ? nullptr : &it->second;
  }

  // null both for an unknown label and for a window already destroyed.
  HostWindow* liveWindow(std::string_view label) {
    const auto it = windows.find(label);
    return it == windows.end() || !it->second.window ? nullptr : &it->second;
  }

  // ---- navigation and downloads ----------------------------------------------------------

  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer) {
    // New-window requests are dropped, so window.open and target="_blank" open nothing.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
      return FALSE;
    }
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // The windows only ever show the stored pages; blob and data URLs are downloads.
    const std::string_view u = uri ? uri : "";
    // Stored pages, blob and data URLs and about:blank pass; any other address, such as an https
    // link, is ignored in place. Pages open such links through open-url.
    if (u.starts_with("krov://app/") || u.starts_with("blob:") || u.starts_with("data:") ||
        u == "about:blank") {
      return FALSE;
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  // Runs the save dialog modally inside the signal; returning TRUE tells WebKit the destination is
  // settled. Overwriting is allowed because the dialog has already asked to confirm it.
  static gboolean onDecideDestination(WebKitDownload* download, gchar* suggested, gpointer) {
    GtkWindow* parent = nullptr;
    if (WebKitWebView* view = webkit_download_get_web_view(download)) {
      GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
      if (GTK_IS_WINDOW(top)) {
        parent = GTK_WINDOW(top);
      }
    }
    GtkWidget* dialog =
        gtk_file_chooser_dialog_new("保存文件", parent, GTK_FILE_CHOOSER_ACTION_SAVE, "取消",
                                    GTK_RESPONSE_CANCEL, "保存", GTK_RESPONSE_ACCEPT, nullptr);
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (suggested && *suggested) {
      gtk_file_chooser_set_current_name(chooser, suggested);
    }
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
      GCharPtr path(gtk_file_chooser_get_filename(chooser));
      webkit_download_set_allow_overwrite(download, TRUE);
      webkit_download_set_destination(download, path.get());
    } else {
      webkit_download_cancel(download);
    }
    gtk_widget_destroy(dialog);
    return TRUE;
  }

  // ---- the app scheme --------------------------------------------------------------------

  void onSchemeRequest(WebKitURISchemeRequest* request) {
    // The scheme path, for example "/index.html" or "/_host/invoke/exit_app".
    const std::string path = webkit_uri_scheme_request_get_path(request);
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    // A request without a method is handled as GET.
    const std::string_view m = method ? method : "GET";
    // Only POSTs under the host prefix carry a body worth reading; any other POST gets 405.
    if (m == "POST" && path.starts_with(kHostPathPrefix)) {
      readBody(request, path);
      return;
    }
    if (m != "GET" && m != "HEAD") {
      finish(request, Response::text(405, "Method not allowed"));
      return;
    }
    auto served = assets.serve(path);
    if (!served) {
      // A path the table cannot resolve ends as a not-found load error, not as a 404 response.
      GErrorPtr error(
          g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "%s is not stored", path.c_str()));
      webkit_uri_scheme_request_finish_error(request, error.get());
      return;
    }
    // The asset bytes are copied into the response body.
    Response r;
    r.contentType = served->contentType;
    r.body.assign(reinterpret_cast<const std::byte*>(served->bytes.data()),
                  reinterpret_cast<const std::byte*>(served->bytes.data()) + served->bytes.size());
    finish(request, std::move(r));
  }

  // The state of one asynchronous body read. It crosses each GIO callback as a raw pointer and is
  // taken back into a unique_ptr on the other side, so it is freed exactly once.
  struct BodyRead {
    Impl* impl;
    GObjectPtr<WebKitURISchemeRequest> request;
    GObjectPtr<GInputStream> stream;
    std::string path;
    std::vector<std::byte> data;
    std::size_t filled = 0;
  };

  void readBody(WebKitURISchemeRequest* request, const std::string& path) {
    auto read = std::make_unique<BodyRead>();
    read->impl = this;
    read->request = retain(request);
    read->path = path;
    read->stream.reset(webkit_uri_scheme_request_get_http_body(request));
    // With no body stream, the call goes on with empty data, which parseArgs reads as an empty
    // object.
    if (!read->stream) {
      onBody(std::move(read));
      return;
    }
    // One buffer sized from the announced length, so large uploads are not copied around.
    std::size_t expected = 0;
    if (auto length = requestHeader(request, "Content-Length")) {
      // Unparseable or missing Content-Length gives 0.
      expected = static_cast<std::size_t>(g_ascii_strtoull(length->c_str(), nullptr, 10));
    }
    // The length comes from the web engine, yet a first buffer stays bounded all the same.
    constexpr std::size_t kFirstBufferMin = std::size_t{16} * 1024;
    constexpr std::size_t kFirstBufferMax = std::size_t{256} * 1024 * 1024;
    // One byte over the announced length, so reading up to end of stream needs no growth. Worked
    // sizes: no header gives 1, clamped up to 16 KiB; 10 MiB gives 10 MiB plus 1 byte; 1 GiB is
    // capped at 256 MiB, and the rest is reached by doubling.
    read->data.resize(std::clamp(expected + 1, kFirstBufferMin, kFirstBufferMax));
    continueRead(std::move(read));
  }

  static void continueRead(std::unique_ptr<BodyRead> read) {
    // A full buffer is doubled before the next read; 16 KiB becomes 32 KiB.
    if (read->filled == read->data.size()) {
      read->data.resize(read->data.size() * 2);
    }
    BodyRead* raw = read.get();
    g_input_stream_read_async(
        raw->stream.get(), raw->data.data() + raw->filled, raw->data.size() - raw->filled,
        G_PRIORITY_DEFAULT, nullptr,
        [](GObject* source, GAsyncResult* res, gpointer data) {
          // Takes back ownership. Each path then answers the request, hands the read to onBody or
          // starts the next read.
          std::unique_ptr<BodyRead> r(static_cast<BodyRead*>(data));
          GErrorOut error;
          const gssize n = g_input_stream_read_finish(G_INPUT_STREAM(source), res, error.out());
          // A read error answers 400 with GIO's message.
          if (n < 0) {
            finish(r->request.get(), Response::text(400, "无法读取请求内容：" + error.message()));
            return;
          }
          if (n == 0) {
            // At end of stream the buffer is cut to the bytes actually read.
            r->data.resize(r->filled);
            Impl* impl = r->impl;
            impl->onBody(std::move(r));
            return;
          }
          r->filled += static_cast<std::size_t>(n);
          continueRead(std::move(r));
        },
        read.release());
  }

  // The caller must be one of the host's views. An Origin header must equal config.appOrigin
  // exactly; a request without Origin passes.
  void onBody(std::unique_ptr<BodyRead> read) {
    WebKitURISchemeRequest* request = read->request.get();
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    HostWindow* caller = view ? windowOf(G_OBJECT(view)) : nullptr;
    const auto origin = requestHeader(request, "Origin");
    if (!caller || (origin && *origin != config.appOrigin)) {
      finish(request, Response::text(403, "只有控制台窗口可以调用桌面功能。"));
      return;
    }
    // "/_host/invoke/exit_app" gives the route "invoke/exit_app", and dropping the seven
    // characters of "invoke/" leaves "exit_app".
    const std::string route = read->path.substr(std::string_view(kHostPathPrefix).size());
    if (route.starts_with("invoke/")) {
      invoke(std::move(read), caller->def->label, route.substr(7));
    } else if (route == "http") {
      httpRequest(std::move(read));
    } else if (route == "facility/updater-check" || route == "facility/updater-install") {
      updaterCall(std::move(read), caller->def->label, route == "facility/updater-install");
    } else if (route == "facility/clipboard-read") {
      clipboardRead(std::move(read));
    } else if (route.starts_with("facility/")) {
      // Dropping the nine characters of "facility/" gives the facility name. FacilityError answers
      // with its own text; other exceptions, such as JSON type errors from ill-shaped arguments,
      // get a generic one.
      try {
        const json args = parseArgs(read->data);
        finish(request, Response::jsonValue(facility(*caller, route.substr(9), args)));
      } catch (const FacilityError& e) {
        finish(request, Response::text(400, e.what()));
      } catch (const std::exception&) {
        // Arguments of the wrong shape: refused, never fatal to the host.
        finish(request, Response::text(400, "桌面功能 " + route.substr(9) + " 的参数无效。"));
      }
    } else {
      finish(request, Response::text(404, "未知的桌面功能：" + route + "。"));
    }
  }

  // An empty body is an empty object. Parsing does not throw; invalid JSON becomes a
  // FacilityError. Valid JSON that is not an object passes here and is refused by its user.
  static json parseArgs(const std::vector<std::byte>& body) {
    if (body.empty()) {
      return json::object();
    }
    const json parsed =
        json::parse(reinterpret_cast<const char*>(body.data()),
                    reinterpret_cast<const char*>(body.data()) + body.size(), nullptr, false);
    if (parsed.is_discarded()) {
      throw FacilityError("桌面功能的参数不是有效的 JSON。");
    }
    return parsed;
  }

  // ---- commands --------------------------------------------------------------------------

  static Response replyResponse(const bridge::Reply& reply) {
    // Success is the value as JSON with status 200; failure is status 400 with the failure
    // sentence as the body.
    return reply.ok ? Response::jsonValue(reply.value) : Response::text(400, reply.error);
  }

  void invoke(std::unique_ptr<BodyRead> read, const std::string& label,
              const std::string& command) {
    bridge::CommandCall call;
    call.command = command;
    call.windowLabel = label;
    // The upload takes the raw body and the lower-cased headers instead of JSON arguments.
    if (command == "upload_admin_attachment") {
      call.headers = requestHeaders(read->request.get());
      call.body = std::make_shared<const std::vector<std::byte>>(std::move(read->data));
    } else {
      try {
        call.args = parseArgs(read->data);
      } catch (const FacilityError&) {
        finish(read->request.get(),
               Response::text(400, "桌面命令 " + command + " 的参数不是有效的 JSON。"));
        return;
      }
    }
    // Runs on the main loop, so an immediate command is answered before this returns.
    auto outcome = bridge->dispatch(call);
    if (auto* reply = std::get_if<bridge::Reply>(&outcome)) {
      finish(read->request.get(), replyResponse(*reply));
    } else if (auto* task = std::get_if<bridge::BackgroundTask>(&outcome)) {
      // The request moves into a shared_ptr so the completion callback can hold it. The worker
      // runs the task through runBackground, which turns any throw into a failure reply.
      auto request = std::make_shared<GObjectPtr<WebKitURISchemeRequest>>(std::move(read->request));
      runOnWorker<bridge::Reply>(
          [task = std::move(*task)] { return bridge::runBackground(task); },
          [request](bridge::Reply reply) { finish(request->get(), replyResponse(reply)); });
    } else {
      // Kept unanswered; the request is released after the main loop ends.
      exitCalls.push_back(std::move(read->request));
    }
  }

  // The idle callback runs after the current dispatch has returned. It destroys each live window
  // and then quits the application. restart sets its flag before calling this.
  void exitApplication() {
    // Ends after this call returns, so the bridge finishes its bookkeeping first.
    g_idle_add(
        [](gpointer self) -> gboolean {
          auto* impl = static_cast<Impl*>(self);
          for (auto& [label, w] : impl->windows) {
            if (w.window) {
              gtk_widget_destroy(GTK_WIDGET(w.window));
            }
          }
          g_application_quit(G_APPLICATION(impl->application.get()));
          return G_SOURCE_REMOVE;
        },
        this);
  }

  // ---- HTTP on the pages' behalf ---------------------------------------------------------

  void httpRequest(std::unique_ptr<BodyRead> read) {
    // The request is described by the percent-encoded JSON header x-krov-http: an optional id
    // (default ""), then method, url and headers as [name, value] pairs. A missing or ill-typed
    // field answers 400; the POST body is the request body.
    WebKitURISchemeRequest* request = read->request.get();
    HttpRequest http;
    try {
      const auto meta = requestHeader(request, "x-krov-http");
      if (!meta) {
        throw std::runtime_error("missing");
      }
      // A header that does not decode becomes "", and parsing "" throws, so the answer is 400.
      const auto decoded = text::percentDecode(*meta);
      const json j = json::parse(decoded.value_or(""));
      http.id = j.value("id", "");
      http.method = j.at("method").get<std::string>();
      http.url = j.at("url").get<std::string>();
      for (const auto& h : j.at("headers")) {
        http.headers.emplace_back(h.at(0).get<std::string>(), h.at(1).get<std::string>());
      }
    } catch (const std::exception&) {
      finish(request, Response::text(400, "网络请求的描述无效。"));
      return;
    }
    http.body = std::move(read->data);
    // The worker holds its own shared pointer to the facility.
    auto facility = this->http;
    auto pending = std::make_shared<GObjectPtr<WebKitURISchemeRequest>>(std::move(read->request));
    // The page is answered once the status and headers are in; the body follows as it comes.
    struct ToPage : HttpReplySink {
      // The worker's link to the page. head answers the page with status and headers and a body
      // stream fed from the channel. body pushes each chunk into the channel, which buffers up to
      // kHttpBodyBuffer, and hands push's result back to the facility.
      std::shared_ptr<GObjectPtr<WebKitURISchemeRequest>> pending;
      std::shared_ptr<BodyChannel> channel = std::make_shared<BodyChannel>(kHttpBodyBuffer);
      bool started = false;

      void head(HttpResponse h) override {
        // Once set, a later failure can no longer become a 400 answer.
        started = true;
        json headers = json::array();
        for (const auto& [n, v] : h.headers) {
          headers.push_back({n, v});
        }
        const json meta{{"status", h.status}, {"statusText", h.statusText}, {"headers", headers}};
        Response out;
        out.contentType = "application/octet-stream";
        // Status, text and headers travel JSON-encoded and percent-encoded in one response header;
        // the scheme response itself keeps status 200.
        out.headers.emplace_back("x-krov-http-response", percentEncode(dumpJson(meta)));
        onMainLoop([pending = pending, channel = channel, out = std::move(out)] {
          GObjectPtr<GInputStream> stream(newBodyInputStream(channel));
          // size -1: the page reads the body as the channel delivers it.
          respond(pending->get(), out, stream.get(), -1);
        });
      }
      bool body(const std::byte* data, std::size_t size,
                const std::atomic<bool>& cancelled) override {
        return channel->push(data, size, cancelled);
      }
    };
    runOnWorker<std::optional<Response>>(
        [facility, pending, http = std::move(http)]() -> std::optional<Response> {
          // The sink lives on the worker's stack for the whole transfer.
          ToPage sink;
          sink.pending = pending;
          try {
            facility->stream(http, sink);
            // Marks the end of the body, so the page's read finishes.
            sink.channel->finish();
            return std::nullopt;
          } catch (const HttpFailure& e) {
            if (sink.started) {
              // Too late for a failed reply: the page's body read fails instead of ending short.
              sink.channel->fail(e.what());
              return std::nullopt;
            }
            // A failure before head answers 400. x-krov-http-failure names the kind: refused,
            // cancelled, or network for any other kind.
            Response out = Response::text(400, e.what());
            const char* kind = e.kind == HttpFailure::Kind::Refused     ? "refused"
                               : e.kind == HttpFailure::Kind::Cancelled ? "cancelled"
                                                                        : "network";
            out.headers.emplace_back("x-krov-http-failure", kind);
            return out;
          }
        },
        [pending](std::optional<Response> r) {
          // nullopt means head has already answered the page.
          if (r) {
            finish(pending->get(), std::move(*r));
          }
        });
  }

  // ---- clipboard -------------------------------------------------------------------------

  // The owner of the clipboard may be another program: ask and answer when it replies, so
  // the main loop never waits on it. No text on the clipboard reads as "".
  static void clipboardRead(std::unique_ptr<BodyRead> read) {
    // The request is sent now and answered in the callback. Null text becomes the empty JSON
    // string.
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gtk_clipboard_request_text(
        clipboard,
        [](GtkClipboard*, const gchar* text, gpointer data) {
          std::unique_ptr<BodyRead> r(static_cast<BodyRead*>(data));
          finish(r->request.get(), Response::jsonValue(text ? std::string(text) : std::string()));
        },
        read.release());
  }

  // ---- updater ---------------------------------------------------------------------------

  // Runs `fn` on the main loop; used by workers to reach the windows.
  static void onMainLoop(std::function<void()> fn) {
    // The function is heap-allocated and deleted by the destroy notify after it runs. GLib runs it
    // at once when the caller already owns the default main context.
    auto job = std::make_unique<std::function<void()>>(std::move(fn));
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        job.release(), [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  }

  // Check, or download and install with progress events to the calling window.
  void updaterCall(std::unique_ptr<BodyRead> read, const std::string& label, bool install) {
    // The worker captures this and a shared pointer to the updater. A check answers null when no
    // update is found, otherwise version, notes and pubDate, or null for a missing date. An
    // install answers null when it returns. Any exception answers 400 with its text.
    auto pending = std::make_shared<GObjectPtr<WebKitURISchemeRequest>>(std::move(read->request));
    auto up = updater;
    runOnWorker<Response>(
        [this, up, label, install]() -> Response {
          try {
            if (!install) {
              const auto info = up->check();
              if (!info) {
                return Response::jsonValue(nullptr);
              }
              return Response::jsonValue(
                  {{"version", info->version},
                   {"notes", info->notes},
                   {"pubDate", info->pubDate ? json(*info->pubDate) : json(nullptr)}});
            }
            up->downloadAndInstall([this, label](const update::UpdateProgress& p) {
              json event;
              switch (p.kind) {
                case update::UpdateProgress::Kind::Started:
                  event = {
                      {"event", "Started"},
                      {"contentLength", p.contentLength ? json(*p.contentLength) : json(nullptr)}};
                  break;
                case update::UpdateProgress::Kind::Progress:
                  event = {{"event", "Progress"}, {"chunkLength", p.chunkLength}};
                  break;
                case update::UpdateProgress::Kind::Finished:
                  event = {{"event", "Finished"}};
                  break;
              }
              // The progress is delivered on the main loop to the window that asked; deliver drops
              // it if that window is gone.
              onMainLoop([this, label, event] { deliver(label, kUpdateProgressEvent, event); });
            });
            return Response::jsonValue(nullptr);
          } catch (const std::exception& e) {
            return Response::text(400, e.what());
          }
        },
        [pending](Response r) { finish(pending->get(), std::move(r)); });
  }

  // ---- page facilities -------------------------------------------------------------------

  json facility(HostWindow& caller, const std::string& name, const json& args) {
    // Arguments must form an object; for example, [1, 2] is refused before any name is looked at.
    if (!args.is_object()) {
      throw FacilityError("桌面功能的参数必须是一个对象。");
    }
    if (name == "emit") {
      // The event name must pass isValidEventName, and the payload defaults to null. A string
      // target sends to that window alone. Without one, or with a non-string target, each window
      // is tried in label order.
      const std::string event = args.value("event", "");
      if (!bridge::isValidEventName(event)) {
        throw FacilityError("事件名称无效：" + event + "。");
      }
      const json payload = args.contains("payload") ? args["payload"] : json(nullptr);
      if (args.contains("target") && args["target"].is_string()) {
        deliver(args["target"].get<std::string>(), event, payload);
      } else {
        for (const auto& [label, w] : windows) {
          deliver(label, event, payload);
        }
      }
      return nullptr;
    }
    if (name == "window") {
      return windowControl(caller, args);
    }
    if (name == "app-info") {
      return {{"name", config.identity.productName},
              {"version", config.identity.version},
              {"identifier", config.identity.identifier}};
    }
    if (name == "open-url") {
      const std::string url = args.value("url", "");
      // GLib parses the scheme; only http and https URLs go to the desktop's default handler.
      GCharPtr scheme(g_uri_parse_scheme(url.c_str()));
      const std::string s = scheme ? scheme.get() : "";
      if (s != "http" && s != "https") {
        throw FacilityError("只能在浏览器中打开 http 或 https 链接。");
      }
      GErrorOut error;
      if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, error.out())) {
        throw FacilityError("无法打开链接：" + error.message());
      }
      return nullptr;
    }
    if (name == "restart") {
      // The flag is reported by restartRequested after run returns; the process itself only exits
      // here.
      restart = true;
      exitApplication();
      return nullptr;
    }
    if (name == "clipboard-write") {
      const std::string text = args.value("text", "");
      GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
      // The explicit length keeps text with embedded zero bytes whole. Storing asks the clipboard
      // manager to keep the text after the host exits.
      gtk_clipboard_set_text(clipboard, text.c_str(), static_cast<gint>(text.size()));
      gtk_clipboard_store(clipboard);
      return nullptr;
    }
    if (name == "intercept-close") {
      // A missing "enabled" turns interception off.
      caller.interceptClose = args.value("enabled", false);
      return nullptr;
    }
    if (name == "http-cancel") {
      // A missing id cancels with "".
      http->cancel(args.value("id", ""));
      return nullptr;
    }
    if (name == "ready") {
      // Start-up figures for the benchmark; silent unless asked for.
      if (g_getenv("KROV_REPORT_STARTUP")) {
        // startedAt is taken when Impl is built, in microseconds; 1,234,567 µs prints as 1234.6
        // ms.
        std::printf("krov-startup: %s first render %.1f ms after host start\n",
                    caller.def->label.c_str(),
                    static_cast<double>(g_get_monotonic_time() - startedAt) / 1000.0);
        std::fflush(stdout);
      }
      return nullptr;
    }
    throw FacilityError("未知的桌面功能：" + name + "。");
  }

  json windowControl(HostWindow& caller, const json& args) {
    // The label defaults to the caller's own; a non-string label is ignored.
    const std::string label = args.contains("label") && args["label"].is_string()
                                  ? args["label"].get<std::string>()
                                  : caller.def->label;
    const std::string op = args.value("op", "");
    HostWindow* w = liveWindow(label);
    // Asking whether a window exists is a lookup, not a failure.
    if (op == "exists") {
      // Answers false for an unknown or destroyed window instead of failing.
      return w != nullptr;
    }
    if (!w) {
      throw FacilityError("找不到窗口：" + label + "。");
    }
    GtkWindow* win = w->window;
    GtkWidget* widget = GTK_WIDGET(win);
    // An unrealized window reports no state, so it reads as neither maximized nor minimized.
    auto state = [&]() -> GdkWindowState {
      GdkWindow* gdk = gtk_widget_get_window(widget);
      return gdk ? gdk_window_get_state(gdk) : static_cast<GdkWindowState>(0);
    };
    if (op == "show") {
      gtk_widget_show(widget);
    } else if (op == "hide") {
      gtk_widget_hide(widget);
    } else if (op == "center") {
      centre(win);
    } else if (op == "setFocus") {
      gtk_window_present(win);
    } else if (op == "minimize") {
      gtk_window_iconify(win);
    } else if (op == "unminimize") {
      gtk_window_deiconify(win);
    } else if (op == "maximize") {
      // A spec that is not maximizable ignores maximize; unmaximize is not limited.
      if (w->def->maximizable) {
        gtk_window_maximize(win);
      }
    } else if (op == "unmaximize") {
      gtk_window_unmaximize(win);
    } else if (op == "toggleMaximize") {
      if (state() & GDK_WINDOW_STATE_MAXIMIZED) {
        gtk_window_unmaximize(win);
      } else if (w->def->maximizable) {
        gtk_window_maximize(win);
      }
    } else if (op == "close") {
      // Destroys the window at once, without delete-event, so interceptClose does not apply.
      gtk_widget_destroy(widget);
    } else if (op == "startDragging") {
      // Dragging needs a press recorded on this window's view.
      if (!w->lastPress) {
        throw FacilityError("没有可以开始拖动的鼠标按下。");
      }
      const auto& press = w->lastPress->button;
      gtk_window_begin_move_drag(win, static_cast<gint>(press.button),
                                 static_cast<gint>(press.x_root), static_cast<gint>(press.y_root),
                                 press.time);
    } else if (op == "isVisible") {
      return gtk_widget_get_visible(widget) != 0;
    } else if (op == "isMaximized") {
      return (state() & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    } else if (op == "isMinimized") {
      return (state() & GDK_WINDOW_STATE_ICONIFIED) != 0;
    } else if (op == "isFocused") {
      return gtk_window_is_active(win) != 0;
    } else if (op == "isResizable") {
      return gtk_window_get_resizable(win) != 0;
    } else if (op == "isMaximizable") {
      return w->def->maximizable;
    } else if (op == "isDecorated") {
      return gtk_window_get_decorated(win) != 0;
    } else if (op == "title") {
      return gtk_window_get_title(win) ? gtk_window_get_title(win) : "";
    } else if (op == "innerSize") {
      int width = 0, height = 0;
      gtk_window_get_size(win, &width, &height);
      return {{"width", width}, {"height", height}};
    } else if (op == "outerPosition") {
      int x = 0, y = 0;
      gtk_window_get_position(win, &x, &y);
      return {{"x", x}, {"y", y}};
    } else if (op == "scaleFactor") {
      return gtk_widget_get_scale_factor(widget);
    } else {
      throw FacilityError("未知的窗口操作：" + op + "。");
    }
    // Actions answer null; queries return above.
    return nullptr;
  }

  // Uses the window's monitor, else the primary one, else the first, and centres on its work area.
  // A 1920×1040 area at 0,0 and an 800×600 window give 560,220.
  static void centre(GtkWindow* win) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(win));
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(win));
    GdkMonitor* monitor = gdk ? gdk_display_get_monitor_at_window(display, gdk)
                              : gdk_display_get_primary_monitor(display);
    if (!monitor) {
      monitor = gdk_display_get_monitor(display, 0);
    }
    if (!monitor) {
      return;
    }
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    int width = 0, height = 0;
    gtk_window_get_size(win, &width, &height);
    gtk_window_move(win, area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
  }

  // An unknown or destroyed window drops the event silently. Event and payload go in as JSON
  // literals, and a page without the receiver ignores the call.
  void deliver(const std::string& label, const std::string& event, const json& payload) {
    HostWindow* w = liveWindow(label);
    if (!w || !w->view) {
      return;
    }
    const std::string script = "window.__krovHostReceive && window.__krovHostReceive(" +
                               dumpJson(event) + ", " + dumpJson(payload) + ");";
    webkit_web_view_evaluate_javascript(w->view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
  }

  // ---- single instance -------------------------------------------------------------------

  void onSecondLaunch(const std::vector<std::string>& args, const std::string& /*cwd*/) {
    // Arguments that form a jump-list action are queued, and the main window is told the new id
    // and action.
    if (auto queued = queue->queueFromArguments(args)) {
      deliver(std::string(app::kMainLabel), "krov:windows-jump-list-action-queued",
              {{"id", queued->id}, {"action", queued->action}});
    }
    // A window is present when its entry is live, and visible when GTK shows it.
    auto presence = [this](std::string_view label) {
      HostWindow* w = liveWindow(label);
      return app::WindowPresence{w != nullptr,
                                 w != nullptr && gtk_widget_get_visible(GTK_WIDGET(w->window))};
    };
    // windowToBringForward picks the window from the two presences; nullopt leaves everything as
    // it is.
    const auto chosen =
        app::windowToBringForward(presence(app::kMainLabel), presence(app::kLoginLabel));
    if (!chosen) {
      return;
    }
    HostWindow* w = liveWindow(*chosen);
    // The chosen window is restored, shown and raised.
    gtk_window_deiconify(w->window);
    gtk_widget_show(GTK_WIDGET(w->window));
    gtk_window_present(w->window);
  }

  // The first invocation is the primary instance's own command line and starts the host. A
  // start-up failure is logged and quits with status 1. Later invocations come from other launches
  // and go to onSecondLaunch.
  static int onCommandLine(GApplication*, GApplicationCommandLine* commandLine, gpointer self) {
    auto* impl = static_cast<Impl*>(self);
    int argc = 0;
    // argv is copied into strings before GLib's array is freed.
    gchar** argv = g_application_command_line_get_arguments(commandLine, &argc);
    std::vector<std::string> args(argv, argv + argc);
    g_strfreev(argv);
    if (!impl->started) {
      impl->started = true;
      try {
        impl->startUp();
      } catch (const std::exception& e) {
        std::fprintf(stderr, "krov-admin: start-up failed: %s\n", e.what());
        g_application_quit(G_APPLICATION(impl->application.get()));
        return 1;
      }
      return 0;
    }
    const char* cwd = g_application_command_line_get_cwd(commandLine);
    impl->onSecondLaunch(args, cwd ? cwd : "");
    return 0;
  }

  // Set when Impl is constructed; the "ready" facility measures from here.
  gint64 startedAt = g_get_monotonic_time();
};

HostApplication::HostApplication(app::AppConfig config, app::HostOptions options)
    : impl_(std::make_unique<Impl>(std::move(config), std::move(options))) {}

HostApplication::~HostApplication() = default;

bool HostApplication::restartRequested() const { return impl_->restart; }

std::filesystem::path HostApplication::restartPath() const {
  // Empty when start-up never created the updater.
  return impl_->updater ? impl_->updater->installPath() : std::filesystem::path{};
}

int HostApplication::run(int argc, char** argv) {
  Impl& impl = *impl_;
  // With HANDLES_COMMAND_LINE, the primary instance gets its own command line and remote ones
  // through the same signal.
  auto flags = G_APPLICATION_HANDLES_COMMAND_LINE;
  // WebDriver starts fresh instances side by side: no hand-over in automation mode, unless a
  // test of the hand-over itself asks for it.
  const bool unique = !impl.options.automation || impl.options.devSingleInstance;
  if (!unique) {
    flags = static_cast<GApplicationFlags>(flags | G_APPLICATION_NON_UNIQUE);
  }
  impl.application.reset(gtk_application_new(impl.config.identity.identifier.c_str(), flags));
  g_signal_connect(impl.application.get(), "command-line", G_CALLBACK(&Impl::onCommandLine), &impl);

  GErrorOut error;
  // Registering before run tells whether this process is the primary instance or a remote one.
  if (!g_application_register(G_APPLICATION(impl.application.get()), nullptr, error.out())) {
    throw std::runtime_error("cannot register the application: " + error.message());
  }
  const bool remote = g_application_get_is_remote(G_APPLICATION(impl.application.get()));
  // With no session bus, a lock file decides instead. A second instance forwards argv and the
  // working folder to the first, exiting 0 when it was handed over and 1 otherwise.
  if (unique && !remote &&
      !g_application_get_dbus_connection(G_APPLICATION(impl.application.get()))) {
    // No session bus: GApplication cannot see other instances, the lock file can.
    impl.instanceGuard =
        std::make_unique<InstanceGuard>(runtimeDirectory(impl.config.identity.identifier));
    if (!impl.instanceGuard->acquired()) {
      GCharPtr cwd(g_get_current_dir());
      const bool handed =
          impl.instanceGuard->forward({std::vector<std::string>(argv, argv + argc), cwd.get()});
      if (!handed) {
        std::fprintf(stderr, "krov-admin: the running instance did not answer\n");
      }
      return handed ? 0 : 1;
    }
  }
  // A polite stop ends the loop, so the instance's files and web data are left in order.
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    // SIGTERM, SIGINT and SIGHUP quit through the main loop. Each handler removes itself after its
    // first signal.
    g_unix_signal_add(
        signal,
        [](gpointer app) -> gboolean {
          g_application_quit(G_APPLICATION(app));
          return G_SOURCE_REMOVE;
        },
        impl.application.get());
  }
  // In a remote instance this forwards the command line to the primary one and returns.
  const int status = g_application_run(G_APPLICATION(impl.application.get()), argc, argv);
  // Unanswered exit calls and windows go before the application object.
  impl.exitCalls.clear();
  // The exit calls are released first, then the windows and then the guard, all before Impl and
  // its application object are destroyed.
  impl.windows.clear();
  impl.instanceGuard.reset();
  return status;
}

}  // namespace krov::platform
