/*
 * Makes ids in two ways: random ones from QUuid, and sequential ones from an atomic counter padded
 * to twelve decimal digits.
 */
#include "core/uuid.h"

#include <QUuid>

namespace tavro {

std::shared_ptr<UuidGenerator> UuidGenerator::random() {
    return std::make_shared<RandomUuidGenerator>();
}

QString RandomUuidGenerator::v4() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString SequenceUuidGenerator::v4() {
    const quint64 n = next_++;
    return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'));
}

}  // namespace tavro
