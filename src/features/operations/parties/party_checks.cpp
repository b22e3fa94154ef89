#include "features/operations/parties/party_checks.h"

#include "core/domain/party_kinds.h"
#include "core/errors.h"

namespace tavro::party_checks {

namespace {

// A party of another kind would move account 113 or 21 without moving the sub-ledger that must
// equal it. An id that names no party is left to the references of the rows written.
void require(AppDatabase& database, const QString& partyId, QLatin1String kind) {
    const auto& parties = database.parties();
    const auto party = database.select(parties).where(parties.id.equals(partyId)).getSingleOrNull();
    if (!party) return;
    if (party->kind != kind && party->kind != party_kind::kBoth)
        throw StateError(QStringLiteral("نوع الطرف غير صحيح."));
    if (party->deletedAt) throw StateError(QStringLiteral("الطرف مؤرشف ولا يقبل عمليات جديدة."));
}

}  // namespace

void requireCustomer(AppDatabase& database, const QString& partyId) {
    require(database, partyId, party_kind::kCustomer);
}

void requireSupplier(AppDatabase& database, const QString& partyId) {
    require(database, partyId, party_kind::kSupplier);
}

}  // namespace tavro::party_checks
