#pragma once

#include <QFont>
#include <QString>

// The one TrueType font of every PDF the program writes (receipts, labels, statements).
//
//   const pdf::PdfFont font = pdf::loadPdfFont(pdf::defaultPdfFontPath());
//   QFont body = font.font(9);          // 9 pt regular
//   QFont title = font.font(18, true);  // 18 pt bold
//
// loadPdfFont reads the file whole on every call, so a font that went missing is reported
// before anything is written.
namespace tavro::pdf {

// "C:\Windows\Fonts\arial.ttf" on Windows; elsewhere the file of the font fontconfig prefers
// for Arabic text that also holds the Latin digits (DejaVu Sans where it is installed), or
// empty when it finds none.
QString defaultPdfFontPath();

// A font file read and registered with Qt's font database for this process.
class PdfFont {
  public:
    const QString& path() const { return path_; }
    const QString& family() const { return family_; }
    // The family at `points`, bold drawn from the same file when asked.
    QFont font(double points, bool bold = false) const;

  private:
    friend PdfFont loadPdfFont(const QString& path);
    QString path_;
    QString family_;
};

// Reads `path` whole and registers it (once per content). Throws tavro::Error naming the path
// when the file is missing or unreadable, or holds no font Qt can use.
PdfFont loadPdfFont(const QString& path);

}  // namespace tavro::pdf
