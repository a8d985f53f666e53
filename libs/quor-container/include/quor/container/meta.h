// Producer and saver stamps of the manifest, the generator meta element of HTML pages, PDF dates and the
// XMP packet of exported PDF files. The callers supply every value; nothing here reads settings or clocks.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quor::container {

// The values a PDF stamp writes. The times are W3CDTF texts.
struct PdfProps {
  std::string_view producer;
  std::string_view modified;
  std::optional<std::string_view> title;
  std::optional<std::string_view> author;
  std::optional<std::string_view> saver;
  std::optional<std::string_view> created;
};

namespace meta {

// The namespace of the family's own XMP properties (prefix quor).
inline constexpr std::string_view kQuorMetaNamespace = "https://quorstudio.com/ns/meta/1.0/";

// Sets "generator" and "lastSaved" of a manifest's JSON value from its "modified" text.
void stamp_saved(nlohmann::json& value, std::string_view producer, std::optional<std::string_view> saver);

// The part of stamp_saved that writes the keys once the time `at` is known.
void stamp_manifest(nlohmann::json& value, std::string_view producer, std::optional<std::string_view> saver,
                    std::string_view at);

// The XMP packet of a PDF stamp, as one line.
std::string xmp_packet(const PdfProps& props);

}  // namespace meta

// The page with exactly one generator meta element in its head.
std::string html_with_generator(std::string_view html, std::string_view generator);

// The PDF date ("D:20240131123005Z") of a W3CDTF text, or nothing for another form.
std::optional<std::string> pdf_date(std::string_view text);

}  // namespace quor::container
