#pragma once

#include <filesystem>
#include <string_view>

#include "console_link/system_error.h"

// A run's private working folder, made fresh from the lesson folder: a link
// to each of its entries but the lesson record, which each run writes for
// itself, so that two students never share one.
namespace console::web {

// How the name of every run folder starts.
inline constexpr const char* kRunPrefix = "lessons-run-";

// Whether `name` is the lesson record's, in any case.
bool IsRecordFileName(std::string_view name);

// Made under `parent`, readable by this user only.
console_link::Result<std::filesystem::path, console_link::Refusal> MakeRunFolder(
    const std::filesystem::path& lessons, const std::filesystem::path& parent);

// Removes the folder and what the run left in it; the lesson files it linked stay.
void RemoveRunFolder(const std::filesystem::path& folder);

}  // namespace console::web
