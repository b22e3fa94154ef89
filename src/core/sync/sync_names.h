#pragma once

#include <QString>

// The words of the sync wire that name no stored thing: push results and change actions.
// Entity types and statuses are the shared ones (core/domain/).
namespace tavro::sync {

// Words of the push answer.
namespace result {
inline const QString kAccepted = QStringLiteral("accepted");
inline const QString kDuplicate = QStringLiteral("duplicate");
inline const QString kConflict = QStringLiteral("conflict");
}  // namespace result

// Actions of an outbox row and of a pulled change.
namespace action {
inline const QString kUpsert = QStringLiteral("upsert");
inline const QString kDelete = QStringLiteral("delete");
}  // namespace action

}  // namespace tavro::sync
