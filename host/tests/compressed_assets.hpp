/*
 * Builds a small asset table for tests. Each (key, content) pair is compressed with zlib or
 * Brotli, whichever OVELUNE_ASSET_CODEC_ZLIB selects at build time. Each result is recorded as a
 * core::AssetEntry that points into the compressed bytes and carries the uncompressed size.
 */
#pragma once

#if OVELUNE_ASSET_CODEC_ZLIB
#include <zlib.h>
#else
#include <brotli/encode.h>
#endif

#include <string>
#include <utility>
#include <vector>

#include "core/asset_table.hpp"

namespace ovelune::testing {

/// A small asset table compressed like the generated one, for tests of lookup and serving.
struct CompressedAssets {
  std::vector<std::string> keys;
  std::vector<std::string> packed;
  // Each entry points into the matching string in packed, so packed must stay unchanged for as
  // long as the entries are used.
  std::vector<core::AssetEntry> entries;

  explicit CompressedAssets(const std::vector<std::pair<std::string, std::string>>& files) {
    for (const auto& [key, content] : files) {
#if OVELUNE_ASSET_CODEC_ZLIB
      std::string out(::compressBound(static_cast<uLong>(content.size())), '\0');
      uLongf size = static_cast<uLongf>(out.size());
      ::compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(content.data()),
                  static_cast<uLong>(content.size()), 6);
#else
      std::string out(BrotliEncoderMaxCompressedSize(content.size()) + 16, '\0');
      std::size_t size = out.size();
      BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, content.size(),
                            reinterpret_cast<const uint8_t*>(content.data()), &size,
                            reinterpret_cast<uint8_t*>(out.data()));
#endif
      // The buffer was sized at the codec's worst-case bound, and size now holds the real
      // compressed length, so the buffer is trimmed to it.
      out.resize(size);
      keys.push_back(key);
      packed.push_back(std::move(out));
    }
    // The pointers are taken only after every push_back, because growing packed can move short
    // strings' inline buffers and leave earlier pointers stale. Index i matches files[i] because
    // exactly one key and one packed string are pushed per file.
    for (std::size_t i = 0; i < keys.size(); ++i) {
      entries.push_back({keys[i], reinterpret_cast<const std::uint8_t*>(packed[i].data()), packed[i].size(),
                         files[i].second.size()});
    }
  }
};

}  // namespace ovelune::testing
