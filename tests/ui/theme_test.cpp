/*
 * Checks what the application looks like once it has been styled: direction, font, digits,
 * palette, style sheet, icon font and the wording of errors. The theme tests share a fixture that
 * styles the application first, because they read global state such as QApplication::palette() and
 * qApp->styleSheet(). The error texts need no styling and use a plain fixture of their own.
 */
#include "ui/theme.h"
#include "core/errors.h"
#include "support/auth_screen_fixture.h"
#include "support/case_names.h"
#include "ui/icons.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLineEdit>
#include <QLocale>
#include <QPalette>
#include <QStyle>

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>

namespace tavro::test {
namespace {

using test::byName;
using test::PrintTo;

class ThemeTest : public ::testing::Test {
  protected:
    void SetUp() override { styleApplication(); }
};

TEST_F(ThemeTest, TheWholeApplicationRunsRightToLeft) {
    EXPECT_EQ(QApplication::layoutDirection(), Qt::RightToLeft);
    QWidget widget;
    // A widget without a parent or a direction of its own takes the application's.
    EXPECT_EQ(widget.layoutDirection(), Qt::RightToLeft);
}

TEST_F(ThemeTest, UsesSegoeUiWhereInstalledElseNotoSansArabicUi) {
    const QString expected = QFontDatabase::hasFamily(QStringLiteral("Segoe UI"))
                                 ? QStringLiteral("Segoe UI")
                                 : QStringLiteral("Noto Sans Arabic UI");
    EXPECT_EQ(ui::interfaceFontFamily(), expected);
    // value(0) gives an empty string for an empty list, so a missing family fails the check
    // instead of stopping the run.
    EXPECT_EQ(QApplication::font().families().value(0), expected);
    EXPECT_TRUE(QFontDatabase::hasFamily(expected));
    // Arabic letters come from that font itself, not from a fallback.
    QFont arabic(expected);
    // With merging on, Qt may draw a missing letter from another font, and the check below would
    // not tell the difference.
    arabic.setStyleStrategy(QFont::NoFontMerging);
    EXPECT_TRUE(QFontMetrics(arabic).inFont(QChar(0x062A)));  // ت
}

TEST_F(ThemeTest, NumbersUseWesternDigits) {
    // A plain QLocale() is the application default, so these lines test what styling has set: no
    // grouping sign, "." as the decimal point and ASCII digits.
    EXPECT_EQ(QLocale().toString(1234567), QStringLiteral("1234567"));
    EXPECT_EQ(QLocale().toString(12.5, 'f', 2), QStringLiteral("12.50"));
    EXPECT_EQ(QLocale().zeroDigit(), QStringLiteral("0"));
}

TEST_F(ThemeTest, ThePaletteComesFromTheSeedColour) {
    const QPalette p = QApplication::palette();
    // The numbers are in AARRGGBB order. The tooltip's 0xEE171A35 is alpha 238 with red 23, green
    // 26 and blue 53, the same colour that the style sheet test expects as rgba(23, 26, 53, 238),
    // so the two must change together.
    EXPECT_EQ(p.color(QPalette::Window), QColor::fromRgba(0xFFF1F3FA));
    EXPECT_EQ(p.color(QPalette::Highlight), QColor::fromRgba(0xFF635BFF));
    EXPECT_EQ(p.color(QPalette::HighlightedText), QColor(Qt::white));
    EXPECT_EQ(p.color(QPalette::ToolTipBase), QColor::fromRgba(0xEE171A35));
    EXPECT_EQ(p.color(QPalette::ToolTipText), QColor(Qt::white));
    EXPECT_EQ(ui::color::surface, QColor::fromRgba(0xFFF8F9FF));
}

struct ThemeValue {
    const char* name;
    const char* css;
};

// Inherits the theme fixture so that the style sheet is in place before each row looks into it.
class StyleSheetTest : public ThemeTest, public ::testing::WithParamInterface<ThemeValue> {};

TEST_P(StyleSheetTest, CarriesTheThemeValue) {
    EXPECT_TRUE(qApp->styleSheet().contains(QString::fromUtf8(GetParam().css))) << GetParam().css;
}

// Each fragment must occur in the sheet character for character, including spaces and the order of
// the declarations. Split literals are joined by the compiler, so the space at the end of a piece
// is part of the text. Where a fragment ends in "}", that declaration must be the last of its
// rule.
INSTANTIATE_TEST_SUITE_P(
    Theme, StyleSheetTest,
    ::testing::Values(
        ThemeValue{"CardFill",
                   "background-color: rgba(255, 255, 255, 223); border: 1px solid "
                   "#d8ddf0; border-radius: 18px;"},
        ThemeValue{"InputFill",
                   "background-color: rgba(255, 255, 255, 191); border: 1px solid "
                   "#d8ddf0; border-radius: 14px;"},
        ThemeValue{"InputFocus", "border: 2px solid #635bff;"},
        ThemeValue{"FilledButton",
                   "background-color: #635bff; color: white; border: none; "
                   "border-radius: 12px;"},
        ThemeValue{"ChipSelected",
                   "QLabel[chip=\"true\"][selected=\"true\"] { background-color: "
                   "#e5e4ff; }"},
        ThemeValue{"IconButton", "color: #596174; }"},
        ThemeValue{"IconButtonHover",
                   "QToolButton:hover { background-color: #e9e8ff; color: "
                   "#4b43d6; }"},
        ThemeValue{"Tooltip",
                   "QToolTip { background-color: rgba(23, 26, 53, 238); color: white; "
                   "border: none; border-radius: 8px;"},
        ThemeValue{"TooltipSize", "font-size: 12px; }"},
        ThemeValue{"Divider", "QFrame[divider=\"true\"] { background-color: #d8ddf0;"}),
    byName);

TEST_F(ThemeTest, PasswordsShowABulletPerCharacter) {
    QLineEdit edit;
    edit.setEchoMode(QLineEdit::Password);
    // Applies the style to the widget now; this normally happens when it is first shown, and this
    // one never is.
    edit.ensurePolished();
    EXPECT_EQ(edit.style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, &edit),
              0x2022);
}

TEST_F(ThemeTest, TheEmbeddedIconFontHasEveryGlyphWeUse) {
    // Stops the test here on failure, because the metrics below would then describe some
    // substitute font.
    ASSERT_TRUE(ui::ensureIconFont());
    EXPECT_TRUE(QFontDatabase::hasFamily(ui::kIconFontFamily));
    const QFontMetrics metrics(ui::iconFont(24));
    // Kept by hand: a new glyph is checked only once it is added to this list.
    const char16_t glyphs[] = {
        ui::glyph::balance,      ui::glyph::person,        ui::glyph::lock,
        ui::glyph::visibility,   ui::glyph::visibilityOff, ui::glyph::login,
        ui::glyph::logout,       ui::glyph::edit,          ui::glyph::adminPanel,
        ui::glyph::group,        ui::glyph::verifiedUser,  ui::glyph::badge,
        ui::glyph::construction, ui::glyph::personAdd,     ui::glyph::security,
        ui::glyph::dashboard,
    };
    for (const char16_t glyph : glyphs) {
        // Prints the code point in hex, since the glyph itself would not be readable in a log.
        EXPECT_TRUE(metrics.inFont(QChar(glyph))) << std::hex << int(glyph);
    }
    EXPECT_FALSE(ui::glyphIcon(ui::glyph::lock, Qt::black).isNull());
}

// An exception_ptr keeps the real type of what it holds, so one table can carry unrelated
// exception classes without slicing them.
struct ShownError {
    const char* name;
    std::exception_ptr error;
    const char* shown;
};

class ErrorTextTest : public ::testing::TestWithParam<ShownError> {};

TEST_P(ErrorTextTest, IsTheTextAScreenShows) {
    EXPECT_EQ(errorText(GetParam().error), QString::fromUtf8(GetParam().shown));
}

// Invalid input and bad state get a fixed English prefix, while the other kinds show their message
// as it is. AuthorizationException is built without a text and must supply its own.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ErrorTextTest,
    ::testing::Values(
        ShownError{"Input", std::make_exception_ptr(InvalidArgument("كلمة المرور قصيرة.")),
                   "Invalid argument(s): كلمة المرور قصيرة."},
        ShownError{"State", std::make_exception_ptr(StateError("كلمتا المرور غير متطابقتين.")),
                   "Bad state: كلمتا المرور غير متطابقتين."},
        ShownError{"Authentication",
                   std::make_exception_ptr(AuthenticationException("الجلسة غير صالحة.")),
                   "الجلسة غير صالحة."},
        ShownError{"Authorization", std::make_exception_ptr(AuthorizationException()),
                   "لا تملك صلاحية تنفيذ هذه العملية."},
        ShownError{"Other", std::make_exception_ptr(std::runtime_error("disk full")), "disk full"}),
    byName);

}  // namespace
}  // namespace tavro::test
