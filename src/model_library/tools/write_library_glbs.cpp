// Writes every library model's GLB, exactly as add_library_model stores it, into one folder as
// "{id}.glb", so tools outside the program (a glTF validator, a viewer) can read the bytes it ships.
// Usage: quor_write_library_glbs FOLDER
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "quor/model_library/model_library.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    std::fprintf(stderr, "cannot create %s: %s\n", folder.c_str(), ec.message().c_str());
    return 1;
  }
  for (const auto& row : quor::model_library::models()) {
    const std::string id(row.id);
    const std::optional<std::string> bytes = quor::model_library::glb(id);
    if (!bytes) {
      std::fprintf(stderr, "no GLB for %s\n", id.c_str());
      return 1;
    }
    const std::filesystem::path file = folder / (id + ".glb");
    std::ofstream out(file, std::ios::binary);
    out.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
    out.close();
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", file.c_str());
      return 1;
    }
  }
  return 0;
}
