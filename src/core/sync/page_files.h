#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <vector>

namespace tavro::sync {

// The files the appliers write while a pulled page is applied, so that they share the page's
// fate: a file new to the disk is removed when its page (or the savepoint of its change) rolls
// back; one that would replace an existing file is written beside it and moved into place only
// when the page commits. Used on one thread at a time.
class PageFiles {
  public:
    // Writes `bytes` as the page's file at `path`. Throws StateError when it cannot.
    void write(const QString& path, const QByteArray& bytes);

    // Writes `bytes` to `path` at once, outside any page. Throws StateError when it cannot.
    static void writeWhole(const QString& path, const QByteArray& bytes);

    // The position to roll back to.
    size_t mark() const { return written_.size(); }
    // Removes what was written since `mark`, newest first.
    void rollbackTo(size_t mark);
    void rollback() { rollbackTo(0); }
    // Moves the replacements into place and forgets the page's files.
    void commit();

  private:
    struct Written {
        QString path;
        QString staged;  // empty: written at `path` itself
    };
    std::vector<Written> written_;
};

}  // namespace tavro::sync
