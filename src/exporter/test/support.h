// Helpers of the export tests: temporary folders, files, an open deck in the state, PDFs of empty pages
// made with qpdf, and what the qpdf program says about a file.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "quor/app/managed.h"
#include "quor/app/state.h"
#include "quor/base/random.h"
#include "quor/deck/manifest.h"
#include "quor/deck/source.h"
#include "pdf_maker.h"

namespace quor::exporter::testing {

namespace fs = std::filesystem;

struct TempDir {
  fs::path path;
  TempDir() {
    path = fs::temp_directory_path() / ("quor-export-" + quor::random_name(8));
    fs::create_directories(path);
    path = fs::canonical(path);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

inline std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void put(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// Opens a deck whose manifest is `manifest_json` and whose members are `files`, as an archive.
inline void open_deck(quor::app::Managed<quor::app::AppState>& state, const std::string& manifest_json,
                      quor::deck::ArchiveMap files = {}, const fs::path& path = "/nowhere/deck.qvnx") {
  auto manifest = quor::deck::Manifest::from_json_text(manifest_json);
  ASSERT_TRUE(manifest.ok()) << manifest.error();
  files.emplace("manifest.json", manifest_json);
  auto g = state.lock();
  ASSERT_TRUE(g.ok());
  (**g).manifest = std::move(*manifest);
  (**g).source = quor::deck::ArchiveSource{path, std::move(files)};
}

// Runs a shell command and answers its standard output and exit status.
struct Ran {
  std::string out;
  int status = -1;
};
Ran run(const std::string& command);

// `qpdf --json` of the file, parsed.
nlohmann::json qpdf_json(const fs::path& pdf);

// The dictionary of object `ref` ("3 0 R") in a `qpdf --json` report.
const nlohmann::json& object_of(const nlohmann::json& report, const std::string& ref);

}  // namespace quor::exporter::testing
