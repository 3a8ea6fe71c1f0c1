#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "console/records/store.h"

namespace console::records {

// The records in the PostgreSQL database at `url` ("postgresql://..."), with
// `password` where the server asks for one. The URL may not hold a password:
// it stands in configuration files and command lines that others can read.
// Where `answerWithin` is not zero, a statement, or a reply from a server
// that has gone, takes no longer than that.
Result<std::unique_ptr<Store>, Refusal> OpenPostgresqlStore(const std::string& url,
                                                            const std::string& password,
                                                            std::chrono::seconds answerWithin);

}  // namespace console::records
