#pragma once

#include <QString>

#include <atomic>
#include <memory>

namespace tavro {

// Makes the ids of new rows, outbox operations and journal entries.
class UuidGenerator {
  public:
    virtual ~UuidGenerator() = default;
    // A version-4 UUID as lower-case text with hyphens.
    virtual QString v4() = 0;

    static std::shared_ptr<UuidGenerator> random();
};

class RandomUuidGenerator final : public UuidGenerator {
  public:
    QString v4() override;
};

// Predictable ids for tests: 00000000-0000-4000-8000-000000000001, ...002, ...
class SequenceUuidGenerator final : public UuidGenerator {
  public:
    explicit SequenceUuidGenerator(quint64 first = 1) : next_(first) {}
    QString v4() override;

  private:
    std::atomic<quint64> next_;
};

}  // namespace tavro
