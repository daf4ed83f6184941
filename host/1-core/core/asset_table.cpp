/*
 * Holds the web client's compressed files and serves them by key. The constructor builds one slot
 * per entry, indexed by the key without its leading slash. find decompresses a slot on its first
 * lookup and keeps the bytes, and resolve tries a series of keys through find. The entries'
 * storage must outlive the table, because the slots point into it.
 */
#include "core/asset_table.hpp"

#if OVELUNE_ASSET_CODEC_ZLIB
#include <zlib.h>
#else
#include <brotli/decode.h>
#endif

#include <mutex>
#include <unordered_map>
#include <vector>

#include "core/mime.hpp"
#include "core/text.hpp"

namespace ovelune::core {
namespace {

// The string is sized to the recorded original size, which is the room given to either decoder. On
// any decoder failure the result is an empty string, which find then keeps like any other.
std::string decompress(const AssetEntry& entry) {
  std::string out(entry.original_size, '\0');
#if OVELUNE_ASSET_CODEC_ZLIB
  // Builds without a Brotli decoder (MinGW) carry the table in zlib's format.
  uLongf decoded_size = static_cast<uLongf>(out.size());
  if (::uncompress(reinterpret_cast<Bytef*>(out.data()), &decoded_size, entry.compressed,  // NOLINT: byte view
                   static_cast<uLong>(entry.compressed_size)) != Z_OK) {
    return {};
  }
#else
  std::size_t decoded_size = out.size();
  const BrotliDecoderResult result =
      BrotliDecoderDecompress(entry.compressed_size, entry.compressed, &decoded_size,
                              reinterpret_cast<std::uint8_t*>(out.data()));  // NOLINT: byte view of a string
  if (result != BROTLI_DECODER_RESULT_SUCCESS) return {};
#endif
  out.resize(decoded_size);
  return out;
}

// Each slot sits behind a unique_ptr because the once flag cannot be moved and by_key holds raw
// pointers that must stay put as the vector grows. The mutable members let the const find fill the
// bytes.
struct Slot {
  const AssetEntry* entry;
  std::string_view key;  // without the leading "/"
  mutable std::once_flag once;
  mutable std::string bytes;
};

}  // namespace

struct AssetTable::Impl {
  std::vector<std::unique_ptr<Slot>> slots;
  std::unordered_map<std::string_view, const Slot*> by_key;
};

AssetTable::AssetTable(std::span<const AssetEntry> entries) : impl_(std::make_unique<Impl>()) {
  for (const AssetEntry& entry : entries) {
    auto slot = std::make_unique<Slot>();
    slot->entry = &entry;
    slot->key = entry.key.starts_with('/') ? entry.key.substr(1) : entry.key;
    impl_->by_key.emplace(slot->key, slot.get());
    impl_->slots.push_back(std::move(slot));
  }
}

AssetTable::~AssetTable() = default;

std::size_t AssetTable::size() const { return impl_->slots.size(); }

std::optional<Asset> AssetTable::find(std::string_view key) const {
  const auto it = impl_->by_key.find(key);
  if (it == impl_->by_key.end()) return std::nullopt;
  const Slot& slot = *it->second;
  // Concurrent first lookups of one key wait on the same decompression. The bytes pointer stays
  // valid as long as the table lives.
  std::call_once(slot.once, [&slot] { slot.bytes = decompress(*slot.entry); });
  return Asset{slot.key, mime_type_for(slot.key), &slot.bytes};
}

std::optional<Asset> AssetTable::resolve(std::string_view request_path) const {
  // Example: "/docs/" loses its trailing and then its leading slash, so the keys tried are "docs",
  // "docs.html", "docs/index.html" and "index.html". An empty path or "/" goes straight to
  // "index.html".
  std::string path = text::percent_decode_lossy(request_path);
  if (!path.empty() && path.back() == '/') path.pop_back();
  std::string key = path.empty() ? std::string("index.html") : path;
  if (!path.empty() && key.front() == '/') key.erase(0, 1);
  for (const std::string& candidate : {key, key + ".html", key + "/index.html", std::string("index.html")}) {
    if (auto asset = find(candidate)) return asset;
  }
  return std::nullopt;
}

}  // namespace ovelune::core
