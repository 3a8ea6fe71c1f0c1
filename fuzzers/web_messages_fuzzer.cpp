// What a browser sends the lesson server: the page's key messages, and the
// requests the server routes, with their target, Host and Origin.
#include <fuzzer/FuzzedDataProvider.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "console/web/key_message.h"
#include "console/web/page_protocol.h"
#include "console/web/route.h"
#include "fuzz_check.h"

namespace {

using namespace console::web;

constexpr const char* kToken = "fuzz-token-0123456789";
constexpr const char* kTeacherToken = "fuzz-teacher-9876543210";

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

void KeyMessageOf(const std::vector<std::uint8_t>& message) {
  auto keys = DecodeKeyMessage(message);
  if (!keys) return;
  FUZZ_CHECK(!message.empty());
  for (auto key : *keys) FUZZ_CHECK(key.code != 0 || key.scan != 0);
  if (message[0] == static_cast<std::uint8_t>(KeyMessage::Records))
    FUZZ_CHECK(keys->size() * 2 + 1 == message.size());
  else
    for (auto key : *keys) FUZZ_CHECK(key.scan == 0 && key.code != 0);
}

void RequestOf(FuzzedDataProvider& input) {
  std::string target = input.ConsumeRandomLengthString(128);
  std::string host = input.ConsumeRandomLengthString(64);
  std::string origin = input.ConsumeRandomLengthString(64);
  bool upgrade = input.ConsumeBool();
  std::string key = input.ConsumeRandomLengthString(32);
  RequestView request{"GET", target, host, origin, upgrade, key};
  // With a token, nothing gets past the door without it, and the teacher's
  // paths only with the teacher's own.
  Route guarded = RouteRequest(request, {kToken, false, kTeacherToken});
  bool teachers =
      guarded == Route::Teacher || guarded == Route::ClassWatch || guarded == Route::ClassRecords;
  if (teachers)
    FUZZ_CHECK(target.find(std::string("token=") + kTeacherToken) != std::string::npos);
  else if (guarded != Route::Forbidden && guarded != Route::TeacherForbidden)
    FUZZ_CHECK(target.find(std::string("token=") + kToken) != std::string::npos);
  // On loopback, a run is opened only for a page of this machine's own.
  Route open = RouteRequest(request, {std::nullopt, true, std::nullopt});
  if (open == Route::Run)
    FUZZ_CHECK(upgrade && Lower(origin).ends_with(Lower(host)) && !host.empty() &&
               key.size() == 24 && key.ends_with("=="));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  if (input.ConsumeBool()) {
    RequestOf(input);
  } else {
    KeyMessageOf(input.ConsumeRemainingBytes<std::uint8_t>());
  }
  return 0;
}
