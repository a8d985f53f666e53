// Byte buffers and open files as the container library passes them around.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace quor::container {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

inline ByteView byte_view(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};

// An open file owned by whoever holds the handle; dropping it closes the file.
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace quor::container
