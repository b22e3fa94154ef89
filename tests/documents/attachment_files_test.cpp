/*
 * Checks which attachment paths may be opened by running a table of cases against real files and
 * links. For each case the fixture builds the same small tree in a temporary folder, and the one
 * test body turns the case's relative path into an absolute one before asking for the answer.
 */
#include "features/documents/attachment_files.h"
#include "support/case_names.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tavro::documents {
namespace {

using test::byName;
using test::PrintTo;

struct OpenCase {
    const char* name;
    // Relative to the test's folder; the documents root is "root".
    const char* path;
    bool expected;
};

// Several refused paths look right as text: "root-other" starts with the letters of "root", and
// the climbing path starts inside doc-1 but resolves to elsewhere/invoice.pdf. A comparison of
// prefixes alone would accept both.
const OpenCase kCases[] = {
    {"pdf_inside", "root/doc-1/فاتورة المورد.pdf", true},
    {"upper_case_image", "root/doc-1/SCAN.JPEG", true},
    {"png_inside", "root/doc-1/a.png", true},
    {"program_inside", "root/doc-1/setup.exe", false},
    {"no_suffix", "root/doc-1/README", false},
    {"pdf_outside", "elsewhere/invoice.pdf", false},
    {"climbing_out", "root/doc-1/../../elsewhere/invoice.pdf", false},
    {"sibling_with_the_root_as_prefix", "root-other/a.pdf", false},
    {"deleted_file", "root/doc-1/gone.pdf", false},
    {"link_named_pdf_to_a_program", "root/doc-1/link.pdf", false},
    {"link_inside_to_outside_pdf", "root/doc-1/out.pdf", false},
    {"a_folder", "root/doc-1/folder.pdf", false},
};

class OpenAttachmentTest : public ::testing::TestWithParam<OpenCase> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        for (const char* f : {"root/doc-1/فاتورة المورد.pdf", "root/doc-1/SCAN.JPEG",
                              "root/doc-1/a.png", "root/doc-1/setup.exe", "root/doc-1/README",
                              "elsewhere/invoice.pdf", "root-other/a.pdf"}) {
            const QString path = at(f);
            // Opening a file for writing does not create its parent folders.
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        // A folder with a PDF suffix, so the suffix alone cannot decide the answer.
        QDir().mkpath(at("root/doc-1/folder.pdf"));
        QFile::link(at("root/doc-1/setup.exe"), at("root/doc-1/link.pdf"));
        QFile::link(at("elsewhere/invoice.pdf"), at("root/doc-1/out.pdf"));
    }
    QString at(const char* relative) const {
        return dir_.path() + QLatin1Char('/') + QString::fromUtf8(relative);
    }
    // Removed with its contents when the fixture is destroyed, which happens after each case.
    QTemporaryDir dir_;
};

TEST_P(OpenAttachmentTest, OnlyImagesAndPdfsInsideTheDocumentsFolder) {
    EXPECT_EQ(canOpenAttachment(at(GetParam().path), at("root")), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Paths, OpenAttachmentTest, ::testing::ValuesIn(kCases), byName);

}  // namespace
}  // namespace tavro::documents
