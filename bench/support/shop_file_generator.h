#pragma once

#include <QString>

#include <cstdint>

namespace tavro::bench {

// Row counts of a generated shop file. Factor 1 is one shop after three years of trading:
// 50k products, 500k documents with about 2M lines, about 3M stock movements and 3M journal
// lines, 1M audit rows. Every count scales with the factor; the days do not.
struct ShopFileSize {
    int64_t categories;
    int64_t products;
    int64_t customers;
    int64_t suppliers;
    int64_t documents;
    int64_t customerPayments;
    int64_t supplierPayments;
    int64_t customerDebts;
    int64_t installments;
    int64_t promises;
    int64_t purchaseOrders;
    int64_t expenses;
    int64_t adjustments;
    int64_t transfers;
    int64_t attachments;
    int64_t auditLogs;
    int64_t outbox;
    int64_t days;
};
ShopFileSize shopFileSize(double factor);

// Writes a new shop file at `path`, replacing any file there. The schema is made by
// AppDatabase itself; the rows follow from a fixed seed, so the same factor always gives the
// same file.
void generateShopFile(const QString& path, double factor);

// The shop file of `factor`, generated on first use and then kept under /tmp.
QString cachedShopFile(double factor);

// The factor the benchmarks run at: TAVRO_BENCH_FACTOR when it is a positive number, else 1.
double factorFromEnvironment();

// Makes `root` a fresh private profile (APPDATA and USERPROFILE set to folders under it) whose
// live database is a copy of `shopFile`; returns the live database's path.
QString preparePrivateProfile(const QString& root, const QString& shopFile);

// Ids of generated rows. Customers are parties 0 .. customers - 1, suppliers follow them.
QString productId(int64_t n);
QString partyId(int64_t n);
QString documentId(int64_t n);

}  // namespace tavro::bench
