// The window on Linux: GTK 3 + WebKitGTK. The embedded UI is served through the custom scheme
// orvela://app/, which WebKit treats as a secure origin with persistent storage.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <string>

#include "host/assets/assets.h"
#include "host/common/text.h"
#include "host/platform/platform.h"
#include "src/main/bridge.h"
#include "src/main/window.h"

namespace norvane {

namespace {

// Channel name of the page-to-host bridge; it must match the "::orvela" detail of the signal
// connected in open and the messageHandlers.orvela name in the injected bridge script, or page
// calls reach no handler.
constexpr const char* kChannel = "orvela";

// Which WebKit hardware-acceleration policy the window uses; NORVANE_HARDWARE_ACCELERATION lets
// the start-up benchmark compare both on the same build.
WebKitHardwareAccelerationPolicy acceleration_policy() {
  auto choice = platform::env("NORVANE_HARDWARE_ACCELERATION");
  // Only the exact text "always" turns acceleration on; unset, empty or any other value (including
  // "ALWAYS") gives NEVER.
  if (choice && *choice == "always") return WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
  return WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
}

// Where a call's answer goes back to the page, and the answer once the queue has it.
struct PendingReply {
  // Both pointers hold references taken in on_bridge_message and released in on_answer_ready; the
  // struct lives on the heap from one to the other, so each page call gets exactly one reply.
  WebKitScriptMessageReply* reply = nullptr;
  JSCContext* js = nullptr;
  std::string answer;
};

// open must run before run; create_window_shell does both in that order. Every GLib callback
// receives `this` as user data, so the shell must outlive the GTK main loop.
class GtkWindowShell final : public WindowShell {
 public:
  GtkWindowShell(const AppContext& context, const CommandTable& commands, const WindowOptions& options)
      : context_(context), commands_(commands), options_(options) {}

  // The bridge goes first, while the web context still exists; web_context_ is the only object
  // whose reference this class keeps, since the view and content manager belong to the window.
  ~GtkWindowShell() override {
    bridge_.reset();  // answers what is queued, then stops its thread
    if (web_context_) g_object_unref(web_context_);
  }

  void open() {
    // Without acceleration neither GTK's OpenGL probe when the display opens nor WebKit's check
    // for its DMA-BUF renderer is of any use; together they cost about 150 ms of every start.
    // A value set in the environment wins. GTK reads its variable once, here, so it is taken back
    // at once: programs opened later (a PDF viewer) do not inherit it.
    const bool unaccelerated = acceleration_policy() == WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
    // Set only when the environment has no GDK_GL of its own, so a user's value is neither
    // overwritten nor removed afterwards.
    const bool own_gdk_gl = unaccelerated && g_getenv("GDK_GL") == nullptr;
    if (own_gdk_gl) g_setenv("GDK_GL", "disable", TRUE);
    // The FALSE overwrite flag keeps any value already set; unlike GDK_GL this one stays set for
    // the process.
    if (unaccelerated) g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
    // False when no display can be opened; GDK_GL is taken back before throwing, so the failure
    // path leaves the environment as it found it.
    const bool displayed = gtk_init_check(nullptr, nullptr);
    if (own_gdk_gl) g_unsetenv("GDK_GL");
    if (!displayed) throw std::runtime_error("aucun affichage graphique n'est disponible");

    std::error_code ec;
    std::filesystem::create_directories(context_.webview_data_dir, ec);
    std::filesystem::create_directories(context_.webview_cache_dir, ec);
    const std::string data_dir = platform::path_to_utf8(context_.webview_data_dir);
    const std::string cache_dir = platform::path_to_utf8(context_.webview_cache_dir);

    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
    web_context_ = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    // The document-viewer model keeps WebKit's caching minimal; pages are served from memory
    // anyway and marked no-store.
    webkit_web_context_set_cache_model(web_context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    webkit_web_context_register_uri_scheme(web_context_, kAppScheme, &GtkWindowShell::on_scheme_request, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
    webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAppScheme);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    g_signal_connect(content, "script-message-with-reply-received::orvela",
                     G_CALLBACK(&GtkWindowShell::on_bridge_message), this);
    // Registered with a null world name, so the handler is reachable from the pages' own scripts
    // in the default world.
    webkit_user_content_manager_register_script_message_handler_with_reply(content, kChannel, nullptr);
    // Injected at document start so the bridge exists before any script of the page runs; the
    // expression is how the bridge script hands a text to the host.
    add_script(content, bridge_script("window.webkit.messageHandlers.orvela.postMessage(text)"),
               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START);
    // Added at document end, after the bridge, so a test script can call it.
    if (!options_.extra_script.empty()) add_script(content, options_.extra_script, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END);

    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "user-content-manager",
                                         content, nullptr));
    g_object_unref(content);
    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    // The same policy that decided the GDK_GL and DMA-BUF settings above, so GTK and WebKit agree.
    webkit_settings_set_hardware_acceleration_policy(settings, acceleration_policy());
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(&GtkWindowShell::on_decide_policy), this);
    // A null answer from on_create refuses every window.open.
    g_signal_connect(view_, "create", G_CALLBACK(&GtkWindowShell::on_create), this);
    g_signal_connect(view_, "print", G_CALLBACK(&GtkWindowShell::on_print), this);

    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), context_.settings.window_title.c_str());
    gtk_widget_set_name(window_, context_.settings.window_label.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window_), context_.settings.window_width, context_.settings.window_height);
    GdkGeometry limits{};
    limits.min_width = context_.settings.min_width;
    limits.min_height = context_.settings.min_height;
    // Only the minimum size is constrained; the window can grow freely.
    gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &limits, GDK_HINT_MIN_SIZE);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    g_signal_connect(window_, "destroy", G_CALLBACK(&GtkWindowShell::on_destroy), this);
    // A termination request closes the window the way the user would, so the web view shuts
    // down cleanly and its storage is flushed.
    g_unix_signal_add(SIGTERM, &GtkWindowShell::on_terminate, this);
    g_unix_signal_add(SIGINT, &GtkWindowShell::on_terminate, this);

    // Built before the first load: on_bridge_message dereferences bridge_ without a check.
    bridge_ = std::make_unique<BridgeQueue>(commands_);

    const std::string start = std::string(kAppOrigin) + "/" + context_.settings.window_page;
    webkit_web_view_load_uri(view_, start.c_str());
    gtk_widget_show_all(window_);
  }

  // Blocks until on_destroy or on_terminate quits the loop.
  void run() override { gtk_main(); }

 private:
  static void add_script(WebKitUserContentManager* content, const std::string& source,
                         WebKitUserScriptInjectionTime when) {
    // Top frame only: iframes, such as print frames, get neither the bridge nor the test script.
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, when,
                                                      nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }

  static void finish_with(WebKitURISchemeRequest* request, int status, std::string_view body,
                          std::string_view content_type) {
    // The stream reads `body` in place without copying, so callers pass only memory that outlives
    // the response: embedded file bytes or a string literal.
    GInputStream* stream = g_memory_input_stream_new_from_data(body.data(), static_cast<gssize>(body.size()), nullptr);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
    // WebKit's content type takes the bare MIME type, so "text/plain; charset=utf-8" becomes
    // "text/plain"; the full value with its charset still goes out as a header.
    const std::string mime(content_type.substr(0, content_type.find(';')));
    webkit_uri_scheme_response_set_content_type(response, mime.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", std::string(content_type).c_str());
    soup_message_headers_append(headers, "Content-Security-Policy", window_content_security_policy().c_str());
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
  }

  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer) {
    const char* raw = webkit_uri_scheme_request_get_path(request);
    // Decoded, then stripped of leading slashes: "/%69ndex.html" gives "index.html", and "/" or an
    // empty path falls back to "index.html".
    std::string name = text::percent_decode(raw ? raw : "");
    name.erase(0, name.find_first_not_of('/'));
    if (name.empty()) name = "index.html";
    std::optional<assets::EmbeddedFile> file;
    // A name that fails is_safe_asset_name is never looked up and gets the same 404 as a missing
    // file.
    if (text::is_safe_asset_name(name)) file = assets::find(name);
    if (!file) {
      finish_with(request, 404, "Not Found", "text/plain; charset=utf-8");
      return;
    }
    // The bytes live in the program image for its whole life: no copy needed.
    finish_with(request, 200, file->bytes, file->content_type);
  }

  // The embedded origin, its object URLs (previews, printable frames) and empty frames.
  static bool stays_in_app(const char* uri) {
    if (uri == nullptr) return false;
    const std::string_view u(uri);
    const std::string app = std::string(kAppOrigin) + "/";
    const std::string blob = "blob:" + app;
    return u.substr(0, app.size()) == app || u.substr(0, blob.size()) == blob || u == "about:blank" ||
           u == "about:srcdoc";
  }

  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer) {
    // Returning TRUE means the decision was made here; FALSE for other types, such as response
    // decisions, leaves them to WebKit.
    switch (type) {
      case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
        auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
        WebKitURIRequest* req = webkit_navigation_action_get_request(action);
        const char* uri = webkit_uri_request_get_uri(req);
        // The window never leaves the embedded origin; outside links go through ouvrir_url_externe.
        if (stays_in_app(uri)) {
          webkit_policy_decision_use(decision);
        } else {
          // Ignored, not opened elsewhere: the link simply does nothing inside the window.
          webkit_policy_decision_ignore(decision);
        }
        return TRUE;
      }
      case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
        // Requests for a new window are always refused; the page stays one window.
        webkit_policy_decision_ignore(decision);
        return TRUE;
      default:
        return FALSE;
    }
  }

  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

  // window.print() (of the page or of its print frame) opens the system print dialog. WebKit's
  // own dialog runs a nested main loop, in which a session end could not close the window; this
  // one is an ordinary modal window on A4 paper, and the operation prints once it is accepted.
  static gboolean on_print(WebKitWebView*, WebKitPrintOperation* operation, gpointer self) {
    auto* shell = static_cast<GtkWindowShell*>(self);
    // Once the window is destroyed, a print request is taken as handled and nothing is shown.
    if (!shell->window_) return TRUE;
    GtkWidget* dialog = gtk_print_unix_dialog_new("Imprimer", GTK_WINDOW(shell->window_));
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    GtkPageSetup* setup = gtk_page_setup_new();
    GtkPaperSize* a4 = gtk_paper_size_new(GTK_PAPER_NAME_A4);
    gtk_page_setup_set_paper_size_and_default_margins(setup, a4);
    gtk_paper_size_free(a4);
    gtk_print_unix_dialog_set_page_setup(GTK_PRINT_UNIX_DIALOG(dialog), setup);
    g_object_unref(setup);
    gtk_print_unix_dialog_set_embed_page_setup(GTK_PRINT_UNIX_DIALOG(dialog), TRUE);
    // What WebKit's print operation does itself, as its own dialog offers.
    gtk_print_unix_dialog_set_manual_capabilities(
        GTK_PRINT_UNIX_DIALOG(dialog),
        static_cast<GtkPrintCapabilities>(GTK_PRINT_CAPABILITY_NUMBER_UP | GTK_PRINT_CAPABILITY_NUMBER_UP_LAYOUT |
                                          GTK_PRINT_CAPABILITY_PAGE_SET | GTK_PRINT_CAPABILITY_REVERSE |
                                          GTK_PRINT_CAPABILITY_COPIES | GTK_PRINT_CAPABILITY_COLLATE |
                                          GTK_PRINT_CAPABILITY_SCALE));
    // The extra reference keeps the operation alive until the dialog answers; on_print_response
    // releases it on every response, accepted or not.
    g_signal_connect(dialog, "response", G_CALLBACK(&GtkWindowShell::on_print_response), g_object_ref(operation));
    gtk_widget_show(dialog);
    return TRUE;
  }

  static void on_print_response(GtkDialog* dialog, gint response, gpointer data) {
    auto* operation = WEBKIT_PRINT_OPERATION(data);
    if (response == GTK_RESPONSE_OK) {
      auto* unix_dialog = GTK_PRINT_UNIX_DIALOG(dialog);
      GtkPrintSettings* settings = gtk_print_unix_dialog_get_settings(unix_dialog);
      // Copies the chosen printer into the settings so the operation prints on it.
      if (GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(unix_dialog)) {
        gtk_print_settings_set_printer(settings, gtk_printer_get_name(printer));
      }
      webkit_print_operation_set_print_settings(operation, settings);
      webkit_print_operation_set_page_setup(operation, gtk_print_unix_dialog_get_page_setup(unix_dialog));
      // The dialog returned a new settings object, so this reference is released once the
      // operation has its values.
      g_object_unref(settings);
      webkit_print_operation_print(operation);
    }
    g_object_unref(operation);
    // The dialog is destroyed on every response, including cancel and close.
    gtk_widget_destroy(GTK_WIDGET(dialog));
  }

  static void on_destroy(GtkWidget*, gpointer self) {
    // Cleared first so on_print and on_terminate never touch a destroyed widget.
    static_cast<GtkWindowShell*>(self)->window_ = nullptr;
    gtk_main_quit();
  }

  static gboolean on_terminate(gpointer self) {
    auto* shell = static_cast<GtkWindowShell*>(self);
    if (shell->window_) {
      // Closing as the user would: destruction emits "destroy", and on_destroy quits the loop.
      gtk_widget_destroy(shell->window_);
    } else {
      gtk_main_quit();
    }
    // The source is removed after handling, so each of SIGTERM and SIGINT runs this at most once.
    return G_SOURCE_REMOVE;
  }

  static gboolean on_bridge_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                    gpointer self) {
    // References are taken because the reply is sent later, from on_answer_ready, after this
    // handler has returned.
    auto* pending = new PendingReply{webkit_script_message_reply_ref(reply),
                                     JSC_CONTEXT(g_object_ref(jsc_value_get_context(message))), {}};
    std::string text;  // anything but a string is an invalid call, answered as such
    if (jsc_value_is_string(message)) {
      char* raw = jsc_value_to_string(message);
      text = raw;
      g_free(raw);
    }
    // The completion may run off the main thread (the queue has a thread of its own), so it only
    // stores the answer and defers the reply to the main loop through g_idle_add.
    static_cast<GtkWindowShell*>(self)->bridge_->post(std::move(text), [pending](std::string answer) {
      pending->answer = std::move(answer);
      g_idle_add(&GtkWindowShell::on_answer_ready, pending);
    });
    // TRUE tells WebKit the reply will be sent, so the page's promise waits for it.
    return TRUE;
  }

  static gboolean on_answer_ready(gpointer data) {
    // The unique_ptr frees the PendingReply after the references taken in on_bridge_message are
    // dropped below.
    std::unique_ptr<PendingReply> pending(static_cast<PendingReply*>(data));
    JSCValue* value = jsc_value_new_string(pending->js, pending->answer.c_str());
    webkit_script_message_reply_return_value(pending->reply, value);
    g_object_unref(value);
    webkit_script_message_reply_unref(pending->reply);
    g_object_unref(pending->js);
    return G_SOURCE_REMOVE;
  }

  // Both references must outlive the shell; options_ is copied.
  const AppContext& context_;
  const CommandTable& commands_;
  WindowOptions options_;
  WebKitWebContext* web_context_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GtkWidget* window_ = nullptr;

  std::unique_ptr<BridgeQueue> bridge_;
};

}  // namespace

std::unique_ptr<WindowShell> create_window_shell(const AppContext& context, const CommandTable& commands,
                                                 const WindowOptions& options) {
  auto shell = std::make_unique<GtkWindowShell>(context, commands, options);
  // open throws only before anything is allocated, so the unique_ptr's destructor then finds only
  // a null bridge_ and a null web_context_ to release.
  shell->open();
  return shell;
}

}  // namespace norvane
