// Test helper: small chart parts written the way PowerPoint writes them, from a few building blocks.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace chart_test {

// Both arguments are spliced in as raw markup, so each must be balanced on its own. Only the
// prefixes c and a are declared here; a fragment using another must declare it itself.
inline std::string part(const std::string& plot_area, const std::string& before_plot = "") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
         "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
         "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><c:chart>" +
         before_plot + "<c:plotArea>" + plot_area + "</c:plotArea></c:chart></c:chartSpace>";
}

// A numeric cache of points, with the index of each point given by position (nullopt: left out).
inline std::string num_cache(const std::vector<std::optional<std::string>>& points,
                             const std::string& format = "General") {
  // The count includes the gaps: {"3", nullopt, "12"} gives ptCount 3 but points only at idx 0 and
  // 2.
  std::string s = "<c:numCache><c:formatCode>" + format + "</c:formatCode><c:ptCount val=\"" +
                  std::to_string(points.size()) + "\"/>";
  for (std::size_t i = 0; i < points.size(); ++i)
    if (points[i]) s += "<c:pt idx=\"" + std::to_string(i) + "\"><c:v>" + *points[i] + "</c:v></c:pt>";
  return s + "</c:numCache>";
}

// Text is not escaped, so an ampersand must arrive as an entity. An empty string still writes a
// point, unlike a nullopt in num_cache.
inline std::string str_cache(const std::vector<std::string>& points) {
  std::string s = "<c:strCache><c:ptCount val=\"" + std::to_string(points.size()) + "\"/>";
  for (std::size_t i = 0; i < points.size(); ++i)
    s += "<c:pt idx=\"" + std::to_string(i) + "\"><c:v>" + points[i] + "</c:v></c:pt>";
  return s + "</c:strCache>";
}

// One series: a name from a string cache (empty: none), categories from a string cache, values numeric.
inline std::string ser(const std::string& name, const std::vector<std::string>& categories,
                       const std::vector<std::optional<std::string>>& values, const std::string& extra = "") {
  std::string s = "<c:ser><c:idx val=\"0\"/><c:order val=\"0\"/>";
  if (!name.empty()) s += "<c:tx><c:strRef><c:f>Sheet1!$B$1</c:f>" + str_cache({name}) + "</c:strRef></c:tx>";
  // Extra markup lands between the name and the categories, where the schema expects shape
  // properties, markers and data labels.
  s += extra;
  // The cell ranges are fixed text and do not follow the number of points; the caches carry the
  // data.
  if (!categories.empty()) s += "<c:cat><c:strRef><c:f>Sheet1!$A$2:$A$9</c:f>" + str_cache(categories) + "</c:strRef></c:cat>";
  s += "<c:val><c:numRef><c:f>Sheet1!$B$2:$B$9</c:f>" + num_cache(values) + "</c:numRef></c:val>";
  return s + "</c:ser>";
}

// Ids 1 and 2 must match the c:axId references written by bar_chart and chart_of. The extras
// follow c:axPos, so they cannot add a bound inside c:scaling.
inline std::string axes(const std::string& cat_extra = "", const std::string& val_extra = "") {
  return "<c:catAx><c:axId val=\"1\"/><c:scaling><c:orientation val=\"minMax\"/></c:scaling><c:axPos val=\"b\"/>" +
         cat_extra + "<c:crossAx val=\"2\"/></c:catAx><c:valAx><c:axId val=\"2\"/><c:scaling>"
         "<c:orientation val=\"minMax\"/></c:scaling><c:axPos val=\"l\"/>" + val_extra +
         "<c:crossAx val=\"1\"/></c:valAx>";
}

// Several ser() results may be concatenated into series; axes() goes beside this element in the
// plot area, not inside it.
inline std::string bar_chart(const std::string& series, const std::string& dir = "col") {
  return "<c:barChart><c:barDir val=\"" + dir + "\"/><c:grouping val=\"clustered\"/>" + series +
         "<c:axId val=\"1\"/><c:axId val=\"2\"/></c:barChart>";
}

// The type is the element name without its prefix: "lineChart" gives c:lineChart. The axis
// references are written whatever the type.
inline std::string chart_of(const std::string& type, const std::string& series) {
  return "<c:" + type + ">" + series + "<c:axId val=\"1\"/><c:axId val=\"2\"/></c:" + type + ">";
}

}  // namespace chart_test
