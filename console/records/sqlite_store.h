#pragma once

#include <filesystem>
#include <memory>

#include "console/records/store.h"

namespace console::records {

// The records in `folder`/class-records.sqlite: made readable and writable by
// this user only, in WAL mode with full syncs, so that a committed row outlives
// a killed server and a power cut.
Result<std::unique_ptr<Store>, Refusal> OpenSqliteStore(const std::filesystem::path& folder);

}  // namespace console::records
