// Test helpers: scratch folders, child programs, and the third-party readers' reports.
#include "zip_tools.h"

#include <sys/wait.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include "quor/container/zip_end.h"
#include "quor/zip/reader.h"

namespace quor::zip::test {

ScratchDir::ScratchDir() {
  // mkdtemp overwrites the six X characters in place, so it needs this writable string, and path_
  // is taken from it only after the folder exists.
  std::string templ = (std::filesystem::temp_directory_path() / "quor-zip-test-XXXXXX").string();
  if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
}

ScratchDir::~ScratchDir() {
  // The error_code overload reports a failed removal through ec instead of throwing, which a
  // destructor must not do.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

// Returns the full path for use in a command or a reader; the stream flushes and closes when it
// goes out of scope, so the bytes are written out before the caller gets the path.
std::string ScratchDir::put(const std::string& name, const std::string& bytes) const {
  std::string p = path_ + "/" + name;
  std::ofstream out(p, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return p;
}

ProgramRun run(const std::string& command) {
  ProgramRun r;
  std::string full = command + " 2>&1";
  FILE* pipe = popen(full.c_str(), "r");
  if (pipe == nullptr) return r;
  char buf[65536];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) r.output.append(buf, n);
  // Closing comes after reading to end of file: a child with more output than the pipe holds would
  // otherwise never finish. A shell ended by a signal has no exit code and is reported as -1.
  int st = pclose(pipe);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

namespace {

// Names and contents travel as hex so that any byte survives the trip through the pipe.
const char* kPythonLister = R"PY(
import sys, zipfile
path, read = sys.argv[1], sys.argv[2] == "1"
try:
    with zipfile.ZipFile(path) as z:
        bad = z.testzip() if read else None
        if bad is not None:
            print("ERROR bad entry " + bad); sys.exit(0)
        for i in z.infolist():
            data = z.read(i).hex() if read else ""
            print("E", i.orig_filename.encode("utf-8", "surrogateescape").hex(), i.compress_type,
                  "%04d-%02d-%02d_%02d:%02d:%02d" % i.date_time, i.external_attr >> 16, i.create_system,
                  i.flag_bits, i.file_size, data or "-")
except Exception as e:
    print("ERROR " + type(e).__name__ + ": " + str(e))
)PY";

// Turns pairs of hex digits back into bytes, so "6869" gives "hi". The lister prints "-" for empty
// content because an empty field would vanish when the line is split at whitespace.
std::string unhex(const std::string& h) {
  std::string out;
  if (h == "-") return out;
  for (std::size_t i = 0; i + 1 < h.size(); i += 2) out.push_back(static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16)));
  return out;
}

}  // namespace

const std::string& python3() {
  // A version manager's shim in front of python3 costs half a second a start; ask once for the real one.
  static const std::string path = [] {
    ProgramRun r = run("python3 -c 'import sys; print(sys.executable)'");
    std::string p = r.output.substr(0, r.output.find('\n'));
    // Falls back to the bare name, leaving the lookup to the shell, when the query fails or prints
    // nothing.
    return r.status == 0 && !p.empty() ? p : std::string("python3");
  }();
  return path;
}

PyListing python_listing(const std::string& path, bool read_contents) {
  ScratchDir dir;
  std::string script = dir.put("lister.py", kPythonLister);
  ProgramRun r = run(python3() + " " + script + " '" + path + "' " + (read_contents ? "1" : "0"));
  PyListing listing;
  std::istringstream lines(r.output);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("ERROR ", 0) == 0) {
      listing.error = line.substr(6);
      continue;
    }
    std::istringstream f(line);
    std::string tag, name, date, content;
    PyEntry e;
    // The order must match the print call in kPythonLister. Its date has an underscore between day
    // and time so that it is read here as one word.
    f >> tag >> name >> e.compress_type >> date >> e.mode >> e.create_system >> e.flag_bits >> e.file_size >> content;
    if (tag != "E") {
      listing.error = "unexpected output: " + line;
      continue;
    }
    e.name = unhex(name);
    // In "2021-03-04_05:06:08" index 10 is the underscore.
    date[10] = ' ';
    e.date_time = date;
    e.content = unhex(content);
    listing.entries.push_back(std::move(e));
  }
  // The script catches its own exceptions and exits with 0, so a nonzero status without an ERROR
  // line means that python itself failed; an error already parsed is more precise and is kept.
  if (r.status != 0 && listing.error.empty()) listing.error = "python3 failed: " + r.output;
  return listing;
}

// 64 MiB. Larger entries are listed without content, and are read at all only when read_large is
// set.
constexpr zip_uint64_t kLargestKeptContent = 64 << 20;

LibzipListing libzip_listing(const std::string& path, bool read_large) {
  LibzipListing listing;
  int code = 0;
  // ZIP_CHECKCONS makes libzip apply stricter consistency checks and refuse the archive on a
  // mismatch. On failure there is no handle to ask, so the message is built from the code.
  zip_t* za = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (za == nullptr) {
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    listing.error = zip_error_strerror(&e);
    // Releases the message text that e owns, hence after the copy into listing.error.
    zip_error_fini(&e);
    return listing;
  }
  zip_int64_t n = zip_get_num_entries(za, 0);
  std::string chunk(1 << 20, '\0');
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za, i, 0, &st) != 0) {
      listing.error = zip_strerror(za);
      break;
    }
    LibzipEntry e;
    e.name = st.name;
    e.method = static_cast<std::uint16_t>(st.comp_method);
    if (!read_large && st.size > kLargestKeptContent) {
      listing.entries.push_back(std::move(e));
      continue;
    }
    zip_file_t* f = zip_fopen_index(za, i, 0);
    if (f == nullptr) {
      listing.error = zip_strerror(za);
      break;
    }
    // Read in pieces to the end, which is where libzip compares the CRC-32; very large contents are
    // checked but not kept.
    const bool keep = st.size <= kLargestKeptContent;
    zip_uint64_t total = 0;
    for (;;) {
      zip_int64_t got = zip_fread(f, chunk.data(), chunk.size());
      if (got < 0) {
        listing.error = "bad read of " + e.name + ": " + zip_file_strerror(f);
        break;
      }
      if (got == 0) break;
      // Counts bytes that are not kept too, so the size check below also covers very large
      // entries.
      total += static_cast<zip_uint64_t>(got);
      if (keep) e.content.append(chunk.data(), static_cast<std::size_t>(got));
    }
    // A read error also leaves total short; testing for it first keeps its message from being
    // replaced.
    if (listing.error.empty() && total != st.size) listing.error = "wrong size read for " + e.name;
    zip_fclose(f);
    listing.entries.push_back(std::move(e));
    if (!listing.error.empty()) break;
  }
  // Closes the archive without writing anything back. The loop's error exits come through here
  // too, and names and messages have been copied out by then.
  zip_discard(za);
  return listing;
}

std::string pseudo_random_bytes(std::size_t n, std::uint64_t seed) {
  std::string out(n, '\0');
  // The same seed gives the same bytes on every run. Adding 1 makes seed 0 start from 1, since the
  // xorshift steps below would keep a zero state at zero forever.
  std::uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
  for (std::size_t i = 0; i < n; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    out[i] = static_cast<char>(x >> 24);
  }
  return out;
}

quor::Result<std::vector<RawEntry>> raw_entries(std::string_view archive) {
  auto bounds = quor::container::zip_end::bounds(archive);
  if (!bounds) return std::move(bounds).take_error();
  // Only the range found by bounds is passed on, so bytes before its start or after its end are
  // not seen by the reader.
  return read_raw_entries(archive.substr(bounds->start, bounds->end - bounds->start), bounds->directory);
}

}  // namespace quor::zip::test
