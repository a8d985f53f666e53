// Byte buffers and open files as the container library passes them around.
#pragma once

#include <cstdio>
#include <memory>

#include "quor/base/bytes.h"

namespace quor::container {

using quor::Bytes;

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};

// An open file owned by whoever holds the handle; dropping it closes the file.
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace quor::container
