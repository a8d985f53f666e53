// The embedded-object verdict. The first finding ends the check; which stream or entry it was is never
// reported, only the kind of danger.
#include "quor/embed/check.h"

#include <array>
#include <string>

#include "quor/base/white_space.h"
#include "quor/container/zip_reader.h"
#include "quor/embed/cfb.h"

namespace quor::embed {

namespace {

constexpr std::string_view kCfbSignature{"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8};
constexpr std::string_view kZipLocalHeader{"PK\x03\x04", 4};
// {0003000C-0000-0000-C000-000000000046}, the OLE Package class, as stored.
constexpr std::array<std::uint8_t, 16> kPackageClassId = {0x0C, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                          0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
// A CompObj stream names two short strings and a clipboard format; anything larger is not one.
constexpr std::uint64_t kCompObjMaxBytes = 65'536;

constexpr std::uint16_t kBiffBoundSheet = 0x0085;
constexpr std::uint16_t kBiffFilePass = 0x002F;
constexpr std::uint8_t kSheetMacro = 1;
constexpr std::uint8_t kSheetModule = 6;

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool ends_with(std::string_view s, std::string_view tail) { return s.ends_with(tail); }

enum class Scan { Macros, Encrypted, Clean };

// Workbook streams list their sheets in BoundSheet records; a macro or module sheet holds code, and an
// encrypted workbook hides everything behind it.
Scan biff_scan(std::string_view s) {
  std::size_t at = 0;
  while (s.size() - at >= 4) {
    const auto b = [&](std::size_t i) { return static_cast<std::uint16_t>(static_cast<unsigned char>(s[i])); };
    const std::uint16_t type = static_cast<std::uint16_t>(b(at) | b(at + 1) << 8);
    const std::size_t len = static_cast<std::uint16_t>(b(at + 2) | b(at + 3) << 8);
    if (s.size() - at - 4 < len) break;
    const std::string_view data = s.substr(at + 4, len);
    if (type == kBiffBoundSheet && len >= 6) {
      const auto sheet = static_cast<std::uint8_t>(data[5]);
      if (sheet == kSheetMacro || sheet == kSheetModule) return Scan::Macros;
    }
    if (type == kBiffFilePass) return Scan::Encrypted;
    at += 4 + len;
  }
  return Scan::Clean;
}

const cfb::Entry* first_stream(const cfb::Cfb& file, std::string_view lower_name) {
  for (const auto& e : file.entries())
    if (e.kind == cfb::kStream && lower(e.name) == lower_name) return &e;
  return nullptr;
}

Verdict compound_file(std::string_view bytes) {
  const auto file = cfb::Cfb::read(bytes);
  if (!file) return kUnreadable;
  if (file->root_class_id() == kPackageClassId) return kPackageObject;
  for (const auto& e : file->entries()) {
    const std::string name = lower(e.name);
    if (name == "macros" || name == "_vba_project_cur") return kMacros;
  }
  for (const std::string_view workbook : {std::string_view("workbook"), std::string_view("book")}) {
    const cfb::Entry* e = first_stream(*file, workbook);
    if (!e) continue;
    const auto data = file->stream(e->name, bytes.size());
    if (!data) return kUnreadable;
    switch (biff_scan(*data)) {
      case Scan::Macros: return kMacros;
      case Scan::Encrypted: return kUnreadable;
      case Scan::Clean: break;
    }
  }
  if (!first_stream(*file, "\x01ole10native")) return kAcceptable;
  // An Ole10Native stream carries a file of any kind; only a CompObj that names a real program other than
  // the packager makes it that program's object.
  const auto comp_obj = file->stream("\x01" "CompObj", kCompObjMaxBytes);
  if (!comp_obj) return kPackageObject;
  const auto names = cfb::comp_obj_names(*comp_obj);
  const std::array<std::uint8_t, 16> zero{};
  if (!names || file->root_class_id() == zero) return kPackageObject;
  if (lower(trim_white(names->first)).starts_with("package") || lower(trim_white(names->second)).starts_with("package"))
    return kPackageObject;
  return kAcceptable;
}

// Judged from the directory alone: nothing is decompressed.
Verdict zip_archive(std::string_view bytes, const Limits& limits) {
  auto archive = quor::container::ZipArchive::open_checked(bytes);
  if (!archive) return kUnreadable;
  const std::uint64_t count = archive->size();
  if (count > limits.zip_entries) return kUnreadable;
  for (std::uint64_t i = 0; i < count; ++i) {
    const auto info = archive->entry(i);
    if (!info || !archive->locate_data(i)) return kUnreadable;
    const std::string name = lower(info->name);
    if (ends_with(name, "vbaproject.bin") || ends_with(name, "vbadata.xml") ||
        name.find("/activex/") != std::string::npos || name.find("macrosheet") != std::string::npos)
      return kMacros;
  }
  return kAcceptable;
}

}  // namespace

Verdict check(std::string_view content_type, std::string_view bytes, const Limits& limits) {
  if (lower(content_type).find("macroenabled") != std::string::npos) return kMacros;
  if (bytes.starts_with(kCfbSignature)) return compound_file(bytes);
  if (bytes.starts_with(kZipLocalHeader)) return zip_archive(bytes, limits);
  return kAcceptable;
}

}  // namespace quor::embed
