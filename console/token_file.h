#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "console_link/system_error.h"

// The web server's token: given on the command line, read from a file, or
// from the service manager's credential.
namespace console {

// Where a service that is given its token with LoadCredential= finds it.
inline constexpr const char* kCredentialsVariable = "CREDENTIALS_DIRECTORY";
inline constexpr const char* kCredentialName = "token";
// The teacher's page's, which is never the students'.
inline constexpr const char* kTeacherCredentialName = "teacher-token";
// Where the service's unit loads that credential from, for --web-url.
inline constexpr const char* kServiceTokenFile = "/etc/lessons/web-token";

// A token is one short line: a file larger than this is refused, not read.
inline constexpr std::size_t kLargestTokenFile = 4 * 1024;

// What a token is made of, as the messages say it.
inline constexpr const char* kTokenForm = "16 or more letters, digits, '-', '.', '_' or '~'";

// A token of kTokenForm.
bool IsTokenText(std::string_view token);

// The token the text of `file` holds, its line's end taken off; one line
// naming the file where it is no token.
console_link::Result<std::string, console_link::Refusal> TokenInFile(const std::string& file,
                                                                     std::string_view text);

struct ChosenToken {
  std::optional<std::string> token;
  std::optional<std::string> file;  // where it was read from
};

// The token given, or the one in the file given, or else the service
// manager's credential `credential` in `credentials` where that folder holds
// one; none where none is given. One line where a file cannot give one.
console_link::Result<ChosenToken, console_link::Refusal> ChooseToken(
    const std::optional<std::string>& token, const std::optional<std::string>& file,
    const char* credentials, const char* credential = kCredentialName);

}  // namespace console
