/*
 * Answers non-API paths from the asset table alone. Page-like paths, meaning the root, the
 * team-joining route and any path whose last segment has no dot, all get index.html with the
 * collaborator marker injected. Any other path loses its leading slashes, is refused when it
 * contains "..", and is looked up in the asset table. Built responses are cached under one mutex:
 * the page once, and assets by key.
 */
#include "lan/static_site.hpp"

#include "core/text.hpp"

namespace ovelune::lan {
namespace {

bool is_page_path(std::string_view path) {
  if (path == "/" || path == "/rejoindre-equipe" || path.starts_with("/rejoindre-equipe/")) return true;
  // "/projets/42" ends in "42", which has no dot, so it is a page, while "/app.js" is an asset.
  const std::size_t slash = path.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  return last.find('.') == std::string_view::npos;
}

const Wire& not_found() {
  static const Wire wire = make_wire(404, k_text_type, "Not Found");
  return wire;
}

}  // namespace

std::string inject_marker(std::string_view page) {
  const std::string text = text::utf8_lossy(page);
  constexpr std::string_view head_end = "</head>";
  std::string out;
  out.reserve(text.size() + k_collaborator_marker.size());
  std::size_t from = 0;
  bool found = false;
  // Each match copies the text before it, then the marker and "</head>", and the search resumes
  // past that "</head>".
  for (std::size_t at = text.find(head_end); at != std::string::npos; at = text.find(head_end, from)) {
    out.append(text, from, at - from);
    out += k_collaborator_marker;
    out += head_end;
    from = at + head_end.size();
    found = true;
  }
  out.append(text, from);
  if (!found) out += k_collaborator_marker;
  return out;
}

Wire StaticSite::serve(std::string_view path) {
  if (is_page_path(path)) return page();
  std::string_view rest = path;
  while (rest.starts_with('/')) rest.remove_prefix(1);
  // Rejects ".." anywhere in the path, including within a name such as "a..b".
  if (rest.find("..") != std::string_view::npos) return not_found();
  const auto found = assets_.resolve(rest);
  if (!found) return not_found();
  return asset(*found);
}

Wire StaticSite::page() {
  const std::lock_guard lock(mutex_);
  if (!page_) {
    const auto index = assets_.find("index.html");
    // A missing index.html caches its 404 as well.
    page_ = index ? make_wire(200, k_html_type, inject_marker(*index->bytes))
                  : make_wire(404, k_text_type, "index.html introuvable");
  }
  return page_;
}

Wire StaticSite::asset(const core::Asset& found) {
  const std::lock_guard lock(mutex_);
  auto it = by_key_.find(found.key);
  if (it == by_key_.end()) {
    it = by_key_.emplace(std::string(found.key), make_wire(200, found.mime_type, *found.bytes)).first;
  }
  return it->second;
}

}  // namespace ovelune::lan
