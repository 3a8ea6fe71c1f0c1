/*
 * Decides which Route answers a request from its method, target and headers alone, and keeps no
 * state between requests. RouteRequest settles the method, then hands the teacher's paths to
 * TeacherRoute and judges the others itself. Both check in the same order: token, Host, path, then
 * for a WebSocket the upgrade, the Origin and the key. A request that fails the token check thus
 * gets the same answer whether or not its path exists. The string views handed back point into the
 * caller's text, which must outlive them.
 */
#include "console/web/route.h"

#include <algorithm>
#include <cctype>

#include "console/web/address.h"
#include "console/web/token.h"

namespace console::web {
namespace {

constexpr std::string_view kTokenParameter = "token=";

bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // A plain char may be negative, and tolower is undefined for that, hence the casts.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// The first of the query's parameters that `wanted` takes, if any.
template <typename Wanted>
std::optional<std::string_view> FindParameter(std::string_view query, Wanted wanted) {
  // For "a=1&token=x" this offers "a=1", then "token=x". An empty parameter between two "&" is
  // offered as well; one after a final "&" is not.
  while (!query.empty()) {
    auto amp = query.find('&');
    std::string_view parameter = query.substr(0, amp);
    if (wanted(parameter)) return parameter;
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return std::nullopt;
}

std::optional<std::string_view> TokenOf(std::string_view query) {
  auto parameter =
      FindParameter(query, [](std::string_view each) { return each.starts_with(kTokenParameter); });
  // The first token decides, even if a later one would match. A bare "token=" gives an empty
  // value, not nullopt, and nothing is percent-decoded.
  if (!parameter) return std::nullopt;
  return parameter->substr(kTokenParameter.size());
}

bool NamesThisMachine(std::string_view hostHeader) {
  std::string name(HostName(hostHeader));
  return SameText(name, "localhost") || IsLoopback(name);
}

bool SameOrigin(std::string_view origin, std::string_view host) {
  for (std::string_view scheme : {"http://", "https://"})
    if (origin.size() == scheme.size() + host.size() && origin.starts_with(scheme) &&
        SameText(origin.substr(scheme.size()), host))
      return true;
  return false;
}

// 16 bytes in base64: 22 digits, the last with its low four bits clear, and "==".
bool IsWebSocketKey(std::string_view key) {
  constexpr std::string_view kDigits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  constexpr std::size_t kDigitCount = 22;
  if (key.size() != kDigitCount + 2 || !key.ends_with("==")) return false;
  for (std::size_t at = 0; at < kDigitCount; ++at) {
    auto value = kDigits.find(key[at]);
    if (value == std::string_view::npos) return false;
    // 22 digits carry 132 bits and 16 bytes fill 128, so four bits are left over: only A, Q, g and
    // w can end the digits.
    if (at == kDigitCount - 1 && (value & 0xF) != 0) return false;
  }
  return true;
}

Route TeacherRoute(std::string_view path, std::string_view query, const RequestView& request,
                   const Access& access) {
  auto given = TokenOf(query);
  // With no teacher's token set, every teacher's path is forbidden, whereas an unset page token
  // lets requests through to the next check.
  if (!access.teacherToken || !given || !SameToken(*given, *access.teacherToken))
    return Route::TeacherForbidden;
  if (request.host.empty() || (access.localHostOnly && !NamesThisMachine(request.host)))
    return Route::Forbidden;
  if (path == "/teacher") return Route::Teacher;
  if (path == "/teacher/records.csv") return Route::ClassRecords;
  if (path != "/teacher/watch") return Route::NotFound;
  if (!request.upgrade) return Route::NeedUpgrade;
  if (!SameOrigin(request.origin, request.host)) return Route::Forbidden;
  if (!IsWebSocketKey(request.webSocketKey)) return Route::BadRequest;
  return Route::ClassWatch;
}

}  // namespace

std::string_view HostName(std::string_view hostHeader) {
  // An IPv6 address has colons of its own, so it is cut at its bracket, not at the first colon.
  // One whose bracket is never closed comes back whole.
  if (hostHeader.starts_with('[')) {
    auto close = hostHeader.find(']');
    return close == std::string_view::npos ? hostHeader : hostHeader.substr(1, close - 1);
  }
  return hostHeader.substr(0, hostHeader.find(':'));
}

std::string_view QueryOf(std::string_view target) {
  auto question = target.find('?');
  return question == std::string_view::npos ? std::string_view{} : target.substr(question + 1);
}

bool QueryHas(std::string_view target, std::string_view parameter) {
  return FindParameter(QueryOf(target),
                       [parameter](std::string_view each) { return each == parameter; })
      .has_value();
}

Route RouteRequest(const RequestView& request, const Access& access) {
  std::string_view path = request.target.substr(0, request.target.find('?'));
  std::string_view query = QueryOf(request.target);
  // Only GET is served anywhere, and saying so gives nothing away.
  if (request.method != "GET") return Route::BadMethod;
  // The slash keeps a path such as "/teachers" out of this branch; it goes through the page's
  // checks and ends as NotFound.
  if (path == "/teacher" || path.starts_with("/teacher/"))
    return TeacherRoute(path, query, request, access);
  if (access.token) {
    auto given = TokenOf(query);
    if (!given || !SameToken(*given, *access.token)) return Route::Forbidden;
  }
  if (request.host.empty() || (access.localHostOnly && !NamesThisMachine(request.host)))
    return Route::Forbidden;
  if (path != "/" && path != "/run") return Route::NotFound;
  if (path == "/") return Route::Page;
  if (!request.upgrade) return Route::NeedUpgrade;
  // Browsers let a page of any site open a WebSocket to any host, so the Origin has to match the
  // Host here.
  if (!SameOrigin(request.origin, request.host)) return Route::Forbidden;
  if (!IsWebSocketKey(request.webSocketKey)) return Route::BadRequest;
  return Route::Run;
}

}  // namespace console::web
