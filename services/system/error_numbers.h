#pragma once

// The error numbers a program reports, and where system failures map onto them.
namespace services::system {

inline constexpr int kBadArgument = 5;  // also a module program that is cut short
inline constexpr int kOutOfMemory = 7;
inline constexpr int kFileNotFound = 53;
inline constexpr int kDeviceFailure = 57;
inline constexpr int kDiskFull = 61;
inline constexpr int kNoFileHandle = 67;
inline constexpr int kWriteProtected = 70;
inline constexpr int kNotReady = 71;
inline constexpr int kMediaError = 72;
inline constexpr int kAccessDenied = 75;
inline constexpr int kPathNotFound = 76;
inline constexpr int kUnknownFormat = 203;    // neither an executable nor a script
inline constexpr int kOtherMachine = 204;     // an executable for another machine
inline constexpr int kNotAnExecutable = 205;  // an object file, a core dump
inline constexpr int kLoaderMissing = 206;    // its interpreter or loader is missing

enum class FileStep { Create, Write, Close, Load };

// The error number for an errno value at that step.
int ErrorNumber(int errnoValue, FileStep step);

}  // namespace services::system
