// Small helpers the benchmark programs share: whole files, shell commands and the LibreOffice peer.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace bench {

// A shell word: the text in single quotes, with its own single quotes escaped.
inline std::string quote(const std::string& s) {
  std::string out = "'";
  for (const char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

inline std::string read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void write_all(const std::filesystem::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

// Runs a shell command with its output dropped; true when it ended with status 0.
inline bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// LibreOffice converting `file` to the format `to` into `outdir`, with a profile of its own under `scratch`
// (a shared one makes concurrent runs wait for each other).
inline std::string soffice_command(const std::filesystem::path& file, const std::string& to,
                                   const std::filesystem::path& scratch, const std::filesystem::path& outdir) {
  return "soffice -env:UserInstallation=file://" + (scratch / "profile").string() + " --headless --convert-to " + to +
         " " + quote(file.string()) + " --outdir " + quote(outdir.string());
}

}  // namespace bench
