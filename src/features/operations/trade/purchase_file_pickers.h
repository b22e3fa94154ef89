#pragma once

#include "core/platform/shell.h"

namespace tavro {

// The purchase-entry dialog's attachment (an invoice scan or PDF).
inline const platform::FilePickerRequest kPurchaseAttachmentPicker{
    .filterName = QStringLiteral("Invoices"),
    .patterns = {QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"), QStringLiteral("*.png"),
                 QStringLiteral("*.pdf")},
    .singleThreadedApartment = true,
    .output = platform::PickedPathOutput::Bare};

}  // namespace tavro
