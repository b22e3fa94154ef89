#pragma once

#include "core/database/app_database.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace tavro {

class WriteContext;

// A party as the editor hands it over: texts as typed (trimmed here), no id for a new one.
struct PartyInput {
    QString code;
    std::optional<QString> id;
    QString kind;
    QString name;
    QString phone;
    std::optional<QString> contactName = std::nullopt;
    std::optional<QString> address = std::nullopt;
    std::optional<QString> taxNumber = std::nullopt;
    int64_t creditLimitMinor = 0;
    std::optional<QString> notes = std::nullopt;
    bool isActive = true;
};

// Customers and suppliers: create and edit, archive once settled, restore, and merge one
// customer into another.
class PartyService {
  public:
    explicit PartyService(WriteContext& context);

    // "suppliers.manage" for a supplier, else "customers.manage"; an edit also needs the right
    // of the kind stored (both rights for "both"). Every column is written: a blanked field is
    // cleared; archiving, version and creation time stay as stored.
    void saveParty(const PartyInput& input);
    // Only the party's id is taken from `party`: the stored row is archived once the customer
    // balance and the supplier due are both zero.
    void deleteParty(const LocalParty& party);
    // Brings the stored row of `party`'s id back, active.
    void restoreParty(const LocalParty& party);
    // Moves the records of one live customer onto another live customer (or "both") and
    // archives the first. A source that is also a supplier is refused.
    void mergeCustomers(const QString& sourceId, const QString& targetId);

  private:
    WriteContext& context_;
};

}  // namespace tavro
