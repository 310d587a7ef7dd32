// The PostgreSQL engine (libpq), for several service processes sharing one database.
#include "server/backend/storage.h"

namespace pelangi::backend {

std::unique_ptr<Storage> OpenPostgresStorage(const std::string&, std::string* error) {
  *error = "this build has no PostgreSQL engine yet";
  return nullptr;
}

}  // namespace pelangi::backend
