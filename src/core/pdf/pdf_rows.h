#pragma once

#include "core/pdf/pdf_layout.h"
#include "core/pdf/pdf_symbols.h"

#include <memory>
#include <vector>

// Blocks of one line each, for small fixed boxes such as labels, where wrapping would push the
// content out of the box:
//
//   column.add(pdf::singleLine(name, {.points = 9, .bold = true, .align = pdf::Align::Center}));
//   column.add(pdf::symbolRow({{pdf::code128Symbol(code), 69.2, 18}, {pdf::qrSymbol(t), 18, 18,
//                              true}}, 2));
//   column.add(pdf::spreadRow({{sku, -1, small}, {code, -1, body}, {price, -1, bold}}));
namespace tavro::pdf {

// One line of text; a text wider than the box is cut with an ellipsis.
std::shared_ptr<const Block> singleLine(const QString& text, const TextStyle& style);

// One symbol of a symbol row, `widthPt` by `heightPt`; `square` keeps its modules square.
struct SymbolItem {
    Symbol symbol;
    double widthPt = 0;
    double heightPt = 0;
    bool square = false;
};

// Symbols side by side, `gapPt` apart, the group centred and its items centred vertically; the
// first item at the right, as in every row of a right-to-left page.
std::shared_ptr<const Block> symbolRow(std::vector<SymbolItem> items, double gapPt);

// Texts on one line, the first at the right edge, the last at the left and the rest spread
// evenly between, each centred vertically. When they do not fit, all of them shrink alike.
// The cells' widths are not used.
std::shared_ptr<const Block> spreadRow(std::vector<Cell> cells);

}  // namespace tavro::pdf
