/*
 * Turns a label request into a PDF on disk, hands it to the shell to print or reveal, and records
 * it in the audit. The steps run in a fixed order: products are read and the size checked before
 * anything is created, the file is complete before the shell gets its path, and the audit comes
 * last. The inner function reports failure by throwing, while the outer one turns each outcome
 * into a message for the user.
 */
#include "features/labels/label_printing.h"

#include "core/clock.h"
#include "core/domain/audit_actions.h"
#include "core/errors.h"
#include "core/pdf/pdf_font.h"
#include "core/platform/environment.h"
#include "core/platform/shell.h"
#include "features/operations/operations_repository.h"
#include "features/operations/system/settings_service.h"
#include "features/operations/trade/document_reads.h"

#include <QDir>
#include <QSaveFile>

namespace tavro::labels {

namespace {

const QString kEntityType = QStringLiteral("barcode_labels");

// QSaveFile collects the bytes in a temporary file and puts it in place only on commit(), so a
// failed write leaves no half-written sheet under the final name. A short write counts as failure
// too.
void writeWhole(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw Error(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
}

}  // namespace

QString labelsFolder() {
    // Without a user profile folder the sheets go under the current directory.
    const QString base = platform::userProfileDir().value_or(QDir::currentPath());
    return platform::joinPath(base, QStringLiteral("\\Documents\\Tavro Labels"));
}

QString labelsAuditDescription(int labels, int products, const QString& sizeKey) {
    return QStringLiteral("طباعة ") + QString::number(labels) + QStringLiteral(" ملصق لـ ") +
           QString::number(products) + QStringLiteral(" منتج بحجم ") + sizeKey;
}

std::optional<LabelSheetFile> writeLabelSheet(OperationsRepository& operations,
                                              const LabelRequest& request,
                                              const LabelSetup& setup) {
    // The active products are read anew here, so one deactivated since it was chosen gets no
    // label.
    const std::vector<LocalProduct> labels =
        expandLabels(request.list, operations.documentReads().getActiveProducts());
    // Covers both an empty list and one whose products are all inactive; no folder, file or audit
    // entry is made.
    if (labels.empty()) return std::nullopt;

    // Called only for its exception: a bad key stops the work before the font is loaded or the
    // disk is touched.
    parseLabelSize(request.sizeKey);
    const pdf::PdfFont font =
        pdf::loadPdfFont(setup.fontPath.isEmpty() ? pdf::defaultPdfFontPath() : setup.fontPath);
    const QByteArray bytes =
        labelSheetPdf(labels, request.sizeKey, request.mode, request.options, font);

    const QString folder = setup.folder.value_or(labelsFolder());
    if (!QDir().mkpath(folder))
        throw Error(QStringLiteral("Cannot create the folder %1").arg(folder));
    // The clock, like the font, folder and shell, comes from the setup when given there and
    // otherwise from the system default.
    const std::shared_ptr<const Clock> clock = setup.clock ? setup.clock : Clock::system();
    // The time in milliseconds keeps sheets made at different moments apart.
    const QString path = QDir(folder).filePath(
        QStringLiteral("labels-") + QString::number(clock->nowMillis()) + QStringLiteral(".pdf"));
    writeWhole(path, bytes);

    platform::Shell& shell = setup.shell ? *setup.shell : platform::Shell::instance();
    if (request.print) {
        shell.printFileAndWait(path);
    } else {
        shell.revealFile(path);
    }
    // Reached only if nothing above has thrown, so a sheet that failed leaves no entry. Saving and
    // printing are recorded under the same action.
    operations.settings().audit(
        audit_action::kPrint, kEntityType, std::nullopt,
        labelsAuditDescription(int(labels.size()), request.list.productCount(), request.sizeKey));
    // Counts labels, not products: two products with 3 and 2 copies give 5.
    return LabelSheetFile{int(labels.size()), path};
}

// No value means there was nothing to print. Success and failure both come back as text, so a
// caller can tell them apart only by the wording.
std::optional<QString> makeLabelSheet(OperationsRepository& operations, const LabelRequest& request,
                                      const LabelSetup& setup) {
    try {
        const auto made = writeLabelSheet(operations, request, setup);
        if (!made) return std::nullopt;
        if (request.print) {
            return QStringLiteral("تم إرسال ") + QString::number(made->labels) +
                   QStringLiteral(" ملصق إلى الطابعة.");
        }
        return QStringLiteral("تم إنشاء ملف الملصقات بنجاح.");
    } catch (...) {
        // std::current_exception() holds the error only while this handler runs, so the text has
        // to be made here.
        return QStringLiteral("تعذر إنشاء الملصقات: ") + errorText(std::current_exception());
    }
}

}  // namespace tavro::labels
