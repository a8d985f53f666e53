// Dash arrays and arrow-head markers.
#include <gtest/gtest.h>

#include "quor/pptx_import/dashes.h"

using namespace quor::pptx_import;

TEST(DashAttr, Table) {
  struct Case {
    std::optional<std::string> dash;
    double width;
    const char* want;
  } cases[] = {
      {"sysDash", 2, R"( stroke-dasharray="6.00 2.00")"},
      {"dashDot", 1.333, R"( stroke-dasharray="5.33 4.00 1.33 4.00")"},
      {"sysDashDotDot", 1, R"( stroke-dasharray="3.00 1.00 1.00 1.00 1.00 1.00")"},
      {"lgDashDotDot", 0.5, R"( stroke-dasharray="4.00 1.50 0.50 1.50 0.50 1.50")"},
      {"solid", 2, ""},
      {"Dash", 2, ""},
      {std::nullopt, 2, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(dash_attr(c.dash, c.width), c.want) << c.dash.value_or("none");
  EXPECT_EQ(dash_table().size(), 10u);
}

TEST(RenderArrow, MarkersBySizeAndType) {
  const ArrowMarker tail = render_arrow(ArrowEnd{"stealth", "sm", "lg"}, "tail", "1-2-3-4", "#FF0000");
  EXPECT_EQ(tail.id, "qv-tail-1-2-3-4");
  EXPECT_EQ(tail.definition,
            R"(<marker id="qv-tail-1-2-3-4" viewBox="0 0 10 10" refX="9" refY="5" markerUnits="strokeWidth" markerWidth="5" )"
            R"(markerHeight="2" orient="auto-start-reverse" preserveAspectRatio="none"><path d="M0,0 L10,5 L0,10 L3,5 z" fill="#FF0000"/></marker>)");
  struct Case {
    const char* type;
    const char* ref;
    const char* drawing;
  } cases[] = {
      {"oval", R"(refX="5")", R"(<ellipse cx="5" cy="5" rx="5" ry="5" fill="c"/>)"},
      {"diamond", R"(refX="5")", R"(<path d="M0,5 L5,0 L10,5 L5,10 z" fill="c"/>)"},
      {"arrow", R"(refX="9")", R"(<path d="M0,0 L10,5 L0,10" fill="none" stroke="c" stroke-width="1.5"/>)"},
      {"triangle", R"(refX="9")", R"(<path d="M0,0 L10,5 L0,10 z" fill="c"/>)"},
      {"cloud", R"(refX="9")", R"(<path d="M0,0 L10,5 L0,10 z" fill="c"/>)"},
  };
  for (const auto& c : cases) {
    const ArrowMarker m = render_arrow(ArrowEnd{c.type, "med", ""}, "head", "b", "c");
    EXPECT_NE(m.definition.find(c.ref), std::string::npos) << c.type;
    EXPECT_NE(m.definition.find(c.drawing), std::string::npos) << c.type;
    EXPECT_NE(m.definition.find(R"(markerWidth="3" markerHeight="3")"), std::string::npos) << c.type;
  }
  const ArrowMarker none = render_arrow(std::nullopt, "head", "b", "c");
  EXPECT_TRUE(none.definition.empty());
  EXPECT_TRUE(none.id.empty());
}

TEST(EndTypeAttrs, PresentEndsEscaped) {
  const std::optional<ArrowEnd> head = ArrowEnd{"a\"b", "", ""}, tail;
  EXPECT_EQ(end_type_attrs({{"head", &head}, {"tail", &tail}}), R"( data-qv-head="a&quot;b")");
}
