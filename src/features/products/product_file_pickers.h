#pragma once

#include "core/platform/shell.h"

namespace tavro {

// The product editor's image.
inline const platform::FilePickerRequest kProductImagePicker{
    .filterName = QStringLiteral("Images"),
    .patterns = {QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"), QStringLiteral("*.png"),
                 QStringLiteral("*.webp"), QStringLiteral("*.bmp")},
    .singleThreadedApartment = false,
    .output = platform::PickedPathOutput::Bare};

// The products page's CSV import.
inline const platform::FilePickerRequest kProductCsvPicker{
    .filterName = QStringLiteral("CSV files (*.csv)"),
    .patterns = {QStringLiteral("*.csv")},
    .singleThreadedApartment = true,
    .output = platform::PickedPathOutput::Line};

}  // namespace tavro
