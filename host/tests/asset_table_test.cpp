/*
 * Tests the asset table built from compressed entries and the content type chosen by extension.
 * The lookup cases show keys without a leading slash, unknown or malformed paths falling back to
 * index.html, trailing slashes and percent escapes handled, and each asset decompressed into one
 * shared buffer. Without index.html unknown paths are not found. Content types follow the last
 * extension, in any case.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compressed_assets.hpp"
#include "core/asset_table.hpp"
#include "core/mime.hpp"

namespace ovelune::core {
namespace {

using Fixture = ovelune::testing::CompressedAssets;

// Built once and shared by every test, so its entries outlive each table made from them.
const Fixture& fixture() {
  static const Fixture f({{"/index.html", "<html>page</html>"},
                          {"/assets/index-BQrvX9AR.js", "console.log('é');"},
                          {"/aide.html", "aide"},
                          {"/docs/index.html", "docs"},
                          {"/icones/cle usb.svg", "<svg/>"},
                          {"/vide.txt", ""}});
  return f;
}

TEST(AssetTable, LookupRule) {
  const AssetTable table(fixture().entries);
  struct Case {
    const char* request;
    const char* key;
  };
  // Paths that match no asset, like an app route, a bad escape such as %ZZ, or one climbing with
  // "..", all resolve to index.html rather than failing. "/aide" finds aide.html and "/docs" finds
  // docs/index.html; %20 decodes to a space.
  const Case cases[] = {
      {"/", "index.html"},
      {"", "index.html"},
      {"/index.html", "index.html"},
      {"/rejoindre-equipe", "index.html"},
      {"/assets/index-BQrvX9AR.js", "assets/index-BQrvX9AR.js"},
      {"/assets/index-BQrvX9AR.js/", "assets/index-BQrvX9AR.js"},
      {"/aide", "aide.html"},
      {"/docs", "docs/index.html"},
      {"/docs/", "docs/index.html"},
      {"/icones/cle%20usb.svg", "icones/cle usb.svg"},
      {"/icones/%ZZ.svg", "index.html"},
      {"/inconnu/%C3%A9t%C3%A9", "index.html"},
      {"/../../etc/passwd", "index.html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    const auto asset = table.resolve(c.request);
    ASSERT_TRUE(asset.has_value());
    EXPECT_EQ(asset->key, c.key);
  }
}

TEST(AssetTable, ServesExactBytesDecompressedOnce) {
  const AssetTable table(fixture().entries);
  const auto script = table.resolve("/assets/index-BQrvX9AR.js");
  ASSERT_TRUE(script);
  EXPECT_EQ(*script->bytes, "console.log('é');");
  EXPECT_EQ(script->mime_type, "application/javascript; charset=utf-8");
  // The same decompressed buffer is handed out each time.
  EXPECT_EQ(table.resolve("/assets/index-BQrvX9AR.js")->bytes, script->bytes);
  // An asset of zero bytes is still found and gives an empty string.
  EXPECT_EQ(*table.find("vide.txt")->bytes, "");
}

TEST(AssetTable, WithoutIndexUnknownPathsAreNotFound) {
  // Reuses the compressed bytes of the script under another name, so the table holds one asset and
  // no index.html to fall back to.
  const AssetEntry only{"/a.css", fixture().entries[1].compressed, fixture().entries[1].compressed_size,
                        fixture().entries[1].original_size};
  const AssetTable table(std::span<const AssetEntry>(&only, 1));
  EXPECT_FALSE(table.resolve("/b.css").has_value());
}

TEST(Mime, ByLowerCaseExtension) {
  // Only the last extension counts, so "archive.tar.gz" gets the generic type, as does a name with
  // no dot.
  const std::pair<const char*, const char*> cases[] = {
      {"index.html", "text/html; charset=utf-8"},
      {"a.JS", "application/javascript; charset=utf-8"},
      {"a.mjs", "application/javascript; charset=utf-8"},
      {"s.css", "text/css; charset=utf-8"},
      {"i.svg", "image/svg+xml"},
      {"i.png", "image/png"},
      {"p.jpg", "image/jpeg"},
      {"p.JPEG", "image/jpeg"},
      {"d.json", "application/json; charset=utf-8"},
      {"f.woff2", "font/woff2"},
      {"favicon.ico", "image/x-icon"},
      {"archive.tar.gz", "application/octet-stream"},
      {"sans-extension", "application/octet-stream"},
  };
  for (const auto& [name, type] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(mime_type_for(name), type);
  }
}

}  // namespace
}  // namespace ovelune::core
