#pragma once
// A table's copy forms (Markdown and CSV) and its column widths: pure
// functions of the cells, measured widths and the room available.

#include <functional>
#include <string>
#include <vector>

#include "markdown/block.hpp"

namespace tarv::markdown {

std::string table_markdown(const Table& t);
std::string table_csv(const Table& t);
std::size_t table_columns(const Table& t);
// 27/29 of the reading size, kept within 12..18 px.
float table_font_size(float base);

struct ColumnMeasure {
  std::vector<float> preferred, minimum;
  float font_size = 0;
};

// Shapes one line at the table font: (text, bold, code) -> width.
using MeasureRun = std::function<float(std::string_view, bool bold, bool code)>;
ColumnMeasure measure_columns(const Table& t, float font_size, const MeasureRun& measure);

struct ColumnLayout {
  std::vector<float> widths;
  bool scrolls = false;
  float total = 0;
};
// `available` is the room for the table before clamping to 260..1080
// (756 when the table is nested).
ColumnLayout layout_columns(const ColumnMeasure& m, float available, bool nested);

}  // namespace tarv::markdown
