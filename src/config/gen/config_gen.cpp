// The build-time generator of the configuration: draws the icon set from its drawing, compresses the
// front-end files into one blob with a sorted table, and turns the application manifest and the capability
// file into C++ tables. Every rule the data must keep is checked here, so that a bad edit fails the build
// rather than the start-up.
//
//   quor_config_gen icons <drawing.svg> <out-dir>
//   quor_config_gen embed --list <served<TAB>source lines> --out <file.cpp> --blob <file.bin> --cache <dir>
//   quor_config_gen tables --manifest <app.json> --permissions <file> --capabilities <file>
//                          --icon <icon-32x32.png> --page-script <file.js>... --out <file.cpp>
#include <brotli/encode.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "quor/json/reader.h"
#include "quor/json/value.h"

namespace fs = std::filesystem;
using quor::json::Value;

namespace {

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "quor_config_gen: %s\n", message.c_str());
  std::exit(1);
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) fail("cannot read " + p.string());
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Written beside and moved over, so that an interrupted build never leaves half a file that looks current.
void write_file(const fs::path& p, std::string_view bytes) {
  const fs::path tmp = p.string() + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) fail("cannot write " + tmp.string());
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) fail("cannot write " + tmp.string());
  }
  fs::rename(tmp, p);
}

// Leaves a file whose content is already right untouched, so that its dependants are not rebuilt.
void write_if_changed(const fs::path& p, std::string_view bytes) {
  std::error_code ec;
  if (fs::exists(p, ec) && read_file(p) == bytes) return;
  write_file(p, bytes);
}

Value parse_json_file(const fs::path& p) {
  auto v = quor::json::parse(read_file(p));
  if (!v) fail(p.string() + ": " + v.error());
  return std::move(*v);
}

std::string cpp_string(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c >= 0x7f) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\%03o", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

std::uint64_t fnv1a(std::string_view s) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : s) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}

std::string hex64(std::uint64_t v) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

// ---- JSON access with the file's own words in every fault ----

const Value& member(const Value& obj, const char* key, const std::string& where) {
  if (!obj.is_object()) fail(where + " is not an object");
  auto it = obj.find(key);
  if (it == obj.end()) fail(where + " has no `" + key + "`");
  return *it;
}

std::string text(const Value& obj, const char* key, const std::string& where) {
  const Value& v = member(obj, key, where);
  if (!v.is_string()) fail(where + "." + key + " is not text");
  return v.get<std::string>();
}

std::vector<std::string> text_list(const Value& v, const std::string& where) {
  if (!v.is_array()) fail(where + " is not a list");
  std::vector<std::string> out;
  for (const Value& e : v) {
    if (!e.is_string()) fail(where + " holds something other than text");
    out.push_back(e.get<std::string>());
  }
  return out;
}

struct SemVer {
  std::uint64_t major, minor, patch;
};

// MAJOR.MINOR.PATCH without leading zeros; the configuration carries no pre-release or build part.
SemVer parse_semver(const std::string& v, const std::string& where) {
  SemVer out{};
  std::uint64_t* parts[] = {&out.major, &out.minor, &out.patch};
  std::size_t i = 0;
  for (int k = 0; k < 3; ++k) {
    const std::size_t start = i;
    while (i < v.size() && v[i] >= '0' && v[i] <= '9') *parts[k] = *parts[k] * 10 + static_cast<std::uint64_t>(v[i++] - '0');
    if (i == start || (i - start > 1 && v[start] == '0')) fail(where + ": \"" + v + "\" is not a semantic version");
    if (k < 2) {
      if (i >= v.size() || v[i] != '.') fail(where + ": \"" + v + "\" is not a semantic version");
      ++i;
    }
  }
  if (i != v.size()) fail(where + ": \"" + v + "\" carries more than MAJOR.MINOR.PATCH");
  return out;
}

std::string replace_all(std::string s, std::string_view from, std::string_view to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

std::string base64_decode(std::string_view in, const std::string& where) {
  static const std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : in) {
    if (c == '=') break;
    const std::size_t v = alphabet.find(c);
    if (v == std::string_view::npos) fail(where + " is not Base64");
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xff);
    }
  }
  return out;
}

// ---- icons ----

GdkPixbuf* render_svg(const fs::path& svg, int size) {
  GError* e = nullptr;
  GdkPixbuf* pb = gdk_pixbuf_new_from_file_at_size(svg.c_str(), size, size, &e);
  if (!pb) fail("cannot draw " + svg.string() + " at " + std::to_string(size) + ": " + (e ? e->message : "?"));
  if (gdk_pixbuf_get_width(pb) != size || gdk_pixbuf_get_height(pb) != size)
    fail(svg.string() + " is not square");
  return pb;
}

std::string png_bytes(GdkPixbuf* pb) {
  gchar* buf = nullptr;
  gsize len = 0;
  GError* e = nullptr;
  if (!gdk_pixbuf_save_to_buffer(pb, &buf, &len, "png", &e, nullptr)) fail(std::string("png: ") + e->message);
  std::string out(buf, len);
  g_free(buf);
  return out;
}

void put_le16(std::string& s, std::uint16_t v) {
  s += static_cast<char>(v & 0xff);
  s += static_cast<char>(v >> 8);
}
void put_le32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xff);
}
void put_be32(std::string& s, std::uint32_t v) {
  for (int i = 3; i >= 0; --i) s += static_cast<char>((v >> (8 * i)) & 0xff);
}

// PNG entries in an ICO directory (read by every Windows since Vista and by every Linux loader).
std::string make_ico(const std::vector<std::pair<int, std::string>>& pngs) {
  std::string out;
  put_le16(out, 0);
  put_le16(out, 1);
  put_le16(out, static_cast<std::uint16_t>(pngs.size()));
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(pngs.size());
  for (const auto& [size, png] : pngs) {
    out += static_cast<char>(size >= 256 ? 0 : size);  // 0 stands for 256
    out += static_cast<char>(size >= 256 ? 0 : size);
    out += '\0';
    out += '\0';
    put_le16(out, 1);
    put_le16(out, 32);
    put_le32(out, static_cast<std::uint32_t>(png.size()));
    put_le32(out, offset);
    offset += static_cast<std::uint32_t>(png.size());
  }
  for (const auto& p : pngs) out += p.second;
  return out;
}

// Apple's icon container with PNG payloads under the type codes of their sizes.
std::string make_icns(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string body;
  for (const auto& [type, png] : entries) {
    body += type;
    put_be32(body, static_cast<std::uint32_t>(8 + png.size()));
    body += png;
  }
  std::string out = "icns";
  put_be32(out, static_cast<std::uint32_t>(8 + body.size()));
  return out + body;
}

int run_icons(int argc, char** argv) {
  if (argc != 4) fail("usage: icons <drawing.svg> <out-dir>");
  const fs::path svg = argv[2];
  const fs::path dir = argv[3];
  fs::create_directories(dir);
  std::map<int, std::string> png;
  for (int size : {16, 24, 32, 48, 64, 128, 256, 512}) {
    GdkPixbuf* pb = render_svg(svg, size);
    png[size] = png_bytes(pb);
    g_object_unref(pb);
  }
  for (int size : {32, 64, 128, 256, 512})
    write_if_changed(dir / ("icon-" + std::to_string(size) + "x" + std::to_string(size) + ".png"), png[size]);
  write_if_changed(dir / "icon.png", png[512]);
  write_if_changed(dir / "icon.ico", make_ico({{16, png[16]}, {24, png[24]}, {32, png[32]}, {48, png[48]},
                                               {64, png[64]}, {256, png[256]}}));
  write_if_changed(dir / "icon.icns", make_icns({{"icp4", png[16]}, {"icp5", png[32]}, {"icp6", png[64]},
                                                 {"ic07", png[128]}, {"ic08", png[256]}, {"ic09", png[512]}}));
  return 0;
}

// ---- embedded front end ----

std::string mime_of(const std::string& path) {
  static const std::map<std::string, std::string> types = {
      {".html", "text/html; charset=utf-8"},   {".htm", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"}, {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},     {".json", "application/json"},
      {".svg", "image/svg+xml"},               {".png", "image/png"},
      {".jpg", "image/jpeg"},                  {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},                   {".webp", "image/webp"},
      {".ico", "image/x-icon"},                {".woff", "font/woff"},
      {".woff2", "font/woff2"},                {".ttf", "font/ttf"},
      {".otf", "font/otf"},                    {".txt", "text/plain; charset=utf-8"},
      {".md", "text/markdown; charset=utf-8"}, {".wasm", "application/wasm"},
      {".glb", "model/gltf-binary"},           {".map", "application/json"},
  };
  const std::string ext = fs::path(path).extension().string();
  std::string lower;
  for (char c : ext) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  auto it = types.find(lower);
  // Licence files and the like have no extension.
  if (it == types.end()) return ext.empty() ? "text/plain; charset=utf-8" : "application/octet-stream";
  return it->second;
}

bool is_text(const std::string& mime) {
  return mime.starts_with("text/") || mime.starts_with("application/json") || mime.starts_with("image/svg");
}

std::string brotli(const std::string& data, bool text_mode) {
  std::string out(BrotliEncoderMaxCompressedSize(data.size()) + 64, '\0');
  std::size_t out_size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, text_mode ? BROTLI_MODE_TEXT : BROTLI_MODE_GENERIC,
                             data.size(), reinterpret_cast<const std::uint8_t*>(data.data()), &out_size,
                             reinterpret_cast<std::uint8_t*>(out.data())))
    fail("brotli compression failed");
  out.resize(out_size);
  return out;
}

struct Entry {
  std::string served;
  fs::path source;
  std::string mime;
  std::uint32_t offset = 0, size = 0, raw_size = 0;
};

// Quality 11 takes seconds on the large library files: each compressed file is kept in the cache and
// reused while it is newer than its source.
std::string compressed(const Entry& e, const fs::path& cache) {
  const fs::path cached = cache / (hex64(fnv1a(e.served + '\0' + e.source.string())) + ".br");
  std::error_code ec;
  if (fs::exists(cached, ec) && fs::last_write_time(cached, ec) >= fs::last_write_time(e.source, ec) && !ec)
    return read_file(cached);
  const std::string c = brotli(read_file(e.source), is_text(e.mime));
  write_file(cached, c);
  return c;
}

std::string depfile_path(const std::string& p) {
  std::string out;
  for (char c : p) {
    if (c == ' ' || c == '#' || c == '\\') out += '\\';
    if (c == '$') out += '$';
    out += c;
  }
  return out;
}

// The folders are walked when the program is built, so files a build step copies in (the libraries under
// vendor/) are embedded without any list to keep; the depfile names every file and folder seen, so adding,
// changing or removing one makes the next build embed again.
int run_embed(int argc, char** argv) {
  fs::path out, blob, cache, depfile;
  std::vector<std::pair<std::string, fs::path>> roots, files;
  std::vector<std::string> excludes;
  const auto split = [](const std::string& arg) {
    const std::size_t eq = arg.find('=');
    if (eq == std::string::npos) fail("expected <served>=<path>: " + arg);
    return std::make_pair(arg.substr(0, eq), fs::path(arg.substr(eq + 1)));
  };
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string_view k = argv[i];
    if (k == "--root") roots.push_back(split(argv[i + 1]));
    else if (k == "--file") files.push_back(split(argv[i + 1]));
    else if (k == "--exclude") excludes.emplace_back(argv[i + 1]);
    else if (k == "--out") out = argv[i + 1];
    else if (k == "--blob") blob = argv[i + 1];
    else if (k == "--cache") cache = argv[i + 1];
    else if (k == "--depfile") depfile = argv[i + 1];
    else fail("unknown option " + std::string(k));
  }
  if (out.empty() || blob.empty() || cache.empty()) fail("embed needs --out --blob --cache");
  fs::create_directories(cache);

  std::vector<Entry> entries;
  std::vector<std::string> seen_paths;
  std::set<std::string> seen;
  const auto add = [&](std::string served, fs::path source) {
    if (!served.starts_with("/") || served.find("/../") != std::string::npos || served.find('\\') != std::string::npos)
      fail("not a served path: " + served);
    for (const std::string& ex : excludes)
      if (served.starts_with(ex)) return;
    if (!seen.insert(served).second) fail("served twice: " + served);
    Entry e;
    e.served = std::move(served);
    e.source = std::move(source);
    e.mime = mime_of(e.served);
    seen_paths.push_back(fs::absolute(e.source).string());
    entries.push_back(std::move(e));
  };
  for (const auto& [prefix, dir] : roots) {
    if (!prefix.starts_with("/") || !prefix.ends_with("/")) fail("a root's served prefix must start and end with /");
    seen_paths.push_back(fs::absolute(dir).string());
    std::vector<fs::path> found;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
      const std::string name = it->path().filename().string();
      // Editor and version-control leftovers are no part of the front end.
      if (name.starts_with(".") || name.ends_with(".tmp") || name.ends_with("~")) {
        if (it->is_directory()) it.disable_recursion_pending();
        continue;
      }
      if (it->is_directory()) {
        seen_paths.push_back(fs::absolute(it->path()).string());
        continue;
      }
      if (it->is_regular_file()) found.push_back(it->path());
    }
    for (const fs::path& f : found) add(prefix + fs::relative(f, dir).generic_string(), f);
  }
  for (auto& [served, path] : files) add(served, path);
  // A served root folder itself is never a file.
  std::erase_if(entries, [](const Entry& e) { return e.served.ends_with("/"); });
  // Byte order, which is what the lookup's binary search compares.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.served < b.served; });

  std::string all;
  for (Entry& e : entries) {
    const std::string c = compressed(e, cache);
    e.offset = static_cast<std::uint32_t>(all.size());
    e.size = static_cast<std::uint32_t>(c.size());
    e.raw_size = static_cast<std::uint32_t>(fs::file_size(e.source));
    all += c;
    if (all.size() > 0xffffffffu) fail("the front end does not fit a 32-bit offset");
  }
  write_if_changed(blob, all);

  std::string inc;
  for (char c : fs::absolute(blob).string()) {
    if (c == '"' || c == '\\') inc += '\\';
    inc += c;
  }
  std::ostringstream cpp;
  cpp << "// Generated by quor_config_gen from the front-end folder; do not edit.\n"
      << "// " << entries.size() << " files, " << all.size() << " compressed bytes, digest " << hex64(fnv1a(all)) << ".\n"
      << "#include \"tables.h\"\n\n"
      << "__asm__(\".section .rodata.quor_web,\\\"a\\\"\\n\"\n"
      << "        \".balign 16\\n\"\n"
      << "        \".globl quor_web_blob\\n\"\n"
      << "        \".hidden quor_web_blob\\n\"\n"
      << "        \"quor_web_blob:\\n\"\n"
      << "        \".incbin \\\"" << inc << "\\\"\\n\"\n"
      << "        \".byte 0\\n\"\n"
      << "        \".previous\\n\");\n\n"
      << "extern \"C\" const unsigned char quor_web_blob[];\n\n"
      << "namespace quor::config::tables {\n\nnamespace {\n\nconstexpr EmbeddedFile kFiles[] = {\n";
  for (const Entry& e : entries)
    cpp << "    {" << cpp_string(e.served) << ", " << cpp_string(e.mime) << ", " << e.offset << "u, " << e.size << "u, "
        << e.raw_size << "u},\n";
  if (entries.empty()) cpp << "    {\"\", \"\", 0u, 0u, 0u},\n";
  cpp << "};\n\n}  // namespace\n\nEmbeddedFiles web() {\n"
      << "  return EmbeddedFiles(std::span<const EmbeddedFile>(kFiles, " << entries.size() << "), quor_web_blob);\n"
      << "}\n\n}  // namespace quor::config::tables\n";
  write_if_changed(out, cpp.str());
  if (!depfile.empty()) {
    std::string d = depfile_path(fs::absolute(out).string()) + ":";
    for (const std::string& p : seen_paths) d += " \\\n  " + depfile_path(p);
    write_if_changed(depfile, d + "\n");
  }
  return 0;
}

// ---- manifest and capability tables ----

std::string build_csp(const Value& security, const std::string& suite, const std::string& product) {
  const Value& csp = member(security, "csp", "security");
  if (!csp.is_array()) fail("security.csp is not a list");
  const std::set<std::string> untouched = [&] {
    auto l = text_list(member(security, "no_hashes_in", "security"), "security.no_hashes_in");
    return std::set<std::string>(l.begin(), l.end());
  }();
  std::string out;
  std::set<std::string> names;
  for (const Value& d : csp) {
    if (!d.is_array() || d.size() != 2 || !d[0].is_string()) fail("a security.csp entry is not [directive, [sources]]");
    const std::string name = d[0].get<std::string>();
    if (!names.insert(name).second) fail("directive " + name + " given twice");
    const std::vector<std::string> sources = text_list(d[1], "security.csp " + name);
    if (sources.empty()) fail("directive " + name + " has no source");
    if (!out.empty()) out += "; ";
    out += name;
    for (std::string s : sources) {
      s = replace_all(replace_all(s, "{suite}", suite), "{product}", product);
      if (s.find(' ') != std::string::npos || s.find(';') != std::string::npos) fail("source \"" + s + "\" breaks the policy");
      // A hash or nonce would switch 'unsafe-inline' off, and slides need their inline scripts.
      if (untouched.count(name) && (s.starts_with("'sha") || s.starts_with("'nonce-")))
        fail(name + " must carry no hash and no nonce");
      out += ' ';
      out += s;
    }
  }
  for (const char* required :
       {"default-src", "script-src", "style-src", "img-src", "font-src", "media-src", "connect-src"})
    if (!names.count(required)) fail("the policy lacks " + std::string(required));
  if (names.size() != 7) fail("the policy holds other directives than the seven");
  return out;
}

void check_pubkey(const std::string& pubkey) {
  if (pubkey.size() != 152) fail("updater.pubkey is not 152 characters of Base64");
  const std::string file = base64_decode(pubkey, "updater.pubkey");
  const std::size_t nl = file.find('\n');
  if (nl == std::string::npos || !file.starts_with("untrusted comment:") || !file.ends_with("\n"))
    fail("updater.pubkey is not a minisign key file");
  const std::string key_line = file.substr(nl + 1, file.size() - nl - 2);
  const std::string key = base64_decode(key_line, "the updater key line");
  if (key.size() != 42 || key.substr(0, 2) != "Ed") fail("the updater key is not an Ed25519 minisign key");
}

struct Catalogue {
  std::map<std::string, std::vector<std::string>> operations;  // module -> operations
  std::map<std::string, std::vector<std::string>> defaults;    // module -> default group
  std::map<std::string, std::vector<std::string>> groups;      // group -> permissions
};

Catalogue read_catalogue(const Value& v) {
  Catalogue c;
  const Value& modules = member(v, "modules", "permissions");
  if (!modules.is_object()) fail("permissions.modules is not an object");
  for (const auto& [name, m] : modules.items()) {
    const std::string where = "permissions.modules." + name;
    c.operations[name] = text_list(member(m, "operations", where), where + ".operations");
    c.defaults[name] = text_list(member(m, "default", where), where + ".default");
    const std::set<std::string> ops(c.operations[name].begin(), c.operations[name].end());
    if (ops.size() != c.operations[name].size()) fail(where + " names an operation twice");
    for (const std::string& d : c.defaults[name])
      if (!ops.count(d)) fail(where + ".default names " + d + ", which is no operation");
  }
  if (auto it = v.find("groups"); it != v.end())
    for (const auto& [name, g] : it->items()) c.groups[name] = text_list(g, "permissions.groups." + name);
  return c;
}

// A permission as the operations it grants: a group, a module's default group, or one operation.
void expand(const Catalogue& c, const std::string& permission, std::vector<std::pair<std::string, std::string>>& out,
            int depth = 0) {
  if (depth > 8) fail("permission groups nest too deep at " + permission);
  if (auto g = c.groups.find(permission); g != c.groups.end()) {
    for (const std::string& p : g->second) expand(c, p, out, depth + 1);
    return;
  }
  const std::size_t dot = permission.find('.');
  if (dot == std::string::npos) fail("unknown permission " + permission);
  const std::string module = permission.substr(0, dot);
  const std::string rest = permission.substr(dot + 1);
  auto ops = c.operations.find(module);
  if (ops == c.operations.end()) fail("permission " + permission + " names no module");
  if (rest == "default") {
    for (const std::string& op : c.defaults.at(module)) out.emplace_back(module, op);
    return;
  }
  if (rest.starts_with("allow.")) {
    const std::string op = rest.substr(6);
    if (std::find(ops->second.begin(), ops->second.end(), op) == ops->second.end())
      fail("permission " + permission + " names no operation of " + module);
    out.emplace_back(module, op);
    return;
  }
  fail("unknown permission " + permission);
}

struct GrantRow {
  bool local;
  int patterns;  // index into the pattern lists
};

std::string raw_literal(const std::string& body, const std::string& where) {
  const std::string delim = "quorjs";
  if (body.find(")" + delim + "\"") != std::string::npos) fail(where + " holds the raw string delimiter");
  return "R\"" + delim + "(" + body + ")" + delim + "\"";
}

int run_tables(int argc, char** argv) {
  fs::path manifest_path, permissions_path, capabilities_path, icon_path, out;
  std::vector<fs::path> scripts;
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string_view k = argv[i];
    if (k == "--manifest") manifest_path = argv[i + 1];
    else if (k == "--permissions") permissions_path = argv[i + 1];
    else if (k == "--capabilities") capabilities_path = argv[i + 1];
    else if (k == "--icon") icon_path = argv[i + 1];
    else if (k == "--page-script") scripts.emplace_back(argv[i + 1]);
    else if (k == "--out") out = argv[i + 1];
    else fail("unknown option " + std::string(k));
  }
  if (manifest_path.empty() || permissions_path.empty() || capabilities_path.empty() || icon_path.empty() || out.empty())
    fail("tables needs --manifest --permissions --capabilities --icon --out");
  if (scripts.size() != 5) fail("tables needs the five page scripts");

  const Value m = parse_json_file(manifest_path);
  const Value& identity = member(m, "identity", "app.json");
  const std::string product_name = text(identity, "product_name", "identity");
  const std::string version = text(identity, "version", "identity");
  const SemVer ver = parse_semver(version, "identity.version");
  const std::string identifier = text(identity, "identifier", "identity");
  const Value& domains = member(m, "domains", "app.json");
  const std::string suite = text(domains, "suite", "domains");
  const std::string product = text(domains, "product", "domains");
  const std::string csp = build_csp(member(m, "security", "app.json"), suite, product);
  const Value& switches = member(m, "switches", "app.json");
  const bool global_api = member(switches, "global_page_api", "switches").get<bool>();

  // Window records: the keys a record may set, each mapped to its field.
  static const std::map<std::string, std::string> number_keys = {
      {"width", "width"}, {"height", "height"}, {"min_width", "min_width"}, {"min_height", "min_height"},
      {"max_width", "max_width"}, {"max_height", "max_height"}};
  static const std::map<std::string, std::string> flag_keys = {
      {"resizable", "resizable"}, {"maximizable", "maximizable"}, {"minimizable", "minimizable"},
      {"closable", "closable"}, {"decorations", "decorations"}, {"visible", "visible"}, {"focus", "focus"},
      {"skip_taskbar", "skip_taskbar"}, {"center", "center"}, {"fullscreen", "fullscreen"},
      {"maximized", "maximized"}, {"always_on_top", "always_on_top"}, {"drag_drop", "drag_drop"}};
  std::ostringstream windows;
  const Value& wl = member(m, "windows", "app.json");
  if (!wl.is_array() || wl.empty()) fail("app.json declares no window");
  std::set<std::string> labels;
  for (const Value& w : wl) {
    const std::string label = text(w, "label", "window");
    if (!labels.insert(label).second) fail("window " + label + " declared twice");
    windows << "  {\n    WindowRecord w;\n";
    for (const auto& [k, v] : w.items()) {
      if (k == "label" || k == "url" || k == "title") {
        if (!v.is_string()) fail("window " + label + "." + k + " is not text");
        windows << "    w." << k << " = " << cpp_string(v.get<std::string>()) << ";\n";
      } else if (auto n = number_keys.find(k); n != number_keys.end()) {
        if (!v.is_number() || v.get<double>() <= 0) fail("window " + label + "." + k + " is not a positive number");
        windows << "    w." << n->second << " = " << quor::json::format_f64(v.get<double>()) << ";\n";
      } else if (auto f = flag_keys.find(k); f != flag_keys.end()) {
        if (!v.is_boolean()) fail("window " + label + "." + k + " is not true or false");
        windows << "    w." << f->second << " = " << (v.get<bool>() ? "true" : "false") << ";\n";
      } else {
        fail("window " + label + " sets " + k + ", which this shell does not know");
      }
    }
    windows << "    c.windows.push_back(std::move(w));\n  }\n";
  }

  const Value& modules = member(m, "modules", "app.json");
  const std::vector<std::string> schemes =
      text_list(member(member(member(modules, "deep_link", "modules"), "desktop", "deep_link"), "schemes", "deep_link.desktop"),
                "deep_link.desktop.schemes");
  const Value& updater = member(modules, "updater", "modules");
  std::vector<std::string> endpoints = text_list(member(updater, "endpoints", "updater"), "updater.endpoints");
  for (std::string& e : endpoints) {
    e = replace_all(replace_all(e, "{suite}", suite), "{product}", product);
    if (!e.starts_with("https://")) fail("updater endpoint " + e + " is not an https address");
  }
  const std::string pubkey = text(updater, "pubkey", "updater");
  check_pubkey(pubkey);
  const std::string install_mode = text(member(updater, "windows", "updater"), "installMode", "updater.windows");
  const std::vector<std::string> icons =
      text_list(member(member(m, "packaging", "app.json"), "icons", "packaging"), "packaging.icons");
  const Value& package = member(m, "package", "app.json");
  const std::string package_name = text(package, "name", "package");
  const SemVer package_ver = parse_semver(text(package, "version", "package"), "package.version");
  const std::string internal_name = text(package, "internal_name", "package");

  // Capabilities resolved into operation -> grants, one grant for each time a permission reaches it.
  const Catalogue cat = read_catalogue(parse_json_file(permissions_path));
  const Value caps = parse_json_file(capabilities_path);
  std::vector<std::vector<std::string>> pattern_lists;  // windows, then webviews, per capability
  std::map<std::pair<std::string, std::string>, std::vector<std::pair<bool, std::size_t>>> grants;
  const Value& cap_list = member(caps, "capabilities", "capabilities.json");
  if (!cap_list.is_array()) fail("capabilities is not a list");
  for (const Value& cap : cap_list) {
    const std::string id = text(cap, "identifier", "capability");
    const bool local = member(cap, "local", id).get<bool>();
    pattern_lists.push_back(text_list(member(cap, "windows", id), id + ".windows"));
    pattern_lists.push_back(text_list(member(cap, "webviews", id), id + ".webviews"));
    const std::size_t windows_at = pattern_lists.size() - 2;
    for (const std::string& p : text_list(member(cap, "permissions", id), id + ".permissions")) {
      std::vector<std::pair<std::string, std::string>> ops;
      expand(cat, p, ops);
      for (auto& op : ops) grants[op].emplace_back(local, windows_at);
    }
  }
  if (!text_list(member(caps, "refused", "capabilities.json"), "refused").empty())
    fail("refused operations are not supported by this shell");
  std::size_t grant_total = 0;
  for (const auto& [op, g] : grants) grant_total += g.size();
  const Value& expected = member(caps, "expected", "capabilities.json");
  if (grants.size() != member(expected, "operations", "expected").get<std::size_t>() ||
      grant_total != member(expected, "grants", "expected").get<std::size_t>())
    fail("the capability table resolves to " + std::to_string(grants.size()) + " operations and " +
         std::to_string(grant_total) + " grants, not the expected counts");

  // The default window icon: the first PNG of the icon list, decoded.
  GError* e = nullptr;
  GdkPixbuf* icon = gdk_pixbuf_new_from_file(icon_path.c_str(), &e);
  if (!icon) fail("cannot read " + icon_path.string() + ": " + e->message);
  if (!gdk_pixbuf_get_has_alpha(icon)) {
    GdkPixbuf* with_alpha = gdk_pixbuf_add_alpha(icon, FALSE, 0, 0, 0);
    g_object_unref(icon);
    icon = with_alpha;
  }
  if (gdk_pixbuf_get_width(icon) != 32 || gdk_pixbuf_get_height(icon) != 32 || gdk_pixbuf_get_n_channels(icon) != 4 ||
      gdk_pixbuf_get_bits_per_sample(icon) != 8)
    fail(icon_path.string() + " is not a 32 x 32 RGBA picture");
  std::string rgba;
  const int stride = gdk_pixbuf_get_rowstride(icon);
  const guchar* px = gdk_pixbuf_read_pixels(icon);
  for (int y = 0; y < 32; ++y) rgba.append(reinterpret_cast<const char*>(px + y * stride), 32 * 4);
  g_object_unref(icon);

  std::ostringstream cpp;
  cpp << "// Generated by quor_config_gen from app.json, permissions.json and capabilities.json; do not edit.\n"
      << "#include <utility>\n\n#include \"tables.h\"\n\nnamespace quor::config::tables {\n\nnamespace {\n\n";
  for (std::size_t i = 0; i < pattern_lists.size(); ++i) {
    if (pattern_lists[i].empty()) continue;
    cpp << "constexpr std::string_view kPatterns" << i << "[] = {";
    for (const std::string& p : pattern_lists[i]) cpp << cpp_string(p) << ", ";
    cpp << "};\n";
  }
  const auto span_of = [&](std::size_t i) -> std::string {
    if (pattern_lists[i].empty()) return "{}";
    return "std::span<const std::string_view>(kPatterns" + std::to_string(i) + ")";
  };
  cpp << "\nconstexpr Grant kGrants[] = {\n";
  for (const auto& [op, gs] : grants)
    for (const auto& [local, at] : gs)
      cpp << "    {" << (local ? "true" : "false") << ", " << span_of(at) << ", " << span_of(at + 1) << "},  // "
          << op.first << "." << op.second << "\n";
  cpp << "};\n\nconstexpr OperationGrants kOperations[] = {\n";
  std::size_t at = 0;
  for (const auto& [op, gs] : grants) {
    cpp << "    {" << cpp_string(op.first) << ", " << cpp_string(op.second) << ", std::span<const Grant>(kGrants + " << at
        << ", " << gs.size() << ")},\n";
    at += gs.size();
  }
  cpp << "};\n\n";
  const auto list = [&](const char* name, const std::vector<std::string>& items) {
    cpp << "constexpr std::string_view " << name << "[] = {";
    for (const std::string& s : items) cpp << cpp_string(s) << ", ";
    cpp << "};\n";
  };
  list("kSchemes", schemes);
  list("kEndpoints", endpoints);
  list("kIcons", icons);
  cpp << "\nconstexpr std::uint8_t kIconRgba[] = {";
  for (std::size_t i = 0; i < rgba.size(); ++i)
    cpp << (i % 24 == 0 ? "\n    " : "") << static_cast<unsigned>(static_cast<unsigned char>(rgba[i])) << ",";
  cpp << "\n};\nstatic_assert(sizeof(kIconRgba) == 4096);\n\nconstexpr std::string_view kPageScripts[] = {\n";
  for (const fs::path& s : scripts) cpp << raw_literal(read_file(s), s.string()) << ",\n";
  cpp << "};\n\n}  // namespace\n\nConfiguration base(EmbeddedFiles files) {\n"
      << "  Configuration c{\n"
      << "      .identity = {" << cpp_string(product_name) << ", " << cpp_string(version) << ", " << cpp_string(identifier) << "},\n"
      << "      .version = {" << ver.major << ", " << ver.minor << ", " << ver.patch << "},\n"
      << "      .package = {" << cpp_string(package_name) << ", {" << package_ver.major << ", " << package_ver.minor << ", "
      << package_ver.patch << "}, " << cpp_string(internal_name) << "},\n"
      << "      .windows = {},\n"
      << "      .content_security_policy = " << cpp_string(csp) << ",\n"
      << "      .suite_domain = " << cpp_string(suite) << ",\n"
      << "      .product_domain = " << cpp_string(product) << ",\n"
      << "      .global_page_api = " << (global_api ? "true" : "false") << ",\n"
      << "      .url_schemes = kSchemes,\n"
      << "      .updater = {kEndpoints, " << cpp_string(pubkey) << ", " << cpp_string(install_mode) << "},\n"
      << "      .bundle_icons = kIcons,\n"
      << "      .capabilities = CapabilityTable(kOperations),\n"
      << "      .files = files,\n"
      << "      .default_icon_rgba = kIconRgba,\n"
      << "      .page_scripts = kPageScripts,\n"
      << "  };\n"
      << windows.str() << "  return c;\n}\n\n}  // namespace quor::config::tables\n";
  write_if_changed(out, cpp.str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) fail("usage: quor_config_gen icons|embed|tables ...");
  const std::string_view mode = argv[1];
  if (mode == "icons") return run_icons(argc, argv);
  if (mode == "embed") return run_embed(argc, argv);
  if (mode == "tables") return run_tables(argc, argv);
  fail("unknown mode " + std::string(mode));
}
