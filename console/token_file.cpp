/*
 * Settles which token to use and checks the text of a token file. ChooseToken reads at most one
 * file and passes its text through TokenInFile to IsTokenText; a token given directly is not
 * checked here.
 */
#include "console/token_file.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "console_link/small_file.h"

namespace console {
namespace {

constexpr std::size_t kShortestToken = 16;

}  // namespace

bool IsTokenText(std::string_view token) {
  return token.size() >= kShortestToken && std::all_of(token.begin(), token.end(), [](char c) {
           // The cast matters: isalnum is undefined for a negative char.
           return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' ||
                  c == '~';
         });
}

console_link::Result<std::string, console_link::Refusal> TokenInFile(const std::string& file,
                                                                     std::string_view text) {
  // Takes off one line end, "\n" or "\r\n". A second one stays and fails the check below.
  if (text.ends_with('\n')) text.remove_suffix(1);
  if (text.ends_with('\r')) text.remove_suffix(1);
  if (!IsTokenText(text))
    return console_link::Refusal{file + " holds no token: " + kTokenForm + " on one line"};
  return std::string(text);
}

console_link::Result<ChosenToken, console_link::Refusal> ChooseToken(
    const std::optional<std::string>& token, const std::optional<std::string>& file,
    const char* credentials, const char* credential) {
  ChosenToken chosen{token, file};
  // The credential counts only when neither token nor file is given and the folder's path is
  // absolute.
  if (!token && !file && credentials != nullptr && *credentials == '/') {
    const std::filesystem::path passed = std::filesystem::path(credentials) / credential;
    std::error_code ignored;
    if (std::filesystem::exists(passed, ignored)) chosen.file = passed.string();
  }
  if (!chosen.file) return chosen;
  auto text = console_link::ReadSmallFile(*chosen.file, kLargestTokenFile, "the token file");
  if (!text) return text.error();
  auto read = TokenInFile(*chosen.file, *text);
  if (!read) return read.error();
  // Where both were given, the file's token replaces the other.
  chosen.token = std::move(*read);
  return chosen;
}

}  // namespace console
