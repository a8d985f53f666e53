/*
 * Checks the style sheet text alone, with no display or font lookup: plain family names are quoted
 * as they are, and others give an empty sheet.
 */
#include "system_font.h"

#include <gtest/gtest.h>

TEST(SystemFont, TheSheetNamesOnlyAFamilyItCanQuote) {
  struct Case {
    const char* family;
    const char* sheet;
  };
  const Case cases[] = {
      {"DejaVu Sans", ":root{--qs-system-ui-face:\"DejaVu Sans\"}"},
      {"Noto Sans CJK JP", ":root{--qs-system-ui-face:\"Noto Sans CJK JP\"}"},
      {"", ""},
      {"Bad\"}body{display:none", ""},
      {"Back\\slash", ""},
      {"Two\nlines", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(quor::shell::system_ui_face_sheet(c.family), c.sheet) << c.family;
}
