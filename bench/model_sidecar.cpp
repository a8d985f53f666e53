// Times a 24 MiB GLB in a folder deck: storing it as the asset import does (the model, its sidecar, the
// viewer, the manifest) against dd writing the same bytes and their Base64 to the same disk; and save_slide
// of a slide naming it with its sidecar present against the same slide without a model, in alternating pairs.
// Usage: bench_model_sidecar [folder for the scratch files, default $TMPDIR or /tmp].
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "quor/base/base64.h"
#include "quor/deck/manifest.h"
#include "quor/model_library/model_viewer.h"
#include "quor/pptx_import/file_import.h"
#include "quor/slides/slide_ops.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using quor::slides::SharedState;

constexpr std::size_t kModelBytes = 24u * 1024 * 1024;
constexpr int kRounds = 5;
// Saves are a few milliseconds, nearly all of it the file system's sync, which swings with whatever else
// the disk is doing: many of them, in pairs whose order alternates, after the big writes have settled.
constexpr int kSavePairs = 41;

void die(const std::string& what) {
  std::fprintf(stderr, "bench_model_sidecar: %s\n", what.c_str());
  std::exit(1);
}

void put(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void open_folder(SharedState& state, const fs::path& deck) {
  std::ifstream in(deck / "manifest.json");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto manifest = quor::deck::Manifest::from_json_text(text);
  if (!manifest) die(manifest.error());
  auto g = state.lock();
  (**g).source = quor::deck::FolderSource{deck};
  (**g).manifest = std::move(*manifest);
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path base = fs::path(argc > 1 ? argv[1] : (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp")) /
                        ("quor-bench-model-" + std::to_string(::getpid()));
  fs::create_directories(base);
  quor::model_library::install_model_viewer(std::string(30 * 1024, '/'));

  std::string model = "glTF";
  model.resize(kModelBytes);
  std::uint64_t x = 0x9E3779B97F4A7C15ull;
  for (std::size_t i = 4; i < model.size(); ++i) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    model[i] = static_cast<char>(x);
  }
  put(base / "in/big.glb", model);
  std::string b64;
  quor::append_base64(model, b64);
  put(base / "in/big.b64", b64);

  const fs::path deck = base / "deck";
  const std::string slide = "<!DOCTYPE html><html><head><style></style></head><body><h1>x</h1></body></html>";
  put(deck / "manifest.json", R"({"version":"1.0.0","title":"B","slides":[{"index":0,"file":"s0.html","title":"S"}]})");
  put(deck / "s0.html", slide);

  const quor::pptx_import::AssetKind* kind = quor::pptx_import::asset_kind("models");
  std::vector<double> imports, dds, with_model, without_model;
  auto state = std::make_unique<SharedState>();
  std::string stored;
  for (int r = 0; r < kRounds; ++r) {
    state = std::make_unique<SharedState>();
    open_folder(*state, deck);
    fs::remove(deck / "models/big.glb.js");
    auto t0 = Clock::now();
    auto imported = quor::pptx_import::import_asset_file(*state, *kind, base / "in/big.glb");
    std::system("sync");
    imports.push_back(ms_since(t0));
    if (!imported) die(imported.error());
    stored = *imported;

    t0 = Clock::now();
    const std::string dd = "dd if='" + (base / "in/big.glb").string() + "' of='" + (base / "dd.glb").string() +
                           "' bs=1M status=none && dd if='" + (base / "in/big.b64").string() + "' of='" +
                           (base / "dd.b64").string() + "' bs=1M status=none && sync";
    if (std::system(dd.c_str()) != 0) die("dd failed");
    dds.push_back(ms_since(t0));
  }

  quor::slides::SlideSave with;
  with.index = 0;
  with.html = "<!DOCTYPE html><html><head><style></style></head><body><div data-qv-model=\"" + stored +
              "\"><canvas></canvas></div></body></html>";
  with.title = "S";
  quor::slides::SlideSave without = with;
  without.html = "<!DOCTYPE html><html><head><style></style></head><body><div><canvas></canvas></div></body></html>";
  auto timed_save = [&](const quor::slides::SlideSave& save, std::vector<double>& into) {
    const auto t0 = Clock::now();
    if (auto s = quor::slides::save_slide(*state, save); !s) die(s.error());
    into.push_back(ms_since(t0));
  };
  std::system("sync");
  for (int r = 0; r < kSavePairs; ++r) {
    if (r % 2 == 0) {
      timed_save(with, with_model);
      timed_save(without, without_model);
    } else {
      timed_save(without, without_model);
      timed_save(with, with_model);
    }
  }
  // Each pair ran back to back, so its ratio is steadier than the ratio of two medians when the disk's
  // load drifts during the run.
  std::vector<double> pair_ratios;
  for (std::size_t i = 0; i < with_model.size(); ++i) pair_ratios.push_back(with_model[i] / without_model[i]);
  const double imp = median(imports), dd = median(dds), with_ms = median(with_model), without_ms = median(without_model);
  std::printf("store a 24 MiB GLB with its sidecar: %.1f ms; dd of the bytes and their Base64: %.1f ms (x%.2f)\n", imp, dd,
              imp / dd);
  std::printf("save_slide naming it (sidecar present): %.2f ms; without a model: %.2f ms (x%.2f; x%.2f the median pair)\n",
              with_ms, without_ms, with_ms / without_ms, median(pair_ratios));
  fs::remove_all(base);
  return 0;
}
