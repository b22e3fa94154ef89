#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>

namespace tavro::ui {

// The one icon table: code points of the Material Design icon font. Use the names, as in
// glyphIcon(glyph::save, color::onPrimary, 18) or new IconButton(glyph::refresh, tip).
namespace glyph {
inline constexpr char16_t balance = 0xeaf6;
inline constexpr char16_t person = 0xe7fd;
inline constexpr char16_t lock = 0xe897;
inline constexpr char16_t visibility = 0xe8f4;
inline constexpr char16_t visibilityOff = 0xe8f5;
inline constexpr char16_t login = 0xea77;
inline constexpr char16_t logout = 0xe9ba;
inline constexpr char16_t edit = 0xe3c9;
inline constexpr char16_t adminPanel = 0xef3d;
inline constexpr char16_t group = 0xe7ef;
inline constexpr char16_t verifiedUser = 0xe8e8;
inline constexpr char16_t badge = 0xea67;
inline constexpr char16_t construction = 0xea3c;
inline constexpr char16_t personAdd = 0xe7fe;
inline constexpr char16_t security = 0xe32a;
inline constexpr char16_t dashboard = 0xe871;
inline constexpr char16_t pointOfSale = 0xf17e;
inline constexpr char16_t receiptLong = 0xef6e;
inline constexpr char16_t shoppingCart = 0xe8cc;
inline constexpr char16_t inventory = 0xe1a1;
inline constexpr char16_t category = 0xe574;
inline constexpr char16_t people = 0xe7fb;
inline constexpr char16_t localShipping = 0xe558;
inline constexpr char16_t accountBalance = 0xe84f;
inline constexpr char16_t payments = 0xef63;
inline constexpr char16_t barChart = 0xe26b;
inline constexpr char16_t checklist = 0xe6b1;
inline constexpr char16_t settings = 0xe8b8;
inline constexpr char16_t qrCode = 0xef6b;
inline constexpr char16_t search = 0xe8b6;
inline constexpr char16_t notifications = 0xe7f4;
inline constexpr char16_t cloudDone = 0xe2bf;
inline constexpr char16_t cloudOff = 0xe2c1;
inline constexpr char16_t trendingUp = 0xe8e5;
inline constexpr char16_t wallet = 0xe850;
inline constexpr char16_t warehouse = 0xebb8;
inline constexpr char16_t receipt = 0xe8b0;
inline constexpr char16_t pauseCircle = 0xe1a2;
inline constexpr char16_t syncProblem = 0xe629;
inline constexpr char16_t refresh = 0xe5d5;
inline constexpr char16_t sync = 0xe627;
inline constexpr char16_t store = 0xe8d1;
inline constexpr char16_t health = 0xe1d5;
inline constexpr char16_t restore = 0xe8b3;
inline constexpr char16_t backup = 0xe864;
inline constexpr char16_t schedule = 0xe8b5;
inline constexpr char16_t cloudSync = 0xeb5a;
inline constexpr char16_t syncLock = 0xeaee;
inline constexpr char16_t save = 0xe161;
inline constexpr char16_t info = 0xe88e;
inline constexpr char16_t creditCard = 0xe870;
inline constexpr char16_t storage = 0xe1db;
inline constexpr char16_t shield = 0xe9e0;
inline constexpr char16_t replay = 0xe042;
inline constexpr char16_t moreVert = 0xe5d4;
inline constexpr char16_t addCircle = 0xe147;
inline constexpr char16_t archive = 0xe149;
inline constexpr char16_t print = 0xe8ad;
inline constexpr char16_t history = 0xe889;
inline constexpr char16_t add = 0xe145;
inline constexpr char16_t check = 0xe5ca;
inline constexpr char16_t close = 0xe5cd;
inline constexpr char16_t chevronLeft = 0xe5cb;
inline constexpr char16_t chevronRight = 0xe5cc;
inline constexpr char16_t download = 0xf090;
inline constexpr char16_t upload = 0xf09b;
inline constexpr char16_t filterList = 0xe152;
inline constexpr char16_t errorOutline = 0xe001;
inline constexpr char16_t inbox = 0xe156;
inline constexpr char16_t deleteForever = 0xe92b;
inline constexpr char16_t arrowUpward = 0xe5d8;
inline constexpr char16_t arrowDownward = 0xe5db;
inline constexpr char16_t swapHoriz = 0xe8d4;
inline constexpr char16_t trendingDown = 0xe8e3;
inline constexpr char16_t menuBook = 0xea19;
inline constexpr char16_t dateRange = 0xe916;
inline constexpr char16_t folder = 0xe2c7;
inline constexpr char16_t star = 0xe838;
inline constexpr char16_t starBorder = 0xe83a;
inline constexpr char16_t subdirectory = 0xe5d9;
inline constexpr char16_t gridView = 0xe9b0;
inline constexpr char16_t apps = 0xe5c3;
inline constexpr char16_t qrCodeScanner = 0xf206;
inline constexpr char16_t remove = 0xe15b;
inline constexpr char16_t filterOff = 0xeb32;
inline constexpr char16_t circle = 0xef4a;
}  // namespace glyph

inline const QString kIconFontFamily = QStringLiteral("Material Icons");

// Registers the embedded icon font once; true when it is usable.
bool ensureIconFont();

QFont iconFont(int pixelSize);
QString glyphText(char16_t glyph);
// The glyph drawn in `color` at `pixelSize` logical pixels, sharp on high-density screens.
QIcon glyphIcon(char16_t glyph, const QColor& color, int pixelSize = 20);

}  // namespace tavro::ui
