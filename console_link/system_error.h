#pragma once

#include <cerrno>
#include <optional>
#include <string>
#include <utility>
#include <variant>

// How the code that calls the system reports a failure: a result that holds
// either the value or why there is none.
namespace console_link {

// A system call that failed, and the errno value it left.
struct SystemError {
  const char* call = "";
  int number = 0;

  // The call that just failed, with errno as it stands.
  static SystemError Last(const char* call) { return {call, errno}; }
  // "open: No such file or directory"
  std::string Text() const;
};

// A failure that is not one system call's, told as the one line the user reads:
// a bad option, a refused file, a run that cannot start.
struct Refusal {
  std::string text;

  const std::string& Text() const { return text; }
};

// The value, or the error that kept it from being made.
template <class T, class Error = SystemError>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

  explicit operator bool() const { return state_.index() == 0; }
  T& operator*() { return std::get<0>(state_); }
  T* operator->() { return &std::get<0>(state_); }
  const Error& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, Error> state_;
};

// Done, or the error that kept it from being done.
template <class Error>
class [[nodiscard]] Result<void, Error> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)) {}

  explicit operator bool() const { return !error_; }
  const Error& error() const { return *error_; }

 private:
  std::optional<Error> error_;
};

}  // namespace console_link
