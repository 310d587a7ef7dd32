/*
 * Reads a picture from disk into a texture. It is decoded into a scratch texture that replaces the
 * caller's only after every check has passed, so each early return leaves tex untouched.
 */
#include "customization/livery_file.h"

#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

namespace pelangi {

LiveryFileResult LoadLiveryFile(const std::string& path, Texture2D& tex) {
  namespace fs = std::filesystem;
  // With an error_code the filesystem calls report a failure here instead of throwing.
  std::error_code ec;
  if (path.empty() || !fs::is_regular_file(path, ec)) return LiveryFileResult::NotFound;
  // The size is checked before reading: a huge file is refused without loading it.
  const uintmax_t size = fs::file_size(path, ec);
  if (ec || size == 0 || size > kMaxLiveryFileBytes) return LiveryFileResult::Undecodable;
  std::ifstream in(path, std::ios::binary);
  if (!in) return LiveryFileResult::Undecodable;
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
  if (in.gcount() != std::streamsize(bytes.size())) return LiveryFileResult::Undecodable;
  Texture2D decoded(2, 2);
  if (!decoded.LoadImage(bytes, {kMaxLiverySide, kMaxLiverySide})) return LiveryFileResult::Undecodable;
  // The move replaces the whole texture, so the caller's name is carried over first.
  decoded.name = tex.name;
  tex = std::move(decoded);
  tex.Apply();
  return LiveryFileResult::Loaded;
}

}  // namespace pelangi
