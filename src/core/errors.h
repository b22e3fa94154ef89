#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace tavro {

// Every error the system raises. what() is the text a screen shows.
class Error : public std::runtime_error {
  public:
    explicit Error(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}
    // The text without any prefix.
    const QString& message() const { return message_.isNull() ? text_ : message_; }
    QString text() const { return text_; }

  protected:
    Error(const QString& text, const QString& message) : Error(text) { message_ = message; }

  private:
    QString text_;
    QString message_;
};

// Bad input: "Invalid argument(s): " + message.
class InvalidArgument : public Error {
  public:
    explicit InvalidArgument(const QString& message)
        : Error(QStringLiteral("Invalid argument(s): ") + message, message) {}
};

// A refused business rule or an object in the wrong state: "Bad state: " + message.
class StateError : public Error {
  public:
    explicit StateError(const QString& message)
        : Error(QStringLiteral("Bad state: ") + message, message) {}
};

class AuthenticationException : public Error {
  public:
    explicit AuthenticationException(const QString& message) : Error(message) {}
};

class AuthorizationException : public Error {
  public:
    explicit AuthorizationException(
        const QString& message = QStringLiteral("لا تملك صلاحية تنفيذ هذه العملية."))
        : Error(message) {}
};

// An answer of the sync server outside 200..299: "SyncApiException(409): message", with the
// word null when the server gave no message.
class SyncApiException : public Error {
  public:
    SyncApiException(int64_t statusCode, std::optional<QString> message)
        : Error(QStringLiteral("SyncApiException(%1): %2")
                    .arg(statusCode)
                    .arg(message.value_or(QStringLiteral("null"))),
                message.value_or(QString())),
          statusCode_(statusCode),
          serverMessage_(std::move(message)) {}
    int64_t statusCode() const { return statusCode_; }
    const std::optional<QString>& serverMessage() const { return serverMessage_; }

  private:
    int64_t statusCode_;
    std::optional<QString> serverMessage_;
};

// A row refused by the table code's required-on-insert check.
class InvalidDataException : public Error {
  public:
    explicit InvalidDataException(const QString& message) : Error(message) {}
};

// An error reported by SQLite, with its extended result code.
class SqliteException : public Error {
  public:
    SqliteException(int extendedCode, const QString& message)
        : Error(QStringLiteral("SqliteException(%1): %2").arg(extendedCode).arg(message), message),
          code_(extendedCode) {}
    int extendedCode() const { return code_; }

  private:
    int code_;
};

// A malformed file given to an import.
class FormatException : public Error {
  public:
    explicit FormatException(const QString& message) : Error(message) {}
};

}  // namespace tavro

#include <exception>

namespace tavro {

// The text a screen shows for an error caught anywhere.
inline QString errorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        return e.text();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

}  // namespace tavro
