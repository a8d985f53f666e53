// Any bytes as a .minisig file and as a public key file: the readers answer a value or their own refusal,
// and a signature that reads is checked against the corpus key over the corpus's package without a crash;
// a check that passes has a global signature, so the trusted comment it carries is the signed one.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "quor/update/update.h"

namespace {

// The public key of fuzz/corpus/update_signature/key.pub and the package its signatures sign.
constexpr std::string_view kKey = "RWRDkvtiD8p+VlUKTHY/q4udFWSh0SXKPu5F70kN+G1+hC6UTNKmUSSO";
constexpr std::string_view kPackage = "fuzz package\n";

const std::set<std::string> kVerifyErrors = {
    "the package was signed with another key", "the package's signature does not match",
    "the package's trusted comment is not signed"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto k = quor::update::read_public_key(text); !k) {
    const std::string& e = k.error();
    if (e != "the update key is not a minisign public key" && e != "the update key is empty") std::abort();
  }
  (void)quor::update::read_public_key_base64(text);
  auto sig = quor::update::read_signature(text);
  if (!sig) {
    const std::string& e = sig.error();
    if (e != "the package's signature is not a minisign signature" &&
        e != "the package's signature uses an algorithm this program does not know")
      std::abort();
    return 0;
  }
  auto key = quor::update::read_public_key(kKey);
  if (!key) std::abort();
  auto ok = quor::update::verify(*key, *sig, kPackage);
  if (!ok && !kVerifyErrors.count(ok.error())) std::abort();
  (void)quor::update::comment_names_version(sig->trusted_comment, "0.8.2");
  return 0;
}
