#pragma once

#include "core/auth/permissions.h"

#include <QString>

#include <array>
#include <functional>

class QWidget;

namespace tavro {
class AuthService;
class ProductRepository;
class OperationsRepository;
class SyncEngine;
}  // namespace tavro

namespace tavro::app {

class MainFrame;

// The shared services the pages are built over. A service the process does not hold is null
// (the sync engine without a configured server; tests that need only some).
struct FrameServices {
    ProductRepository* products = nullptr;
    OperationsRepository* operations = nullptr;
    SyncEngine* sync = nullptr;
    // The sync server connection, for the frame's own health check.
    QString baseUrl;
    QString deviceId;
    QString deviceToken;

    // Everything the runtime holds after start-up.
    static FrameServices fromRuntime();
};

// What a page factory gets.
struct ModuleContext {
    AuthService& auth;
    const FrameServices& services;
    MainFrame& frame;
    // Opens the point of sale; empty unless the user may use it.
    std::function<void()> onNewSale;
};

// One sidebar entry: its label, icon, the permission that offers it and its page. An entry
// without a page factory shows the placeholder.
struct Module {
    QString label;
    char16_t glyph;
    Permission permission;
    std::function<QWidget*(const ModuleContext&)> page;
};

inline constexpr std::size_t kModuleCount = 16;
inline constexpr int kDashboardIndex = 0;
inline constexpr int kPointOfSaleIndex = 1;

// The sidebar's entries in their fixed order; an entry's index is its place here.
const std::array<Module, kModuleCount>& modules();

// A construction mark, the label and the line that says the module comes later.
QWidget* modulePlaceholder(const QString& label);

}  // namespace tavro::app
