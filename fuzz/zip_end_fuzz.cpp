// Fuzzes the strict end-of-archive check; the memory and file forms must agree on every input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "quor/container/zip_end.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quor::container;
  auto memory = zip_end::bounds(std::string_view(reinterpret_cast<const char*>(data), size));
  if (memory) {
    if (memory->start > memory->end || memory->end > size) std::abort();
  }
  if (size == 0) return 0;  // fmemopen refuses an empty buffer
  FileHandle file(fmemopen(const_cast<uint8_t*>(data), size, "rb"));
  if (!file) return 0;
  auto through_file = zip_end::checked(std::move(file));
  if (memory.ok() != through_file.ok()) std::abort();
  if (!memory.ok() && memory.error() != through_file.error()) std::abort();
  return 0;
}
