#pragma once

#include <QString>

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

// An answer of the sync server outside 200..299.
class SyncApiException : public Error {
  public:
    SyncApiException(int status, const QString& message)
        : Error(message, message), status_(status) {}
    int status() const { return status_; }

  private:
    int status_;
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
