// Times add_pdf_presentation_features on a 500-page export against `qpdf in.pdf out.pdf` rewriting the
// same file, in the same run. The export is made here the way the page's PDF library makes one: per page a
// JPEG picture (random bytes behind a DCTDecode filter, which neither side decodes), a content stream
// drawing it and an invisible text run, with a classic cross-reference table. Ours is timed twice: the
// command through the dispatcher with its JSON byte arrays, as the page calls it, and the rewrite alone.
// Usage: bench_pdf_features [folder for scratch files, default $TMPDIR or /tmp]. Needs qpdf.
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "../src/app/test_harness.h"
#include "bench_util.h"
#include "quor/app/byte_array.h"
#include "quor/exporter/commands.h"
#include "quor/exporter/pdf_features.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kPages = 500;
// About what a 1080p slide picture at the page's JPEG quality weighs.
constexpr std::size_t kPictureBytes = 60 * 1024;
constexpr int kRounds = 5;

std::string make_export() {
  QPDF pdf;
  pdf.emptyPDF();
  std::mt19937 random(37);
  for (int i = 0; i < kPages; ++i) {
    std::string picture(kPictureBytes, '\0');
    for (char& c : picture) c = static_cast<char>(random());
    QPDFObjectHandle image = QPDFObjectHandle::newStream(&pdf, picture);
    image.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    image.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    image.getDict().replaceKey("/Width", QPDFObjectHandle::newInteger(1920));
    image.getDict().replaceKey("/Height", QPDFObjectHandle::newInteger(1080));
    image.getDict().replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceRGB"));
    image.getDict().replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
    image.getDict().replaceKey("/Filter", QPDFObjectHandle::newName("/DCTDecode"));
    QPDFObjectHandle font = pdf.makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"));
    QPDFObjectHandle resources = QPDFObjectHandle::parse("<< >>");
    resources.replaceKey("/XObject", QPDFObjectHandle::parse("<< >>"));
    resources.getKey("/XObject").replaceKey("/Im1", image);
    resources.replaceKey("/Font", QPDFObjectHandle::parse("<< >>"));
    resources.getKey("/Font").replaceKey("/F1", font);
    QPDFObjectHandle contents = QPDFObjectHandle::newStream(
        &pdf, "q 1440 0 0 810 0 0 cm /Im1 Do Q BT 3 Tr /F1 24 Tf 72 700 Td (Slide " + std::to_string(i + 1) +
                  " title and some words of its text) Tj ET");
    QPDFObjectHandle page = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 1440 810] >>"));
    page.replaceKey("/Resources", resources);
    page.replaceKey("/Contents", contents);
    QPDFPageDocumentHelper(pdf).addPage(page, false);
  }
  QPDFWriter w(pdf);
  w.setOutputMemory();
  w.write();
  auto buf = w.getBufferSharedPointer();
  return std::string(reinterpret_cast<const char*>(buf->getBuffer()), buf->getSize());
}

std::string deck_manifest() {
  const char* names[] = {"fade", "push-left", "wipe-top", "blinds", "split-in", "none"};
  std::string s = R"({"title":"Bench","slides":[)";
  for (int i = 0; i < kPages; ++i) {
    if (i) s += ',';
    s += R"({"file":"s)" + std::to_string(i) + R"(.html","title":"S","transition":")" + names[i % 6] +
         R"(","advance":{"mode":"after","seconds":)" + std::to_string(2 + i % 5) + "}}";
  }
  return s + "]}";
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path scratch = fs::path(argc > 1 ? argv[1] : (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp")) /
                           ("bench-pdf-features-" + std::to_string(::getpid()));
  fs::create_directories(scratch);
  const std::string pdf = make_export();
  const fs::path in = scratch / "export.pdf";
  bench::write_all(in, pdf);

  quor::app::testing::Harness h;
  quor::exporter::register_export_commands(h.dispatcher);
  {
    auto g = h.app_state().lock_even_if_poisoned();
    g->manifest = *quor::deck::Manifest::from_json_text(deck_manifest());
    g->source = quor::deck::ArchiveSource{"/bench/deck.qvnx", {}};
  }
  std::string args = "{\"data\":";
  quor::app::append_byte_array(pdf, args);
  args += ",\"autoAdvanceSeconds\":null}";
  // As the page sends it: the bytes beside the call's text, standing in it as a placeholder.
  const std::string mark = R"("\u0000qbn0n0n0n0:)";
  const std::string beside_text = "{\"data\":" + mark + "0\",\"autoAdvanceSeconds\":null}";

  std::vector<double> command, beside, rewrite, peer, crossing, refused;
  std::string refused_args = "{\"path\":\"/nowhere/x.pdf\",\"data\":";
  quor::app::append_byte_array(pdf, refused_args);
  refused_args += "}";
  for (int r = 0; r < kRounds; ++r) {
    auto t0 = Clock::now();
    quor::app::Answer a = h.call("add_pdf_presentation_features", args);
    // Written out as the JSON array it stands for, as a caller reading text gets it.
    const std::size_t text_size = a.body().size();
    auto t1 = Clock::now();
    if (text_size == 0) return 1;
    if (a.is_error()) {
      std::fprintf(stderr, "add_pdf_presentation_features: %s\n", a.body().c_str());
      return 1;
    }
    command.push_back(std::chrono::duration<double>(t1 - t0).count());

    t0 = Clock::now();
    quor::app::Answer b = h.call("add_pdf_presentation_features",
                                 quor::app::Payload::with_runs(beside_text, {pdf}, mark));
    const std::size_t held = b.held_byte_count();
    t1 = Clock::now();
    if (b.is_error() || held == 0) {
      std::fprintf(stderr, "add_pdf_presentation_features (bytes beside the text): %s\n", b.body().c_str());
      return 1;
    }
    beside.push_back(std::chrono::duration<double>(t1 - t0).count());

    t0 = Clock::now();
    auto out = quor::exporter::pdf_features::add_presentation_features(h.app_state(), pdf, std::nullopt, std::nullopt);
    t1 = Clock::now();
    if (!out) {
      std::fprintf(stderr, "pass: %s\n", out.error().c_str());
      return 1;
    }
    rewrite.push_back(std::chrono::duration<double>(t1 - t0).count());

    // What any command taking and answering these bytes pays: the arguments' array read, the answer's
    // array written.
    t0 = Clock::now();
    auto scanned = quor::app::scan_byte_array(args, args.find('['));
    std::string answer;
    quor::app::append_byte_array(*out, answer);
    t1 = Clock::now();
    if (!scanned || scanned->bytes.size() != pdf.size()) return 1;
    crossing.push_back(std::chrono::duration<double>(t1 - t0).count());

    // A call that reads the same bytes and is refused at once: the dispatcher's own share.
    t0 = Clock::now();
    (void)h.call("write_granted_export", refused_args);
    t1 = Clock::now();
    refused.push_back(std::chrono::duration<double>(t1 - t0).count());

    t0 = Clock::now();
    if (!bench::run("qpdf " + bench::quote(in.string()) + " " + bench::quote((scratch / "qpdf.pdf").string()))) {
      std::fprintf(stderr, "qpdf failed\n");
      return 1;
    }
    t1 = Clock::now();
    peer.push_back(std::chrono::duration<double>(t1 - t0).count());
  }
  const double c = median(command), bb = median(beside), w = median(rewrite), p = median(peer),
               x = median(crossing), f = median(refused);
  std::printf("500-page export, %.1f MB, median of %d rounds\n", pdf.size() / 1048576.0, kRounds);
  std::printf("add_pdf_presentation_features (dispatcher, JSON bytes in and out): %.3f s  (%.2fx qpdf)\n", c, c / p);
  std::printf("  of which the JSON byte arrays in and out:                       %.3f s\n", x);
  std::printf("add_pdf_presentation_features (bytes beside the text and back, as the page sends them): %.3f s  (%.2fx qpdf)\n",
              bb, bb / p);
  std::printf("  (write_granted_export refused after reading the same bytes: %.3f s)\n", f);
  std::printf("the pass alone (bytes in memory):                              %.3f s  (%.2fx qpdf)\n", w, w / p);
  std::printf("qpdf in.pdf out.pdf:                                          %.3f s\n", p);
  std::error_code ec;
  fs::remove_all(scratch, ec);
  return 0;
}
