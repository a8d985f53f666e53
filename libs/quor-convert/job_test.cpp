// The job and outcome files as an outside caller writes and reads them.
#include "quor/convert/job.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "quor/json/reader.h"

namespace quor::convert {
namespace {

// A fresh folder for each test, removed with its contents at the end of the scope. Links inside
// are removed as links, so the devices they point to are left alone.
struct TempDir {
  fs::path path;
  TempDir() {
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/quor-convert-XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempDir() { fs::remove_all(path); }
};

// Reads in binary so the comparison sees the exact bytes. A file that cannot be opened gives an
// empty string, which fails the comparisons below.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ConvertArgs, BothFlagsInEitherOrder) {
  using V = std::vector<std::string>;
  // Empty expectations mean that no job is found at all. The rows cover flags in either order,
  // repeated flags, a flag in last place and the "=" spelling, which is not recognised.
  const struct {
    V args;
    std::optional<std::string> job, outcome;
  } cases[] = {
      {{"q", "--convert", "j.json", "--result", "r.json"}, "j.json", "r.json"},
      {{"q", "--result", "r.json", "x", "--convert", "j.json"}, "j.json", "r.json"},
      // A value is taken as it stands, flag-like or not.
      {{"q", "--convert", "--result", "r.json"}, "--result", "r.json"},
      {{"q", "--convert", "a", "--convert", "b", "--result", "r", "--result", "s"}, "a", "r"},
      {{"q", "--convert", "j.json"}, std::nullopt, std::nullopt},
      {{"q", "--convert", "j.json", "--result"}, std::nullopt, std::nullopt},
      {{"q", "--convert=j.json", "--result", "r"}, std::nullopt, std::nullopt},
      {{"q", "--result", "r", "--convert"}, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = convert_args(c.args);
    // Stops the test here if one side has a value and the other has none, because the lines below
    // read through both.
    ASSERT_EQ(got.has_value(), c.job.has_value()) << c.args[1];
    if (!got) continue;
    EXPECT_EQ(got->job, *c.job);
    EXPECT_EQ(got->outcome, *c.outcome);
  }
}

// Goes through all 81 pairs by casting the numbers 0 to 8, so the count also catches a pair
// accepted by mistake. The expected 9 is three inputs times four outputs, less the three pairs of
// equal kinds.
TEST(Converts, NinePairsOfDeckAndPowerPointInputs) {
  int accepted = 0;
  for (int f = 0; f < 9; ++f)
    for (int t = 0; t < 9; ++t) accepted += converts(static_cast<Format>(f), static_cast<Format>(t));
  EXPECT_EQ(accepted, 9);
  EXPECT_TRUE(converts(Format::kQvlg, Format::kQvnx));
  EXPECT_FALSE(converts(Format::kQvnx, Format::kQvnx));
  EXPECT_FALSE(converts(Format::kPdf, Format::kPptx));
  EXPECT_FALSE(converts(Format::kDocx, Format::kPdf));
}

// A smallest job: the five required keys and nothing else.
constexpr const char* kGood = R"({"version":1,"input":"in.pptx","output":"out.qvnx","from":"pptx","to":"qvnx"})";

// Version 0, unknown keys and an unknown option are accepted. In the two NUL cases the text holds
// the JSON escape, so the character first appears once the string is decoded, which is why
// parse_job looks at the decoded paths.
TEST(ParseJob, MessagesOfEachFault) {
  const struct {
    const char* text;
    const char* error;  // empty: accepted
  } cases[] = {
      {kGood, ""},
      {R"({"version":0,"input":"i","output":"o","from":"qvlg","to":"qvnx","extra":[1,{"a":2}],
          "options":{"notes":true,"unknown":1}})", ""},
      {R"({"version":2,"input":"i","output":"o","from":"pptx","to":"pdf"})",
       "the job is version 2; this app reads up to 1"},
      {R"({"version":1,"input":"i","output":"o","from":"pptx"})", "the job j.json is not valid: missing field `to`"},
      {R"({"version":1,"input":"i","output":"o","from":"PPTX","to":"pdf"})",
       "the job j.json is not valid: unknown variant `PPTX`"},
      {R"({"version":1,"input":"i","input":"k","output":"o","from":"pptx","to":"pdf"})",
       "the job j.json is not valid: duplicate field `input`"},
      {R"({"version":1,"input":"i","output":"o","from":"pptx","to":"pdf","options":{"notes":1}})",
       "the job j.json is not valid: invalid type"},
      {R"({"version":4294967296,"input":"i","output":"o","from":"pptx","to":"pdf"})",
       "the job j.json is not valid: invalid value: integer `4294967296`, expected u32"},
      {R"({"version":1,"input":"i","output":"o","from":"pptx","to":"pdf"} x)",
       "the job j.json is not valid: trailing characters"},
      {R"([1,"i","o","pptx","pdf"])", "the job j.json is not valid: invalid type"},
      {R"({"version":1,"input":"i","output":"o/j5\u0000.pdf","from":"pptx","to":"pdf"})",
       "the job j.json is not valid: `output` holds a NUL character, which no path can"},
      {R"({"version":1,"input":"in\u0000put.pptx","output":"o","from":"pptx","to":"pdf"})",
       "the job j.json is not valid: `input` holds a NUL character, which no path can"},
  };
  for (const auto& c : cases) {
    auto job = parse_job(c.text, "j.json");
    // An empty expected text marks a job that must be accepted.
    if (*c.error == '\0') {
      EXPECT_TRUE(job) << c.text << ": " << job.error();
    } else {
      ASSERT_FALSE(job) << c.text;
      // A search from the back limited to position 0 tests whether the message starts with the
      // expected text. The rest, such as the list of format names after an unknown variant, is
      // left open.
      EXPECT_EQ(job.error().rfind(c.error, 0), 0u) << job.error();
    }
  }
}

// Covers both ways of leaving a value out: `paper` is given as null, while `pages`, `backgrounds`
// and `sheet` have no key. All four come back as null.
TEST(ParseJob, AbsentOptionsAreNullAndWrittenBackWithEveryKey) {
  auto job = parse_job(R"({"version":1,"input":"a \"b\"","output":"o.pdf","from":"qvnx","to":"pdf",
                          "hidden_window":true,"options":{"notes":true,"paper":null}})", "j");
  ASSERT_TRUE(job) << job.error();
  EXPECT_TRUE(job->hidden_window);
  EXPECT_FALSE(job->overwrite);
  EXPECT_TRUE(job->options.notes);
  // These test whether a value is there, not what it is: a `backgrounds` given as false would
  // count as present.
  EXPECT_FALSE(job->options.pages || job->options.paper || job->options.backgrounds || job->options.sheet);
  std::string out;
  job->to_json_text(out);
  // The input path holds quotes, so this also shows that a decoded string is escaped again on the
  // way out.
  EXPECT_EQ(out,
            R"({"version":1,"input":"a \"b\"","output":"o.pdf","from":"qvnx","to":"pdf","overwrite":false,)"
            R"("hidden_window":true,"options":{"pages":null,"paper":null,"backgrounds":null,"notes":true,"sheet":null}})");
}

TEST(ReadJob, FileFaultsNameThePath) {
  TempDir d;
  auto missing = read_job(d.path / "none.json");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "cannot read the job " + (d.path / "none.json").string() +
                                 ": No such file or directory (os error 2)");
  // The byte FF can never occur in UTF-8, so the file is refused before its JSON, which also lacks
  // keys, is looked at.
  std::ofstream(d.path / "bad.json", std::ios::binary) << "{\"version\":1,\"input\":\"\xff\"}";
  auto bad = read_job(d.path / "bad.json");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().rfind("cannot read the job " + (d.path / "bad.json").string() + ": ", 0), 0u);
  // The unnamed stream is destroyed at the end of the statement, so the bytes are in the file
  // before read_job opens it.
  std::ofstream(d.path / "good.json") << kGood;
  auto good = read_job(d.path / "good.json");
  ASSERT_TRUE(good) << good.error();
  EXPECT_EQ(good->from, Format::kPptx);
  // What is no file is refused by what it is, before a byte is read: a pipe would wait for a writer, a
  // device (or a link to one) never end; a file past the bound is not read either.
  ASSERT_EQ(::mkfifo((d.path / "pipe.json").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", d.path / "zero.json");
  // One byte over the limit, 1048577 in all, so the test also fails if the bound is off by one.
  std::ofstream(d.path / "huge.json") << std::string(kMaxJobBytes + 1, ' ');
  const std::pair<const char*, const char*> refused[] = {
      {"pipe.json", "it is a named pipe, not a file"},
      {"zero.json", "it is a device, not a file"},
      {"huge.json", "it is larger than 1 MB"},
  };
  // The whole message is compared, path included, so a change of wording in the shared file checks
  // shows up here.
  for (const auto& [name, why] : refused) {
    auto job = read_job(d.path / name);
    ASSERT_FALSE(job) << name;
    EXPECT_EQ(job.error(), "cannot read the job " + (d.path / name).string() + ": " + why);
  }
}

// Writes twice to the same path, first a failure and then a success, and compares the complete
// file each time.
TEST(Outcome, WrittenOnOneLineInKeyOrder) {
  TempDir d;
  const fs::path p = d.path / "r.json";
  ASSERT_TRUE(write_outcome(p, failure("Vine does not convert qvnx to qvnx", "job")));
  EXPECT_EQ(slurp(p),
            R"({"ok":false,"pages":null,"notes":[],"error":"Vine does not convert qvnx to qvnx","code":"job","outputs":[]})");
  Outcome ok;
  ok.ok = true;
  ok.pages = 3;
  ok.notes = {{"lost", "2 x chart (not read)"}};
  ASSERT_TRUE(write_outcome(p, ok));  // truncates the longer text before it
  // The raw string needs the delimiter j because the note's text contains a closing parenthesis
  // followed by a quote, which would end a plain one.
  EXPECT_EQ(slurp(p), R"j({"ok":true,"pages":3,"notes":[{"kind":"lost","what":"2 x chart (not read)"}],"error":null,"code":null,"outputs":[]})j");
  auto no_folder = write_outcome(d.path / "none" / "r.json", ok);
  ASSERT_FALSE(no_folder);
  EXPECT_EQ(no_folder.error(), "cannot write the result " + (d.path / "none" / "r.json").string() +
                                   ": No such file or directory (os error 2)");
  // The failed write must not have made the missing parent folder.
  EXPECT_FALSE(fs::exists(d.path / "none"));
  // Nor is anything but a file opened for writing: a pipe nobody reads would hold the process for ever.
  ASSERT_EQ(::mkfifo((d.path / "pipe").c_str(), 0600), 0);
  // The link itself is no device, so this passes only if the check follows links to what they
  // name.
  fs::create_symlink("/dev/null", d.path / "null-link");
  for (const auto& [name, why] : {std::pair{"pipe", "it is a named pipe, not a file"}, std::pair{"null-link", "it is a device, not a file"}}) {
    auto written = write_outcome(d.path / name, ok);
    ASSERT_FALSE(written) << name;
    EXPECT_EQ(written.error(), "cannot write the result " + (d.path / name).string() + ": " + why);
  }
}

// A row with an empty `error` must be read and then have the given `ok`; for the others `ok` is
// not looked at. The rows cover a null count, an unknown key, an incomplete note and a repeated
// key.
TEST(Outcome, ReadAsTheRunnerSendsIt) {
  const struct {
    const char* text;
    bool ok;
    std::string error;  // reading fault; empty when read
  } cases[] = {
      {R"({"ok":true,"pages":12,"notes":[{"kind":"lost","what":"x"}]})", true, ""},
      {R"({"ok":false,"pages":null,"error":"e","code":"export","outputs":[],"more":1})", false, ""},
      {R"({"pages":1})", false, "missing field `ok`"},
      {R"({"ok":true,"notes":[{"kind":"lost"}]})", false, "missing field `what`"},
      {R"({"ok":true,"pages":-1})", false, "invalid value: integer `-1`"},
      {R"({"ok":true,"ok":false})", false, "duplicate field `ok`"},
  };
  for (const auto& c : cases) {
    auto o = Outcome::from_json_text(c.text);
    if (c.error.empty()) {
      ASSERT_TRUE(o) << c.text << ": " << o.error();
      EXPECT_EQ(o->ok, c.ok);
    } else {
      ASSERT_FALSE(o) << c.text;
      // Compares just the start of the message, as the reader may add the expected type or a
      // position.
      EXPECT_EQ(o.error().rfind(c.error, 0), 0u) << o.error();
    }
  }
  // The same record again, but from an already parsed value, which takes the object reader instead
  // of the text reader.
  auto parsed = quor::json::parse(R"({"ok":true,"pages":2,"notes":[],"error":null})");
  ASSERT_TRUE(parsed);
  auto o = Outcome::from_json_object(*parsed);
  ASSERT_TRUE(o) << o.error();
  // Comparing the optional with a number also fails when the count is absent.
  EXPECT_EQ(o->pages, 2u);
}

}  // namespace
}  // namespace quor::convert
