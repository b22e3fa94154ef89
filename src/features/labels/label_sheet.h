#pragma once

#include "core/database/app_database.h"
#include "core/pdf/pdf_layout.h"
#include "features/labels/label_list.h"

#include <QByteArray>
#include <QString>

#include <vector>

// The label sheet as a PDF: one page per label for a label printer, or a grid of labels on A4.
namespace tavro::labels {

// What each label shows besides the name and the symbol.
struct LabelOptions {
    bool showSalePrice = true;
    bool showProductCode = true;
    bool showEstablishmentName = true;
    bool addQr = false;
};

// Where a label's parts go, in points.
struct LabelGeometry {
    double contentWidth = 0;
    double contentHeight = 0;
    // Below 75 points of content height: smaller texts and symbols.
    bool compact = false;
    double barcodeWidth = 0;
    double barcodeHeight = 0;
    // 0 without QR.
    double qrSize = 0;
};

// The label of `size` (its content box: 1.5 mm inside every edge).
LabelGeometry labelGeometry(const LabelSizeMm& size, bool addQr);

// Labels per A4 page.
struct LabelGrid {
    int columns = 0;
    int rows = 0;
};
LabelGrid a4Grid(const LabelSizeMm& size);

// "product=<id>;code=<label code>;price=<sale price in minor units>".
QString labelQrText(const LocalProduct& product);

// One label's content, top to bottom. Throws InvalidArgument when its code cannot be a Code
// 128 symbol.
pdf::Column labelColumn(const LocalProduct& product, const LabelGeometry& geometry,
                        const LabelOptions& options);

// The whole sheet: `labels` in order, `mode` kThermal or kA4.
QByteArray labelSheetPdf(const std::vector<LocalProduct>& labels, const QString& sizeKey,
                         const QString& mode, const LabelOptions& options,
                         const pdf::PdfFont& font);

}  // namespace tavro::labels
