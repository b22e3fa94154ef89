#include "core/database/app_database.h"
#include "core/errors.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    try {
        tavro::AppDatabase database(tavro::AppDatabase::openConnection());
        database.customSelect(QStringLiteral("SELECT 1"));
    } catch (...) {
        std::fprintf(stderr, "%s\n", tavro::errorText(std::current_exception()).toUtf8().constData());
        return 1;
    }
    std::printf("Database ready.\n");
    return 0;
}
