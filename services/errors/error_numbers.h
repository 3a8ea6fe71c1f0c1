#pragma once

#include <iosfwd>

#include "console_link/system_error.h"

// The error numbers a program reports, and where system failures map onto them.
namespace services::errors {

// An error number, or none where nothing failed. A type of its own, so that an
// errno value is never taken for one: only ErrorNumberFor turns one into the other.
class [[nodiscard]] ErrorNumber {
 public:
  constexpr ErrorNumber() = default;
  constexpr explicit ErrorNumber(int number) : number_(number) {}

  constexpr int number() const { return number_; }
  // True when something failed.
  constexpr explicit operator bool() const { return number_ != 0; }
  friend constexpr bool operator==(ErrorNumber, ErrorNumber) = default;

 private:
  int number_ = 0;
};

std::ostream& operator<<(std::ostream& out, ErrorNumber error);

inline constexpr ErrorNumber kNoError{};
inline constexpr ErrorNumber kBadArgument{5};  // also a module program that is cut short
inline constexpr ErrorNumber kOutOfMemory{7};
inline constexpr ErrorNumber kFileNotFound{53};
inline constexpr ErrorNumber kDeviceFailure{57};
inline constexpr ErrorNumber kDiskFull{61};
inline constexpr ErrorNumber kNoFileHandle{67};
inline constexpr ErrorNumber kWriteProtected{70};
inline constexpr ErrorNumber kNotReady{71};
inline constexpr ErrorNumber kMediaError{72};
inline constexpr ErrorNumber kAccessDenied{75};
inline constexpr ErrorNumber kPathNotFound{76};
inline constexpr ErrorNumber kUnknownFormat{203};    // neither an executable nor a script
inline constexpr ErrorNumber kOtherMachine{204};     // an executable for another machine
inline constexpr ErrorNumber kNotAnExecutable{205};  // an object file, a core dump
inline constexpr ErrorNumber kLoaderMissing{206};    // its interpreter or loader is missing

enum class FileStep { Create, Write, Close, Load };

// The error number for a failed system call at that step.
ErrorNumber ErrorNumberFor(const console_link::SystemError& error, FileStep step);

}  // namespace services::errors
