// Test helpers: a scratch folder, running third-party ZIP readers (python3 zipfile, Info-ZIP unzip and
// zipinfo, libzip) over an archive, and reading what they report.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "quor/base/result.h"
#include "quor/zip/entry.h"

namespace quor::zip::test {

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }
  // Writes `bytes` to a file in the folder and answers its path.
  std::string put(const std::string& name, const std::string& bytes) const;

 private:
  std::string path_;
};

struct ProgramRun {
  int status = -1;
  std::string output;  // standard output and error together
};
ProgramRun run(const std::string& command);
std::string read_file(const std::string& path);
// The python3 interpreter to run.
const std::string& python3();

// One entry as python's zipfile sees it, after `testzip()` passed over the whole archive.
struct PyEntry {
  std::string name;
  int compress_type = -1;
  std::string date_time;  // "1980-01-01 00:00:00"
  std::uint32_t mode = 0;  // external attributes >> 16
  int create_system = -1;
  std::uint32_t flag_bits = 0;
  std::uint64_t file_size = 0;
  std::string content;  // read through zipfile, which checks the CRC-32
};
struct PyListing {
  std::string error;  // empty when zipfile opened the archive and testzip() found no bad entry
  std::vector<PyEntry> entries;
};
// With `read_contents` false, contents are not read back (for archives of gigabytes).
PyListing python_listing(const std::string& path, bool read_contents = true);

// Each entry's name and content as libzip reads them with ZIP_CHECKCONS, or the error in `error`. Every
// entry is read to its end (which checks its CRC-32); contents above 64 MiB are not kept, and with
// `read_large` false not read either.
struct LibzipEntry {
  std::string name;
  std::uint16_t method = 0;
  std::string content;
};
struct LibzipListing {
  std::string error;
  std::vector<LibzipEntry> entries;
};
LibzipListing libzip_listing(const std::string& path, bool read_large = true);

std::string pseudo_random_bytes(std::size_t n, std::uint64_t seed);

// The raw entries of a whole archive as a caller reads them: the strict end check finds the archive and its
// directory, the raw reader the entries (a refusal of the check reads "not a readable zip package: ...").
quor::Result<std::vector<RawEntry>> raw_entries(std::string_view archive);

}  // namespace quor::zip::test
