/*
 * Produces what every platform's web window shares: the page's bridge script, asset answers,
 * navigation choices, download paths and the WebView2 message format. bridge_script joins a
 * transport prelude, which defines `canal`, to a common body whose REPETES literal is the
 * dispatcher's table of repeated arguments. The body sends string arguments apart from the JSON. A
 * repeated argument sent again with unchanged text goes only as the id it was given before.
 * WebView2 calls are parsed by read_numbered_bridge_message and answered by numbered_bridge_answer
 * or by numbered_bridge_resend, which makes `invoke` send the same call again with every text
 * whole. WindowCommands puts a window-owned registry in front of the shared dispatcher.
 */
#include "platform/web_shell.hpp"

#include <limits>
#include <system_error>

#include "core/file_names.hpp"
#include "core/identity.hpp"
#include "core/json_reader.hpp"
#include "platform/folders.hpp"

namespace ovelune::platform {
namespace {

// How the bridge below reaches the host: `canal.postMessage(message)` returns a promise of the answer.
constexpr std::string_view k_webkit_transport = R"JS(
  const canal = window.webkit.messageHandlers.maveko;
)JS";

// WebView2's messages go one way each: a call carries an id, and the host's answer names it again.
// Frames other than the top one get no bridge, as with WebKit's top-frame script.
constexpr std::string_view k_webview2_transport = R"JS(
  if (window !== window.top) return;
  const canal = (() => {
    const vue = window.chrome.webview;
    const attente = new Map();
    let suivant = 0;
    vue.addEventListener("message", (e) => {
      const r = e.data;
      if (r === null || typeof r !== "object" || !attente.has(r.id)) return;
      const { resoudre, rejeter } = attente.get(r.id);
      attente.delete(r.id);
      if (r.ok !== true) rejeter(String(r.erreur));
      else resoudre(r.renvoyer === true ? { renvoyer: true } : r.resultat);
    });
    return {
      postMessage(m) {
        return new Promise((resoudre, rejeter) => {
          const id = ++suivant;
          attente.set(id, { resoudre, rejeter });
          vue.postMessage({ id, ...m });
        });
      },
    };
  })();
)JS";

// The text arguments of a plain object travel apart from its JSON, as they are: escaping a snapshot
// of several megabytes into JSON and reading it back would cost more than the command. A repeated
// argument (listed in REPETES by the host) sent again unchanged is only named: the host keeps its
// last text. When the host no longer holds it, it asks for the call again in full.
constexpr std::string_view k_bridge_body = R"JS(
  const REPETES = @REPETES@;
  const instance = Math.random().toString(36).slice(2, 10) + Date.now().toString(36);
  let numero = 0;
  const derniers = new Map();
  const repete = (nom, cle) => Object.hasOwn(REPETES, nom) && REPETES[nom].includes(cle);
  const message = (nom, args, entier) => {
    const valeurs = args === undefined ? {} : args;
    if (valeurs === null || typeof valeurs !== "object" || Array.isArray(valeurs) || typeof valeurs.toJSON === "function") {
      return { nom: String(nom), json: JSON.stringify(valeurs) ?? "null", textes: {}, gardes: {}, nommes: {} };
    }
    const reste = {};
    const textes = {};
    const gardes = {};
    const nommes = {};
    for (const [cle, valeur] of Object.entries(valeurs)) {
      if (typeof valeur !== "string") {
        reste[cle] = valeur;
        continue;
      }
      if (repete(String(nom), cle)) {
        const place = String(nom) + "\u0000" + cle;
        const dernier = derniers.get(place);
        if (!entier && dernier !== undefined && dernier.texte === valeur) {
          nommes[cle] = dernier.id;
          continue;
        }
        const id = instance + ":" + ++numero;
        derniers.set(place, { id, texte: valeur });
        gardes[cle] = id;
      }
      textes[cle] = valeur;
    }
    return { nom: String(nom), json: JSON.stringify(reste), textes, gardes, nommes };
  };
  const envoyer = (nom, args, entier) => {
    try {
      return canal.postMessage(message(nom, args, entier));
    } catch (e) {
      return Promise.reject(e);
    }
  };
  const pont = Object.freeze({
    invoke(nom, args) {
      return envoyer(nom, args, false)
        .then((r) => (r !== null && typeof r === "object" && r.renvoyer === true ? envoyer(nom, args, true) : r))
        .then(
          (r) => (typeof r === "string" ? r : undefined),
          (e) => Promise.reject(e && typeof e.message === "string" ? e.message : String(e)),
        );
    },
  });
  Object.defineProperty(window, "__MAVEKO_HOTE__", { value: pont, writable: false, configurable: false });
)JS";

// Members of a bridge message that hold text by name (textes, gardes, nommes); others are ignored.
std::vector<std::pair<std::string, std::string>> text_members(const nlohmann::json& message, const char* name) {
  // Gives an empty list when the member is absent or not an object; members whose value is not a
  // string are dropped, not reported.
  std::vector<std::pair<std::string, std::string>> out;
  const auto member = message.find(name);
  if (member == message.end() || !member->is_object()) return out;
  for (const auto& [key, value] : member->items()) {
    if (value.is_string()) out.emplace_back(key, value.get<std::string>());
  }
  return out;
}

// No indentation, non-ASCII left as is, and invalid UTF-8 replaced rather than thrown on, so a
// command's raw bytes cannot make the answer unserialisable.
std::string dump(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

// Only the shared table is checked here; a name repeated within the window's own table is left to
// own_.add to refuse.
Statut WindowCommands::add(core::CommandDefinition definition) {
  if (shared_->contains(definition.name)) return echec("Commande déjà enregistrée : " + definition.name);
  return own_.add(std::move(definition));
}

// The window's own table is tried first, so a name present in both runs the window's command.
core::CommandAnswer WindowCommands::dispatch(std::string_view name, const nlohmann::json& arguments) const noexcept {
  return own_.contains(name) ? own_.dispatch(name, arguments) : shared_->dispatch(name, arguments);
}

bool WindowCommands::contains(std::string_view name) const { return own_.contains(name) || shared_->contains(name); }

// Same precedence as dispatch, so the repeat rule always belongs to the command that would
// actually run.
bool WindowCommands::is_repeated(std::string_view command, std::string_view argument) const {
  return own_.contains(command) ? own_.is_repeated(command, argument) : shared_->is_repeated(command, argument);
}

// update replaces whole top-level entries: if both tables list command "x", the window's list for
// "x" replaces the shared list instead of merging with it.
nlohmann::json WindowCommands::repeated_arguments() const {
  nlohmann::json out = shared_->repeated_arguments();
  out.update(own_.repeated_arguments());
  return out;
}

// The repeated-argument table is dumped as a JSON object of command name to argument names and
// becomes the REPETES literal. The whole script is wrapped in one function call, so the WebView2
// prelude's `return` can skip non-top frames, and only __MAVEKO_HOTE__ reaches the page's globals.
std::string bridge_script(const core::CommandDispatcher& registry, BridgeTransport transport) {
  std::string body(k_bridge_body);
  constexpr std::string_view placeholder = "@REPETES@";
  body.replace(body.find(placeholder), placeholder.size(), registry.repeated_arguments().dump());
  std::string script = "\n(() => {";
  switch (transport) {
    case BridgeTransport::WebKitMessageHandler:
      script += k_webkit_transport;
      break;
    case BridgeTransport::WebView2Messages:
      script += k_webview2_transport;
      break;
  }
  return script + body + "})();\n";
}

// The page's own origin plus loopback HTTP on any port are the only connect targets besides
// 'self'.
std::string content_security_policy(std::string_view origin) {
  return "default-src 'self' 'unsafe-inline' 'unsafe-eval' data: blob:; "
         "img-src 'self' data: blob:; "
         "font-src 'self' data:; "
         "connect-src 'self' " +
         std::string(origin) + " http://127.0.0.1:* http://localhost:*";
}

SchemeAnswer answer_asset_request(const core::AssetTable& assets, std::string_view request_path,
                                  std::string_view origin) {
  // Starts as 404 Not Found with an empty body, which is what an unresolved path returns.
  SchemeAnswer answer;
  const auto asset = assets.resolve(request_path);
  if (!asset) return answer;
  answer.status = 200;
  answer.reason = "OK";
  // Explicit, always: a view that guesses types refuses CSS in strict mode and module workers.
  answer.headers.emplace_back("Content-Type", std::string(asset->mime_type));
  // Only HTML documents carry the policy; other assets get just their Content-Type.
  if (asset->mime_type.starts_with("text/html")) {
    answer.headers.emplace_back("Content-Security-Policy", content_security_policy(origin));
  }
  // The body is a view into the table's bytes, not a copy, so the table must outlive every answer.
  answer.body = *asset->bytes;
  return answer;
}

std::optional<std::string> path_on_origin(std::string_view uri, std::string_view origin) {
  if (!uri.starts_with(origin)) return std::nullopt;
  std::string_view rest = uri.substr(origin.size());
  if (!rest.empty() && rest.front() != '/' && rest.front() != '?' && rest.front() != '#') return std::nullopt;
  rest = rest.substr(0, rest.find_first_of("?#"));
  return rest.empty() ? std::string("/") : std::string(rest);
}

NavigationChoice choose_navigation(std::string_view uri, std::string_view origin, bool new_window) {
  // blob and data links are checked before new_window, so a generated file opened in a new window
  // is still downloaded.
  if (uri.starts_with("blob:") || uri.starts_with("data:")) return NavigationChoice::Download;
  if (new_window) return NavigationChoice::Refuse;
  if (uri == "about:blank" || uri == "about:srcdoc" || path_on_origin(uri, origin)) return NavigationChoice::Allow;
  return NavigationChoice::Refuse;
}

// The name falls back to "telechargement" through sanitize_component. A failure to create the
// folder is swallowed in ec; the path is returned anyway and the error shows up when the file is
// written.
std::filesystem::path download_destination(std::string_view suggested_name) {
  const std::string name = core::sanitize_component(suggested_name, "telechargement");
  const std::filesystem::path folder =
      base_folder() / core::sanitize_component(core::k_product_name, core::k_default_folder);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return folder / name;
}

std::optional<NumberedBridgeMessage> read_numbered_bridge_message(std::string_view json_text) {
  const nlohmann::json message = core::read_json_or_discarded(json_text);
  // Text that does not parse, or parses to anything other than an object, is not a call.
  if (!message.is_object()) return std::nullopt;
  const auto id = message.find("id");
  const auto nom = message.find("nom");
  const auto json = message.find("json");
  // id must be an integer and nom and json must be strings; textes, gardes and nommes are optional
  // and default to empty.
  if (id == message.end() || !id->is_number_integer() || nom == message.end() || !nom->is_string() ||
      json == message.end() || !json->is_string()) {
    return std::nullopt;
  }
  NumberedBridgeMessage out;
  out.id = id->get<std::int64_t>();
  out.message.name = nom->get<std::string>();
  if (out.message.name.empty()) return std::nullopt;
  out.message.json = json->get<std::string>();
  out.message.texts = text_members(message, "textes");
  // kept_as maps an argument to the id the page gave its text so the host can keep it; named maps
  // an argument to the id of a text sent earlier, sent in place of the text.
  for (auto& [key, kept] : text_members(message, "gardes")) out.message.kept_as.insert_or_assign(key, kept);
  for (auto& [key, named] : text_members(message, "nommes")) out.message.named.insert_or_assign(key, named);
  return out;
}

std::string numbered_bridge_answer(std::int64_t id, const core::CommandAnswer& answer) {
  // The page's listener rejects unless ok is exactly true, and otherwise resolves with resultat,
  // which is undefined when the command returned nothing.
  nlohmann::json out = {{"id", id}, {"ok", answer.ok}};
  if (!answer.ok) {
    out["erreur"] = answer.erreur;
  } else if (answer.resultat) {
    out["resultat"] = *answer.resultat;
  }
  return dump(out);
}

// The page sees renvoyer === true and calls envoyer again with entier set, which sends every
// repeated text in full under new ids.
std::string numbered_bridge_resend(std::int64_t id) { return dump({{"id", id}, {"ok", true}, {"renvoyer", true}}); }

}  // namespace ovelune::platform
