// Tables: header cells, default borders and margins, spans, grid, row heights and cell text styles.
#include <gtest/gtest.h>

#include "quor/pptx_import/table_writer.h"

using namespace quor::pptx_import;

namespace {

// Slide height in EMU, equal to 540 points, so 1vmin is 68580 EMU or 5.4 points. The vmin lengths
// expected below are worked out from it.
constexpr double kH = 6858000;
// Style of a cell that sets nothing itself. The padding is 45720 and 91440 EMU over kH, giving
// 0.67 and 1.33vmin. The alignment must stay last, because a later test cuts it off by length.
const std::string kDefaultCell =
    "border-left: 0.12vmin solid var(--qv-border);border-right: 0.12vmin solid var(--qv-border);border-top: 0.12vmin "
    "solid var(--qv-border);border-bottom: 0.12vmin solid var(--qv-border);padding: 0.67vmin 1.33vmin 0.67vmin "
    "1.33vmin;text-align: left;";

}  // namespace

// The first row becomes header cells even without a table style. Cell text is trimmed and escaped,
// and 3.33vmin is 18 points of 540.
TEST(RenderTable, PlainTwoByTwo) {
  Shape s;
  s.kind = ShapeKind::frame;
  s.rows = {{" a ", "b&"}, {"c", "d"}};
  EXPECT_EQ(render_table(s, kH),
            "<table style=\"width: 100%; border-collapse: collapse; table-layout: fixed; font-size: 3.33vmin;\"><tr><th style=\"" +
                kDefaultCell + "\">a</th><th style=\"" + kDefaultCell + "\">b&amp;</th></tr><tr><td style=\"" + kDefaultCell +
                "\">c</td><td style=\"" + kDefaultCell + "\">d</td></tr></table>");
}

TEST(RenderTable, GridSpansBordersAndCellStyles) {
  Shape s;
  s.kind = ShapeKind::frame;
  s.font = "Calibri";
  s.table_style = "{5C22544A-7EE6-4342-B048-85BDC9FD1C3A}";
  // Widths count by their share of the sum: 1000 of 4000 is 25%, 3000 is 75%.
  s.col_widths = {1000, 3000};
  // A height of 0 leaves the row without a style, while 685800 EMU is a tenth of kH, so 10.00vmin.
  s.row_heights = {0, 685800};
  s.rows = {{"head", "covered"}, {"x", "y"}};
  CellStyle span;
  span.grid_span = 2;
  span.fill = "#4472C4";
  span.colour = "#FFFFFF";
  CellStyle covered;
  covered.covered = true;
  CellStyle styled;
  styled.border_l = Border{"#FF0000", 12700};
  styled.no_border_r = true;
  styled.border_t = Border{"red;evil", 12700};  // not colour text: as if absent
  styled.align = "ctr";
  styled.bold = true;
  styled.font = "Calibri";
  // Comes to 3.33vmin, the same as the table's own size, so cell x is expected without a
  // font-size. Its font equals the table's and is left out too.
  styled.size = 18.005;
  styled.mar_l = 0;
  CellStyle sized;
  sized.size = 24;
  sized.font = "Arial";
  sized.align = "r";
  sized.row_span = 3;
  s.cell_styles = {{span, covered}, {styled, sized}};
  const std::string t = render_table(s, kH);
  EXPECT_NE(t.find("font-family: 'Calibri', 'Carlito', sans-serif;\"><colgroup><col style=\"width: 25.00%\">"
                   "<col style=\"width: 75.00%\"></colgroup><tr><th colspan=\"2\" style=\""),
            std::string::npos)
      << t;
  EXPECT_NE(t.find("text-align: left;background: #4472C4;color: #FFFFFF;font-weight: 400;\">head</th></tr>"), std::string::npos);
  EXPECT_EQ(t.find("covered"), std::string::npos);
  EXPECT_NE(t.find("<tr style=\"height: 10.00vmin;\"><td style=\"border-left: 0.19vmin solid #FF0000;border-right: none;"
                   "border-top: 0.12vmin solid var(--qv-border);border-bottom: 0.12vmin solid var(--qv-border);padding: "
                   "0.67vmin 1.33vmin 0.67vmin 0.00vmin;text-align: center;font-weight: 700;\">x</td>"),
            std::string::npos)
      << t;
  // The 17 characters cut off are "text-align: left;", replaced here by the cell's own alignment.
  EXPECT_NE(t.find("<td rowspan=\"3\" style=\"" + kDefaultCell.substr(0, kDefaultCell.size() - 17) +
                   "text-align: right;font-family: 'Arial', 'Liberation Sans', 'Arimo', sans-serif;font-size: 4.44vmin;\">y</td>"),
            std::string::npos)
      << t;
}

// Without a table style no weight is written for the header row, and a slide height of 0 leaves
// out the font size.
TEST(RenderTable, FirstRowWeightNeedsAKnownStyle) {
  Shape s;
  s.rows = {{"h"}};
  EXPECT_EQ(render_table(s, kH).find("font-weight"), std::string::npos);
  EXPECT_EQ(render_table(s, 0).find("font-size"), std::string::npos);
}
