#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "core/bridge_message.hpp"
#include "core/identity.hpp"
#include "core/json_reader.hpp"
#include "core/text.hpp"
#include "platform/platform.hpp"
#include "platform/web_shell.hpp"
#include "platform/window.hpp"

namespace ovelune::platform {
namespace {

// Name of the script message channel; the page sees it only through the bridge object below.
constexpr const char* k_channel = "maveko";

// The watchdog pings the page every second; a page that has not answered in time is reloaded.
constexpr gint64 k_hang_limit_us = gint64{k_page_hang_limit_ms} * 1000;

struct Window {
  const core::AssetTable* assets = nullptr;
  const core::CommandDispatcher* commands = nullptr;
  core::KeptTexts kept_texts;  // UI thread only
  bool automation = false;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  bool page_committed = false;
  bool ping_pending = false;
  gint64 ping_sent_us = 0;
  guint generation = 0;  // bumped at each reload so that stale pings are ignored
  // Tests only (automation on and asked for by the environment): prints to this PDF without a dialog.
  std::optional<std::string> print_file_uri;
  bool printing = false;  // UI thread only; one print at a time
};

// ---- custom scheme ------------------------------------------------------------------------

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* w = static_cast<Window*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (!w->assets->resolve(path != nullptr ? path : "")) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not Found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // The bytes stay alive for the whole process (the table keeps them), so no copy is needed.
  const SchemeAnswer answer = answer_asset_request(*w->assets, path != nullptr ? path : "", core::k_origin);
  GInputStream* stream =
      g_memory_input_stream_new_from_data(answer.body.data(), static_cast<gssize>(answer.body.size()), nullptr);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(answer.body.size()));
  // Once explicit headers are set, the view takes the type from them only.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : answer.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

// ---- bridge -------------------------------------------------------------------------------

struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  core::CommandAnswer answer;
  bool resend = false;  // asks the page for the same call with its texts whole
};

gboolean deliver_reply(gpointer data) {
  auto* pending = static_cast<PendingReply*>(data);
  if (pending->resend) {
    JSCValue* value = jsc_value_new_object(pending->context, nullptr, nullptr);
    JSCValue* yes = jsc_value_new_boolean(pending->context, TRUE);
    jsc_value_object_set_property(value, "renvoyer", yes);
    webkit_script_message_reply_return_value(pending->reply, value);
    g_object_unref(yes);
    g_object_unref(value);
  } else if (pending->answer.ok) {
    JSCValue* value = pending->answer.resultat ? jsc_value_new_string(pending->context, pending->answer.resultat->c_str())
                                               : jsc_value_new_undefined(pending->context);
    webkit_script_message_reply_return_value(pending->reply, value);
    g_object_unref(value);
  } else {
    webkit_script_message_reply_return_error_message(pending->reply, pending->answer.erreur.c_str());
  }
  webkit_script_message_reply_unref(pending->reply);
  g_object_unref(pending->context);
  delete pending;  // NOLINT(cppcoreguidelines-owning-memory): handed over through the main loop
  return G_SOURCE_REMOVE;
}

std::optional<std::string> text_of(JSCValue* value) {
  std::optional<std::string> text;
  if (value != nullptr && jsc_value_is_string(value)) {
    gchar* raw = jsc_value_to_string(value);
    text.emplace(raw);
    g_free(raw);
  }
  return text;
}

/// The text members of a plain object, in its own order.
std::vector<std::pair<std::string, std::string>> text_members(JSCValue* object) {
  std::vector<std::pair<std::string, std::string>> out;
  if (object == nullptr || !jsc_value_is_object(object)) return out;
  gchar** keys = jsc_value_object_enumerate_properties(object);
  for (gchar** key = keys; key != nullptr && *key != nullptr; ++key) {
    JSCValue* value = jsc_value_object_get_property(object, *key);
    if (std::optional<std::string> text = text_of(value)) out.emplace_back(*key, std::move(*text));
    g_object_unref(value);
  }
  g_strfreev(keys);
  return out;
}

/// The message's members as the bridge script builds them; nothing when its name or JSON part is missing.
std::optional<core::BridgeMessage> read_message(JSCValue* message) {
  if (!jsc_value_is_object(message)) return std::nullopt;
  const auto member = [message](const char* name) { return jsc_value_object_get_property(message, name); };
  JSCValue* nom = member("nom");
  JSCValue* json = member("json");
  std::optional<std::string> command = text_of(nom);
  std::optional<std::string> json_text = text_of(json);
  g_object_unref(nom);
  g_object_unref(json);
  if (!command || command->empty() || !json_text) return std::nullopt;
  core::BridgeMessage out{std::move(*command), std::move(*json_text), {}, {}, {}};
  JSCValue* textes = member("textes");
  JSCValue* gardes = member("gardes");
  JSCValue* nommes = member("nommes");
  out.texts = text_members(textes);
  for (auto& [key, id] : text_members(gardes)) out.kept_as.insert_or_assign(std::move(key), std::move(id));
  for (auto& [key, id] : text_members(nommes)) out.named.insert_or_assign(std::move(key), std::move(id));
  g_object_unref(textes);
  g_object_unref(gardes);
  g_object_unref(nommes);
  return out;
}

gboolean on_script_message(WebKitUserContentManager* /*manager*/, JSCValue* message, WebKitScriptMessageReply* reply,
                           gpointer data) {
  auto* w = static_cast<Window*>(data);
  auto* pending = new PendingReply{webkit_script_message_reply_ref(reply),  // NOLINT(cppcoreguidelines-owning-memory)
                                   JSC_CONTEXT(g_object_ref(jsc_value_get_context(message))),
                                   {false, std::nullopt, "Requête invalide pour l'hôte"}};
  std::optional<core::BridgeMessage> read = read_message(message);
  if (!read) {
    g_idle_add(deliver_reply, pending);
    return TRUE;
  }
  std::string name = read->name;
  // Messages arrive in the order the page sent them, so the kept texts follow the page's own.
  core::BridgeArguments arguments = core::bridge_arguments(std::move(*read), *w->commands, w->kept_texts);
  if (arguments.resend) {
    pending->resend = true;
    g_idle_add(deliver_reply, pending);
    return TRUE;
  }
  // Commands may block (file writes, sockets): run them off the UI thread, answer on it.
  std::thread([commands = w->commands, name = std::move(name), arguments = std::move(arguments.arguments), pending] {
    pending->answer = commands->dispatch(name, arguments);
    g_idle_add(deliver_reply, pending);
  }).detach();
  return TRUE;
}

// ---- navigation and downloads ------------------------------------------------------------

gboolean on_decide_policy(WebKitWebView* /*view*/, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer /*data*/) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
      auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      const bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
      switch (choose_navigation(uri != nullptr ? uri : "", core::k_origin, new_window)) {
        case NavigationChoice::Allow:
          webkit_policy_decision_use(decision);
          break;
        case NavigationChoice::Download:
          webkit_policy_decision_download(decision);
          break;
        case NavigationChoice::Refuse:
          webkit_policy_decision_ignore(decision);
          break;
      }
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      if (!webkit_response_policy_decision_is_mime_type_supported(response)) {
        webkit_policy_decision_download(decision);
        return TRUE;
      }
      return FALSE;
    }
  }
  return FALSE;
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer /*data*/) {
  const std::filesystem::path destination = download_destination(suggested != nullptr ? suggested : "");
  gchar* uri = g_filename_to_uri(destination.c_str(), nullptr, nullptr);
  if (uri == nullptr) return FALSE;
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, uri);
  g_free(uri);
  return TRUE;
}

void on_download_started(WebKitWebContext* /*context*/, WebKitDownload* download, gpointer data) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), data);
}

// ---- watchdog -----------------------------------------------------------------------------

void load_start_page(Window* w) {
  w->page_committed = false;
  w->ping_pending = false;
  ++w->generation;
  webkit_web_view_load_uri(w->view, std::string(core::k_start_url).c_str());
}

struct Ping {
  Window* window;
  guint generation;
};

void on_ping_answer(GObject* view, GAsyncResult* result, gpointer data) {
  auto* ping = static_cast<Ping*>(data);
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
  if (value != nullptr) g_object_unref(value);
  if (ping->generation == ping->window->generation) ping->window->ping_pending = false;
  delete ping;  // NOLINT(cppcoreguidelines-owning-memory)
}

gboolean on_watchdog_tick(gpointer data) {
  auto* w = static_cast<Window*>(data);
  if (w->window == nullptr) return G_SOURCE_REMOVE;  // closed; the application is ending
  if (!w->page_committed) return G_SOURCE_CONTINUE;
  const gint64 now = g_get_monotonic_time();
  if (w->ping_pending) {
    if (now - w->ping_sent_us > k_hang_limit_us) {
      g_warning("La page ne répond plus : redémarrage du moteur web.");
      webkit_web_view_terminate_web_process(w->view);
      load_start_page(w);
    }
    return G_SOURCE_CONTINUE;
  }
  w->ping_pending = true;
  w->ping_sent_us = now;
  webkit_web_view_evaluate_javascript(w->view, "1", -1, nullptr, nullptr, nullptr, on_ping_answer,
                                      new Ping{w, w->generation});  // NOLINT(cppcoreguidelines-owning-memory)
  return G_SOURCE_CONTINUE;
}

void on_load_changed(WebKitWebView* /*view*/, WebKitLoadEvent event, gpointer data) {
  // Armed from the commit, not the end of the load: a web process that hangs while the page
  // is still loading must be replaced too.
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<Window*>(data)->page_committed = true;
}

void on_web_process_terminated(WebKitWebView* /*view*/, WebKitWebProcessTerminationReason reason, gpointer data) {
  // Reload after a crash; a termination we asked for has already reloaded.
  if (reason != WEBKIT_WEB_PROCESS_TERMINATED_BY_API) load_start_page(static_cast<Window*>(data));
}

// ---- automation (tests) -------------------------------------------------------------------

WebKitWebView* on_automation_create_view(WebKitAutomationSession* /*session*/, gpointer data) {
  return static_cast<Window*>(data)->view;
}

void on_automation_started(WebKitWebContext* /*context*/, WebKitAutomationSession* session, gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, std::string(core::k_application_id).c_str());
  webkit_application_info_set_version(info, core::k_version_major, core::k_version_minor, core::k_version_patch);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), data);
}

void on_view_close(WebKitWebView* /*view*/, gpointer data) { gtk_widget_destroy(static_cast<Window*>(data)->window); }

// ---- printing -----------------------------------------------------------------------------

// The page hands over a whole HTML document (images inlined as data URLs).
constexpr std::size_t k_max_print_page_bytes = 64U * 1024U * 1024U;
constexpr double k_portrait_margin_mm = 12;
constexpr double k_landscape_margin_mm = 10;

enum class PrintOrientation { Portrait, Landscape };

/// One print request from the page, answered through `done` once the printer has the pages or
/// the user cancelled the dialog. Lives on the UI thread from `start_print` on.
struct PrintJob {
  Window* window = nullptr;
  std::string html;
  PrintOrientation orientation = PrintOrientation::Portrait;
  std::promise<Result<std::string>> done;
  bool answered = false;
  bool started = false;
  bool holds_printer = false;   // this job set Window::printing
  GtkWidget* holder = nullptr;  // offscreen window that hosts the view being printed
  WebKitWebView* view = nullptr;
  WebKitPrintOperation* operation = nullptr;
};

gboolean release_print_job(gpointer data) {
  auto* job = static_cast<PrintJob*>(data);
  if (job->operation != nullptr) g_object_unref(job->operation);
  if (job->holder != nullptr) gtk_widget_destroy(job->holder);
  delete job;  // NOLINT(cppcoreguidelines-owning-memory): owned by the UI thread since start_print
  return G_SOURCE_REMOVE;
}

/// Answers the page once, then frees the job from the main loop (never inside a WebKit signal).
void finish_print(PrintJob* job, Result<std::string> outcome) {
  if (job->answered) return;
  job->answered = true;
  if (job->holds_printer) job->window->printing = false;
  job->done.set_value(std::move(outcome));
  g_idle_add(release_print_job, job);
}

/// GTK names its file printer in the user's language; it is the virtual printer that takes PDF.
std::optional<std::string> file_printer_name() {
  std::optional<std::string> name;
  gtk_enumerate_printers(
      +[](GtkPrinter* printer, gpointer data) -> gboolean {
        auto* found = static_cast<std::optional<std::string>*>(data);
        if (gtk_printer_is_virtual(printer) && gtk_printer_accepts_pdf(printer)) {
          found->emplace(gtk_printer_get_name(printer));
          return TRUE;
        }
        return FALSE;
      },
      &name, nullptr, TRUE);
  return name;
}

/// A4 in the page's orientation, with the margins of its @page rule: the print operation takes
/// neither from the document itself.
GtkPageSetup* page_setup_for(PrintOrientation orientation) {
  GtkPageSetup* setup = gtk_page_setup_new();
  GtkPaperSize* a4 = gtk_paper_size_new(GTK_PAPER_NAME_A4);
  gtk_page_setup_set_paper_size(setup, a4);
  gtk_paper_size_free(a4);
  double margin = k_portrait_margin_mm;
  switch (orientation) {
    case PrintOrientation::Portrait:
      gtk_page_setup_set_orientation(setup, GTK_PAGE_ORIENTATION_PORTRAIT);
      break;
    case PrintOrientation::Landscape:
      gtk_page_setup_set_orientation(setup, GTK_PAGE_ORIENTATION_LANDSCAPE);
      margin = k_landscape_margin_mm;
      break;
  }
  gtk_page_setup_set_top_margin(setup, margin, GTK_UNIT_MM);
  gtk_page_setup_set_bottom_margin(setup, margin, GTK_UNIT_MM);
  gtk_page_setup_set_left_margin(setup, margin, GTK_UNIT_MM);
  gtk_page_setup_set_right_margin(setup, margin, GTK_UNIT_MM);
  return setup;
}

void on_print_finished(WebKitPrintOperation* /*operation*/, gpointer data) {
  finish_print(static_cast<PrintJob*>(data), std::string("imprime"));
}

void on_print_failed(WebKitPrintOperation* /*operation*/, GError* error, gpointer data) {
  finish_print(static_cast<PrintJob*>(data), echec(std::string("Impression impossible : ") +
                                                   (error != nullptr ? error->message : "erreur inconnue")));
}

void print_loaded_page(PrintJob* job) {
  Window* w = job->window;
  GtkPageSetup* setup = page_setup_for(job->orientation);
  GtkPrintSettings* settings = gtk_print_settings_new();
  gtk_print_settings_set_paper_size(settings, gtk_page_setup_get_paper_size(setup));
  gtk_print_settings_set_orientation(settings, gtk_page_setup_get_orientation(setup));
  job->operation = webkit_print_operation_new(job->view);
  webkit_print_operation_set_page_setup(job->operation, setup);
  g_signal_connect(job->operation, "finished", G_CALLBACK(on_print_finished), job);
  g_signal_connect(job->operation, "failed", G_CALLBACK(on_print_failed), job);
  g_object_unref(setup);

  if (w->print_file_uri) {
    const std::optional<std::string> printer = file_printer_name();
    if (!printer) {
      g_object_unref(settings);
      finish_print(job, echec("Impression impossible : aucune imprimante fichier"));
      return;
    }
    gtk_print_settings_set_printer(settings, printer->c_str());
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, w->print_file_uri->c_str());
    webkit_print_operation_set_print_settings(job->operation, settings);
    g_object_unref(settings);
    webkit_print_operation_print(job->operation);
    return;
  }
  webkit_print_operation_set_print_settings(job->operation, settings);
  g_object_unref(settings);
  // Modal: returns once the user printed or cancelled; the pages then go out in the background.
  const WebKitPrintOperationResponse response =
      webkit_print_operation_run_dialog(job->operation, w->window != nullptr ? GTK_WINDOW(w->window) : nullptr);
  switch (response) {
    case WEBKIT_PRINT_OPERATION_RESPONSE_PRINT:
      break;
    case WEBKIT_PRINT_OPERATION_RESPONSE_CANCEL:
      finish_print(job, std::string("annule"));
      break;
  }
}

void on_print_load_changed(WebKitWebView* /*view*/, WebKitLoadEvent event, gpointer data) {
  auto* job = static_cast<PrintJob*>(data);
  if (event != WEBKIT_LOAD_FINISHED || job->started || job->answered) return;
  job->started = true;
  // The dialog runs a loop of its own: open it from the main loop, not inside this signal.
  g_idle_add(
      +[](gpointer pending) -> gboolean {
        print_loaded_page(static_cast<PrintJob*>(pending));
        return G_SOURCE_REMOVE;
      },
      job);
}

gboolean on_print_load_failed(WebKitWebView* /*view*/, WebKitLoadEvent /*event*/, gchar* /*uri*/, GError* error,
                              gpointer data) {
  auto* job = static_cast<PrintJob*>(data);
  if (!job->started) {
    job->started = true;
    finish_print(job, echec(std::string("Impression impossible : ") + error->message));
  }
  return TRUE;
}

/// The page to print is the only thing this view shows: it follows no link and loads nothing else.
gboolean on_print_decide_policy(WebKitWebView* /*view*/, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                gpointer /*data*/) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (uri != nullptr && std::string_view(uri) == "about:blank") {
        webkit_policy_decision_use(decision);
      } else {
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
      return FALSE;
  }
  return FALSE;
}

/// Lays the page out in a view of its own, off screen, with scripts off, and prints that view.
gboolean start_print(gpointer data) {
  auto* job = static_cast<PrintJob*>(data);
  Window* w = job->window;
  if (w->view == nullptr) {
    finish_print(job, echec("Impression impossible : la fenêtre est fermée"));
    return G_SOURCE_REMOVE;
  }
  if (w->printing) {
    finish_print(job, echec("Impression impossible : une autre impression est en cours"));
    return G_SOURCE_REMOVE;
  }
  w->printing = true;
  job->holds_printer = true;
  WebKitSettings* settings = webkit_settings_new_with_settings(
      "enable-javascript", FALSE, "javascript-can-open-windows-automatically", FALSE, "hardware-acceleration-policy",
      WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER, nullptr);
  job->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", webkit_web_view_get_context(w->view),
                                           "settings", settings, nullptr));
  g_object_unref(settings);
  job->holder = gtk_offscreen_window_new();
  gtk_container_add(GTK_CONTAINER(job->holder), GTK_WIDGET(job->view));
  gtk_widget_show_all(job->holder);
  g_signal_connect(job->view, "decide-policy", G_CALLBACK(on_print_decide_policy), job);
  g_signal_connect(job->view, "load-changed", G_CALLBACK(on_print_load_changed), job);
  g_signal_connect(job->view, "load-failed", G_CALLBACK(on_print_load_failed), job);
  webkit_web_view_load_html(job->view, job->html.c_str(), "about:blank");
  job->html.clear();
  job->html.shrink_to_fit();
  return G_SOURCE_REMOVE;
}

/// `imprimer_page`: prints an HTML document (its title names the job) in the given A4 orientation. Answers "imprime"
/// once the pages went to the printer, "annule" when the user closed the dialog without printing.
core::CommandDefinition print_command(Window* w) {
  using core::JsonKind;
  return {"imprimer_page",
          {{"html", JsonKind::String}, {"orientation", JsonKind::String}},
          [w](const nlohmann::json& a) -> Result<core::CommandOutput> {
            const auto& html = a["html"].get_ref<const std::string&>();
            const auto& orientation = a["orientation"].get_ref<const std::string&>();
            if (html.size() > k_max_print_page_bytes) return echec("Impression impossible : page trop volumineuse");
            if (orientation != "portrait" && orientation != "landscape") {
              return echec("Impression impossible : orientation inconnue");
            }
            auto* job = new PrintJob{};  // NOLINT(cppcoreguidelines-owning-memory): handed to the UI thread
            job->window = w;
            job->html = html;
            job->orientation = orientation == "landscape" ? PrintOrientation::Landscape : PrintOrientation::Portrait;
            std::future<Result<std::string>> answer = job->done.get_future();
            g_idle_add(start_print, job);
            // Commands run off the UI thread: waiting here holds no one but this call.
            Result<std::string> outcome = answer.get();
            if (!outcome) return echec(outcome.erreur());
            return core::CommandOutput{std::move(outcome).value()};
          }};
}

// ---- window -------------------------------------------------------------------------------

void set_window_icon(GtkWindow* window, const core::AssetTable& assets) {
  const auto icon = assets.find("icon-256.png");
  if (!icon) return;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(icon->bytes->data()),  // NOLINT: byte view
                              icon->bytes->size(), nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    gtk_window_set_icon(window, gdk_pixbuf_loader_get_pixbuf(loader));
  }
  g_object_unref(loader);
}

WebKitWebContext* create_context(Window* w) {
  const std::filesystem::path root = user_data_folder() / std::string(core::k_application_id);
  const std::string data_dir = (root / "webview").string();
  const std::string cache_dir = (root / "webview-cache").string();
  // Persistent folders: the user's records live in this web context's IndexedDB.
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

  const std::string scheme(core::k_scheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_scheme_request, w, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), w);

  if (w->automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), w);
  }
  return context;
}

WebKitWebView* create_view(Window* w, WebKitWebContext* context) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, (std::string("script-message-with-reply-received::") + k_channel).c_str(),
                   G_CALLBACK(on_script_message), w);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, k_channel, nullptr);
  WebKitUserScript* bridge = webkit_user_script_new(
      bridge_script(*w->commands, BridgeTransport::WebKitMessageHandler).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, bridge);
  webkit_user_script_unref(bridge);

  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                            content, "is-controlled-by-automation", w->automation ? TRUE : FALSE,
                                            nullptr));
  g_object_unref(content);
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(settings, w->automation ? TRUE : FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  // The client is forms, tables and text: no WebGL, video or 3D transforms. The accelerated
  // compositor would keep a GL context (llvmpipe where there is no GPU) and tile buffers for every
  // layer in the web process, about a third of its memory; painted in software, the page costs one
  // shared backing store and renders the same.
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), w);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), w);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), w);
  g_signal_connect(view, "close", G_CALLBACK(on_view_close), w);
  return view;
}

void open_window(Window* w, GtkApplication* application) {
  WebKitWebContext* context = create_context(w);
  w->view = create_view(w, context);

  w->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  auto* window = GTK_WINDOW(w->window);
  gtk_window_set_application(window, application);
  const std::string label(core::k_window_label);
  gtk_widget_set_name(w->window, label.c_str());
  gtk_window_set_role(window, label.c_str());
  gtk_window_set_title(window, std::string(core::k_product_name).c_str());
  gtk_window_set_default_size(window, core::k_window_width, core::k_window_height);
  GdkGeometry hints{};
  hints.min_width = core::k_window_min_width;
  hints.min_height = core::k_window_min_height;
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_widget_set_size_request(GTK_WIDGET(w->view), core::k_window_min_width, core::k_window_min_height);
  set_window_icon(window, *w->assets);
  gtk_container_add(GTK_CONTAINER(w->window), GTK_WIDGET(w->view));
  // The application ends with its last window.
  g_signal_connect(w->window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* closed = static_cast<Window*>(data);
                     closed->window = nullptr;
                     closed->view = nullptr;
                   }),
                   w);

  load_start_page(w);
  gtk_widget_show_all(w->window);
  gtk_widget_grab_focus(GTK_WIDGET(w->view));
  g_timeout_add_seconds(1, on_watchdog_tick, w);
}

// First start: opens the window. Later starts (forwarded by the session bus): bring it to the front.
void on_activate(GApplication* application, gpointer data) {
  auto* w = static_cast<Window*>(data);
  if (w->window != nullptr) {
    gtk_window_present(GTK_WINDOW(w->window));
    return;
  }
  open_window(w, GTK_APPLICATION(application));
}

}  // namespace

void prepare_environment(const WindowOptions& options) {
  // Any build opens a remote-inspector port when this is set; only a test session may use it.
  if (!options.automation) g_unsetenv("WEBKIT_INSPECTOR_SERVER");
}

int run_window(const core::AssetTable& assets, const core::CommandDispatcher& commands, const WindowOptions& options) {
  const std::string id(core::k_application_id);
  // The window's WM class is the application id, which the desktop entry names as StartupWMClass.
  g_set_prgname(id.c_str());
  if (gtk_init_check(nullptr, nullptr) == FALSE) return 1;
  gdk_set_program_class(id.c_str());
  g_set_application_name(std::string(core::k_product_name).c_str());

  static Window w;
  w.assets = &assets;
  w.automation = options.automation;
  if (options.automation) {
    if (std::optional<std::string> path = environment("OVELUNE_TEST_IMPRESSION_PDF"); path && !path->empty()) {
      gchar* uri = g_filename_to_uri(path->c_str(), nullptr, nullptr);
      if (uri != nullptr) w.print_file_uri.emplace(uri);
      g_free(uri);
    }
  }
  // The window's bridge offers the shared commands and those that need a window.
  static WindowCommands window_commands(commands);
  if (Statut added = window_commands.add(print_command(&w)); !added) {
    g_printerr("%s\n", added.erreur().c_str());
    return 1;
  }
  w.commands = &window_commands;

  // A second start hands over to the running window through the session bus and ends. A WebDriver
  // session must drive the very process it launched, so a test window never takes part in this.
  GtkApplication* application =
      gtk_application_new(id.c_str(), options.automation ? G_APPLICATION_NON_UNIQUE : G_APPLICATION_DEFAULT_FLAGS);
  g_signal_connect(application, "activate", G_CALLBACK(on_activate), &w);
  // Only the program name: the options were read already and GApplication knows none of them.
  char program[] = "ovelune";
  char* argv[] = {program, nullptr};
  const int code = g_application_run(G_APPLICATION(application), 1, argv);
  g_object_unref(application);
  return code;
}

}  // namespace ovelune::platform
