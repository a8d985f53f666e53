// Stamping the document properties of an exported PowerPoint package held in memory: docProps/core.xml
// (creator, last saver, times, title) and docProps/app.xml (the producing application).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "quor/base/result.h"
#include "quor/container/bytes.h"

namespace quor::container::meta {

inline constexpr std::string_view kCorePropertiesNamespace =
    "http://schemas.openxmlformats.org/package/2006/metadata/core-properties";
inline constexpr std::string_view kDublinCoreNamespace = "http://purl.org/dc/elements/1.1/";
inline constexpr std::string_view kDcTermsNamespace = "http://purl.org/dc/terms/";
inline constexpr std::string_view kDcmiTypeNamespace = "http://purl.org/dc/dcmitype/";
inline constexpr std::string_view kSchemaInstanceNamespace = "http://www.w3.org/2001/XMLSchema-instance";
inline constexpr std::string_view kExtendedPropertiesNamespace =
    "http://schemas.openxmlformats.org/officeDocument/2006/extended-properties";
inline constexpr std::string_view kDocPropsVTypesNamespace =
    "http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes";

inline constexpr std::string_view kCorePartName = "docProps/core.xml";
inline constexpr std::string_view kAppPartName = "docProps/app.xml";

// Property parts are a few kilobytes; a managed part larger than this is not worth reading and is replaced
// by fresh text, and package_part answers nothing for it.
inline constexpr std::uint64_t kPropsPartBytes = 1ull << 20;

// The values the core part is stamped with. Borrowed texts, valid for the call; times are W3CDTF.
struct CoreProps {
  std::string_view modified;
  std::optional<std::string_view> title;
  std::optional<std::string_view> creator;
  std::optional<std::string_view> created;
  std::optional<std::string_view> last_modified_by;
};

// The core properties the stamping manages, in the order missing ones are added.
enum class CoreField { Title, Creator, LastModifiedBy, Created, Modified };

struct CoreFieldName {
  CoreField field;
  std::string_view ns;
  std::string_view local;
};

inline constexpr std::array<CoreFieldName, 5> kCoreFields = {{
    {CoreField::Title, kDublinCoreNamespace, "title"},
    {CoreField::Creator, kDublinCoreNamespace, "creator"},
    {CoreField::LastModifiedBy, kCorePropertiesNamespace, "lastModifiedBy"},
    {CoreField::Created, kDcTermsNamespace, "created"},
    {CoreField::Modified, kDcTermsNamespace, "modified"},
}};

// What the field is to hold, or none when it stays untouched (kept as it is, not added). LastModifiedBy is
// never none: without a saver it is emptied, so no earlier person's name survives. A created time that
// pdf_date refuses is replaced by `modified`.
std::optional<std::string_view> wanted_value(CoreField field, const CoreProps& props);

// Namespace URI -> prefix, from the "xmlns:" attributes of a root start tag.
using PrefixMap = std::map<std::string, std::string, std::less<>>;

// The prefixes declared on `root`, one whole start tag. A later declaration of the same namespace replaces
// an earlier one; a default namespace is not a prefix. Fails with the XML reader's message for a tag it
// cannot read (a malformed or repeated attribute).
quor::Result<PrefixMap> prefixes(std::string_view root);

// The core part with the props stamped in, or why it cannot be rewritten ("core.xml has a doctype", ...).
quor::Result<std::string> rewrite_core_xml(std::string_view text, const CoreProps& props);

// The extended-properties part naming `application` as its only Application, without Company or
// AppVersion, or why it cannot be rewritten ("app.xml is not Properties", ...).
quor::Result<std::string> rewrite_app_xml(std::string_view text, std::string_view application);

// Fresh one-line core text for a part that cannot be rewritten.
std::string new_core_xml(const CoreProps& props);

// Fresh one-line extended-properties text around the escaped application name: the fixed template.
inline constexpr std::string_view kFreshAppXmlHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
    "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\"><Application>";
inline constexpr std::string_view kFreshAppXmlTail = "</Application></Properties>";
std::string new_app_xml(std::string_view application);

// The package with both property parts stamped (each replaced by fresh text when it cannot be rewritten)
// and every other entry copied in its compressed form. Missing parts are not added. Fails, leaving the
// caller's bytes as they were, when the archive, an entry, or a property part's text cannot be read, or
// when the writer refuses an entry.
quor::Result<Bytes> rewrite_package_props(std::string_view package, std::string_view application, const CoreProps& props);

// One part of a package, or nothing: an unreadable archive, no entry of exactly that name, or a part that
// declares or turns out to hold more than kPropsPartBytes.
std::optional<Bytes> package_part(std::string_view package, std::string_view name);

}  // namespace quor::container::meta
