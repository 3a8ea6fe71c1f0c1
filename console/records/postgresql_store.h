#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "console/records/store.h"

namespace console::records {

// The records in the PostgreSQL database at `url` ("postgresql://..."), with
// `password` where the server asks for one. The URL may not hold a password:
// it stands in configuration files and command lines that others can read.
Result<std::unique_ptr<Store>, Refusal> OpenPostgresqlStore(const std::string& url,
                                                            const std::string& password);

}  // namespace console::records
