#include "history/Database.h"

namespace nuv::history {

WriteTransaction::WriteTransaction(Database& database) : database_(database) {
  database_.beginWrite();
}

WriteTransaction::~WriteTransaction() {
  if (!open_) return;
  try {
    database_.execute("ROLLBACK");
  } catch (...) {
    // The connection is gone; the server rolls the transaction back itself.
  }
}

void WriteTransaction::commit() {
  database_.execute("COMMIT");
  open_ = false;
}

}  // namespace nuv::history
