// What the text writer gets back from to_mathml: exact MathML for each Office Math element, or nothing.
#include "quor/omml/omml.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Pins the exact MathML string that to_mathml returns, or that it returns nothing. Small builders
// assemble both sides: om, r, sty, el and nary write Office Math source, while math, row and
// largeop write the expected output. The case table pairs the two and one loop compares them; two
// further tests cover the display attribute and the depth limit. Strings are compared whole, so a
// changed attribute order or an extra space in the converter breaks many cases at once.
const std::string kMath = "<math xmlns=\"http://www.w3.org/1998/Math/MathML\">";

std::string math(const std::string& content) { return kMath + content + "</math>"; }

// An equation as PowerPoint writes it inside a run, prefixes included.
std::string om(const std::string& body) {
  // Elements are matched by the name after the prefix, so the same equation without m: converts
  // alike, as one of the cases shows.
  return "<m:oMath xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\">" + body + "</m:oMath>";
}

// text goes in unescaped, so a case that wants a less-than sign must write the entity itself, and
// a bare ampersand makes the XML malformed. rpr is a whole rPr element, placed before the text.
std::string r(const std::string& text, const std::string& rpr = "") {
  return "<m:r>" + rpr + "<m:t>" + text + "</m:t></m:r>";
}

// p gives upright, b bold and bi bold italic. Without a sty the letters of a run split into one mi
// each, while an upright run keeps them together as one word.
std::string sty(const std::string& v) { return "<m:rPr><m:sty m:val=\"" + v + "\"/></m:rPr>"; }

// An empty inner still writes the element, so a missing child is tested by leaving the el call
// out, as the fraction without den does.
std::string el(const std::string& name, const std::string& inner) {
  return "<m:" + name + ">" + inner + "</m:" + name + ">";
}

// Mirrors the mrow that emit_row puts around arguments such as num, den and e. row("") is the
// expected form of an argument that is missing or empty but still holds its position.
std::string row(const std::string& inner) { return "<mrow>" + inner + "</mrow>"; }

// X and Y are inputs, mx and my the identifiers they become. X and Y call r during start-up, which
// works because r uses no other global.
const std::string X = r("x"), Y = r("y"), mx = "<mi>x</mi>", my = "<mi>y</mi>";
const std::string kInt = "\u222B", kSum = "\u2211";

// Both limit elements are written even for an empty argument, and the converter then treats that
// limit as not shown. The operand is always x, and an empty pr leaves the integral sign as the
// default operator.
std::string nary(const std::string& pr, const std::string& sub, const std::string& sup) {
  return el("nary", "<m:naryPr>" + pr + "</m:naryPr>" + el("sub", sub) + el("sup", sup) + el("e", X));
}

std::string largeop(const std::string& chr) { return "<mo largeop=\"true\">" + chr + "</mo>"; }

struct Case {
  const char* name;
  std::string xml;
  // nullopt means the fragment is refused or draws nothing. Comparing optionals keeps that apart
  // from an empty string, which would fail the case.
  std::optional<std::string> want;
};

// Malformed XML and equations that draw nothing share one answer, nullopt, so a caller cannot tell
// an unclosed element from an empty oMath. A fragment whose first top-level element is not a math
// root gets the same answer even when it is well formed, while text, comments and a second root
// beside the first are ignored.
TEST(ToMathml, CaseTable) {
  // Some rows carry rules worth knowing before a change. The input 1,000.50 stays one number, but
  // 3. splits into the number 3 and a point operator, and .5 keeps its leading point. For sSubSup
  // the source has sup first and the output still has sub first. A sum takes its limits under and
  // over, while limLoc subSup turns its limit into a script. subHide without a val is off, so the
  // lower limit still shows.
  const Case cases[] = {
      // Roots and what counts as nothing.
      {"oMath root with one letter", om(X), math(mx)},
      {"oMathPara holds two equations", el("oMathPara", om(X) + om(Y)), math(mx + my)},
      {"names without a prefix", "<oMath><r><t>x</t></r></oMath>", math(mx)},
      {"text and comments around the root", " <!-- c --><?pi x?>" + om(X) + "tail", math(mx)},
      {"only the first top-level element counts", om(X) + om(Y), math(mx)},
      {"empty oMath", "<m:oMath/>", std::nullopt},
      {"only empty boxes",
       om(el("box", el("e", "")) + el("d", "<m:dPr><m:begChr m:val=\"\"/><m:endChr m:val=\"\"/></m:dPr>")),
       std::nullopt},
      {"first element is a run", X, std::nullopt},
      {"empty input", "", std::nullopt},
      {"mismatched end tag", "<m:oMath><m:r><m:t>x</m:r></m:t></m:oMath>", std::nullopt},
      {"end tag with nothing open", om(X) + "</m:oMath>", std::nullopt},
      {"unclosed element", "<m:oMathPara>" + om(X), std::nullopt},
      {"bare ampersand", om(r("a & b")), std::nullopt},

      // Runs.
      {"sin upright is one word", om(r("sin", sty("p"))), math("<mi mathvariant=\"normal\">sin</mi>")},
      {"sin italic is three letters", om(r("sin")), math("<mi>s</mi><mi>i</mi><mi>n</mi>")},
      {"nor makes a run upright", om(r("max", "<m:rPr><m:nor/></m:rPr>")), math("<mi mathvariant=\"normal\">max</mi>")},
      {"bold upright word keeps bold", om(r("ab", "<m:rPr><m:sty m:val=\"b\"/><m:nor/></m:rPr>")),
       math("<mi mathvariant=\"bold\">ab</mi>")},
      {"bold letters and numbers", om(r("x2", sty("b"))),
       math("<mi mathvariant=\"bold\">x</mi><mn mathvariant=\"bold\">2</mn>")},
      {"bold italic", om(r("x", sty("bi"))), math("<mi mathvariant=\"bold-italic\">x</mi>")},
      {"operators never take a variant", om(r("+", sty("b"))), math("<mo>+</mo>")},
      {"grouped number", om(r("1,000.50")), math("<mn>1,000.50</mn>")},
      {"trailing point is an operator", om(r("3.")), math("<mn>3</mn><mo>.</mo>")},
      {"leading point starts a number", om(r(".5")), math("<mn>.5</mn>")},
      {"comma after a letter", om(r("a, b")), math("<mi>a</mi><mo>,</mo><mi>b</mi>")},
      {"number then letters", om(r("2xy")), math("<mn>2</mn><mi>x</mi><mi>y</mi>")},
      {"upright word stops at a digit", om(r("log2", sty("p"))), math("<mi mathvariant=\"normal\">log</mi><mn>2</mn>")},
      {"text of several t joined", "<m:oMath><m:r><m:t>1</m:t><m:t>2</m:t></m:r></m:oMath>", math("<mn>12</mn>")},
      {"entity in text", om(r("x &lt; y")), math(mx + "<mo>&lt;</mo>" + my)},
      {"markup characters escaped once", om(r("&amp;&gt;&quot;'")),
       math("<mo>&amp;</mo><mo>&gt;</mo><mo>&quot;</mo><mo>'</mo>")},
      {"character references", om(r("&#x3B1;&#946;")), math("<mi>\u03B1</mi><mi>\u03B2</mi>")},
      {"unknown entity and NUL dropped", om(r("x&foo;&#0;")), math(mx)},
      {"Unicode white space skipped", om(r("x\t\u00A0\u2003\n y")), math(mx + my)},
      {"non-letter symbols are operators", om(r("\u2202\u221E")), math("<mo>\u2202</mo><mo>\u221E</mo>")},
      {"letterlike symbols are identifiers", om(r("\u211D\U0001D465")), math("<mi>\u211D</mi><mi>\U0001D465</mi>")},
      {"invalid UTF-8 becomes a replacement operator", om(r("\xFF")), math("<mo>\uFFFD</mo>")},
      {"CDATA is ignored", om(r("x<![CDATA[<b>]]>")), math(mx)},

      // Elements.
      {"fraction", om(el("f", el("num", X) + el("den", Y))), math("<mfrac>" + row(mx) + row(my) + "</mfrac>")},
      {"linear fraction", om(el("f", "<m:fPr><m:type m:val=\"lin\"/></m:fPr>" + el("num", X) + el("den", Y))),
       math(row(row(mx) + "<mo>/</mo>" + row(my)))},
      {"fraction without bar", om(el("f", "<m:fPr><m:type m:val=\"noBar\"/></m:fPr>" + el("num", X) + el("den", Y))),
       math("<mfrac linethickness=\"0\">" + row(mx) + row(my) + "</mfrac>")},
      {"fraction without den", om(el("f", el("num", X))), math("<mfrac>" + row(mx) + row("") + "</mfrac>")},
      {"radical with degree", om(el("rad", el("deg", r("3")) + el("e", X))),
       math("<mroot>" + row(mx) + row("<mn>3</mn>") + "</mroot>")},
      {"radical with empty degree", om(el("rad", "<m:deg/>" + el("e", X))), math("<msqrt>" + row(mx) + "</msqrt>")},
      {"radical with hidden degree",
       om(el("rad", "<m:radPr><m:degHide m:val=\"on\"/></m:radPr>" + el("deg", r("3")) + el("e", X))),
       math("<msqrt>" + row(mx) + "</msqrt>")},
      {"accent default", om(el("acc", el("e", X))),
       math("<mover accent=\"true\">" + row(mx) + "<mo>\u0302</mo></mover>")},
      {"accent chr", om(el("acc", "<m:accPr><m:chr m:val=\"\u20D7\"/></m:accPr>" + el("e", X))),
       math("<mover accent=\"true\">" + row(mx) + "<mo>\u20D7</mo></mover>")},
      {"bar top", om(el("bar", "<m:barPr><m:pos m:val=\"top\"/></m:barPr>" + el("e", X))),
       math("<mover accent=\"true\">" + row(mx) + "<mo>\u00AF</mo></mover>")},
      {"bar default", om(el("bar", el("e", X))),
       math("<munder accentunder=\"true\">" + row(mx) + "<mo>_</mo></munder>")},
      {"group character default", om(el("groupChr", el("e", X))),
       math("<munder>" + row(mx) + "<mo>\u23DF</mo></munder>")},
      {"group character on top",
       om(el("groupChr", "<m:groupChrPr><m:chr m:val=\"\u23DE\"/><m:pos m:val=\"top\"/></m:groupChrPr>" + el("e", X))),
       math("<mover>" + row(mx) + "<mo>\u23DE</mo></mover>")},
      {"group character written as an entity",
       om(el("groupChr", "<m:groupChrPr><m:chr m:val=\"&lt;\"/></m:groupChrPr>" + el("e", X))),
       math("<munder>" + row(mx) + "<mo>&lt;</mo></munder>")},
      {"border box", om(el("borderBox", el("e", X))), math("<menclose notation=\"box\">" + row(mx) + "</menclose>")},
      {"delimiter defaults", om(el("d", el("e", X) + el("e", Y))),
       math(row("<mo fence=\"true\">(</mo>" + row(mx) + "<mo>|</mo>" + row(my) + "<mo fence=\"true\">)</mo>"))},
      {"delimiter without opening fence",
       om(el("d", "<m:dPr><m:begChr m:val=\"\"/><m:endChr m:val=\"]\"/><m:sepChr m:val=\",\"/></m:dPr>" + el("e", X) +
                      el("e", Y))),
       math(row(row(mx) + "<mo>,</mo>" + row(my) + "<mo fence=\"true\">]</mo>"))},
      {"delimiter with quote fence", om(el("d", "<m:dPr><m:begChr m:val=\"&quot;\"/></m:dPr>" + el("e", X))),
       math(row("<mo fence=\"true\">&quot;</mo>" + row(mx) + "<mo fence=\"true\">)</mo>"))},
      {"subscript", om(el("sSub", el("e", X) + el("sub", r("1")))),
       math("<msub>" + row(mx) + row("<mn>1</mn>") + "</msub>")},
      {"superscript", om(el("sSup", el("e", X) + el("sup", r("2")))),
       math("<msup>" + row(mx) + row("<mn>2</mn>") + "</msup>")},
      {"both scripts", om(el("sSubSup", el("e", X) + el("sup", r("2")) + el("sub", r("1")))),
       math("<msubsup>" + row(mx) + row("<mn>1</mn>") + row("<mn>2</mn>") + "</msubsup>")},
      {"pre-scripts", om(el("sPre", el("sub", r("1")) + el("sup", r("2")) + el("e", X))),
       math("<mmultiscripts>" + row(mx) + "<mprescripts/>" + row("<mn>1</mn>") + row("<mn>2</mn>") +
            "</mmultiscripts>")},
      {"function", om(el("func", el("fName", r("sin", sty("p"))) + el("e", X))),
       math(row(row("<mi mathvariant=\"normal\">sin</mi>") + "<mo>&#x2061;</mo>" + row(mx)))},
      {"lower limit", om(el("limLow", el("e", r("lim", sty("p"))) + el("lim", X))),
       math("<munder>" + row("<mi mathvariant=\"normal\">lim</mi>") + row(mx) + "</munder>")},
      {"upper limit", om(el("limUpp", el("e", X) + el("lim", Y))), math("<mover>" + row(mx) + row(my) + "</mover>")},
      {"equation array", om(el("eqArr", el("e", X) + el("e", Y))),
       math("<mtable><mtr><mtd>" + row(mx) + "</mtd></mtr><mtr><mtd>" + row(my) + "</mtd></mtr></mtable>")},
      {"matrix", om(el("m", "<m:mPr><m:mcs/></m:mPr>" + el("mr", el("e", X) + el("e", Y)) + el("mr", el("e", r("1"))))),
       math("<mtable><mtr><mtd>" + row(mx) + "</mtd><mtd>" + row(my) + "</mtd></mtr><mtr><mtd>" + row("<mn>1</mn>") +
            "</mtd></mtr></mtable>")},
      {"property elements draw nothing",
       om("<m:ctrlPr><m:r><m:t>z</m:t></m:r></m:ctrlPr>" + X + "<m:Pr>" + Y + "</m:Pr>"), math(mx)},
      {"unknown elements show their children, not their text",
       om("<m:zz>junk" + X + "</m:zz><m:t>q</m:t><m:mr>" + Y + "</m:mr>"), math(mx + my)},

      // N-ary operators.
      {"integral takes scripts", om(nary("", r("0"), r("1"))),
       math(row("<msubsup>" + largeop(kInt) + row("<mn>0</mn>") + row("<mn>1</mn>") + "</msubsup>" + row(mx)))},
      {"sum goes under and over", om(nary("<m:chr m:val=\"" + kSum + "\"/>", r("0"), r("1"))),
       math(row("<munderover>" + largeop(kSum) + row("<mn>0</mn>") + row("<mn>1</mn>") + "</munderover>" + row(mx)))},
      {"limLoc undOvr on an integral", om(nary("<m:limLoc m:val=\"undOvr\"/>", r("0"), "")),
       math(row("<munder>" + largeop(kInt) + row("<mn>0</mn>") + "</munder>" + row(mx)))},
      {"limLoc subSup on a sum", om(nary("<m:chr m:val=\"" + kSum + "\"/><m:limLoc m:val=\"subSup\"/>", "", r("1"))),
       math(row("<msup>" + largeop(kSum) + row("<mn>1</mn>") + "</msup>" + row(mx)))},
      {"subHide on hides the lower limit", om(nary("<m:subHide m:val=\"1\"/>", r("0"), r("1"))),
       math(row("<msup>" + largeop(kInt) + row("<mn>1</mn>") + "</msup>" + row(mx)))},
      {"subHide without val is off", om(nary("<m:subHide/>", r("0"), "")),
       math(row("<msub>" + largeop(kInt) + row("<mn>0</mn>") + "</msub>" + row(mx)))},
      {"no limits", om(nary("<m:subHide m:val=\"1\"/>", "", "")), math(row(largeop(kInt) + row(mx)))},
      {"contour integral counts as an integral", om(nary("<m:chr m:val=\"\u222E\"/>", r("C"), "")),
       math(row("<msub>" + largeop("\u222E") + row("<mi>C</mi>") + "</msub>" + row(mx)))},
  };
  // EXPECT_EQ keeps the loop going after a failure, so one run lists all the broken cases, each
  // with its name and input.
  for (const Case& c : cases) {
    EXPECT_EQ(quor::omml::to_mathml(c.xml, false), c.want) << c.name << "\n  input: " << c.xml;
  }
}

TEST(ToMathml, DisplayAddsBlockAttribute) {
  EXPECT_EQ(quor::omml::to_mathml(om(X), true),
            "<math xmlns=\"http://www.w3.org/1998/Math/MathML\" display=\"block\"><mi>x</mi></math>");
}

// Conversion recurses once per element: nesting is bounded so hostile input cannot exhaust the stack.
TEST(ToMathml, NestingIsBounded) {
  // Builds the given number of box elements around one run. The closing tags are all alike, so
  // appending them in the same loop as the opening ones still gives well-formed XML. A box writes
  // no tag of its own, so the expected output does not depend on the depth.
  auto nested = [](int levels) {
    std::string open, close;
    for (int i = 0; i < levels; ++i) {
      open += "<m:box>";
      close += "</m:box>";
    }
    return om(open + X + close);
  };
  // 200 boxes plus oMath, r and t make 203 nested elements, below the kMaxDepth of 256, so the
  // answer is the same as for x alone.
  EXPECT_EQ(quor::omml::to_mathml(nested(200), false), math(mx));
  // Far beyond the limit the reader refuses the whole fragment, so emit never starts its recursion
  // and the answer is nullopt rather than a shortened equation.
  EXPECT_EQ(quor::omml::to_mathml(nested(100000), false), std::nullopt);
}

}  // namespace
