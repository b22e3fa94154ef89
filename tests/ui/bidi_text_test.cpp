#include "ui/bidi_text.h"

#include <gtest/gtest.h>

namespace tavro::test {
namespace {

// "[" and "]" stand for U+2068 and U+2069 in the expected texts.
QString marked(const char* text) {
    QString out = QString::fromUtf8(text);
    out.replace(QLatin1Char('['), QChar(0x2068));
    out.replace(QLatin1Char(']'), QChar(0x2069));
    return out;
}

TEST(BidiTextTest, LeftToRightRunsInsideArabicLinesAreIsolated) {
    struct Case {
        const char* text;
        const char* isolated;
    };
    const Case cases[] = {
        {"نسخة احتياطية: /home/shop/Documents/Tavro Backups/tavro-20240501.sqlite",
         "نسخة احتياطية: [/home/shop/Documents/Tavro Backups/tavro-20240501.sqlite]"},
        {"استعادة من C:\\Users\\shop pc\\Documents\\x.sqlite بنجاح",
         "استعادة من [C:\\Users\\shop pc\\Documents\\x.sqlite] بنجاح"},
        {"فاتورة POS01-S-1710058530250000 بقيمة -12.50 ₪",
         "فاتورة [POS01-S-1710058530250000] بقيمة -12.50 ₪"},
        {"حساب admin", "حساب [admin]"},
        // Nothing to isolate without Arabic, nor in an Arabic line without Latin letters.
        {"/home/shop/x.sqlite", "/home/shop/x.sqlite"},
        {"تعديل المنتج", "تعديل المنتج"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ui::isolateLeftToRightRuns(QString::fromUtf8(c.text)), marked(c.isolated))
            << c.text;
    }
}

}  // namespace
}  // namespace tavro::test
