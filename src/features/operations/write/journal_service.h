#pragma once

namespace tavro {

class WriteContext;

// The start-up posting of past records into an empty journal.
class JournalService {
  public:
    explicit JournalService(WriteContext& context);

    // At start-up: posts every past record while the journal is empty.
    void ensureAccountingLedger();

  private:
    WriteContext& context_;
};

}  // namespace tavro
