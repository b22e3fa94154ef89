#pragma once

// Readable Qt values in failed expectations. Qt's types live in the global namespace, where
// GoogleTest's argument-dependent lookup finds these.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <ostream>
#include <string>

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QLatin1String& text, std::ostream* os) {
    *os << '"' << std::string(text.data(), static_cast<size_t>(text.size())) << '"';
}
inline void PrintTo(const QByteArray& bytes, std::ostream* os) {
    *os << '"' << bytes.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* os) {
    *os << '[' << list.join(QStringLiteral(", ")).toStdString() << ']';
}
inline void PrintTo(const QDateTime& at, std::ostream* os) {
    *os << at.toString(Qt::ISODateWithMs).toStdString();
}
