#pragma once

#include <optional>
#include <string>
#include <string_view>

// What the server does with an HTTP request. It serves the page at "/" and the
// WebSocket of a run at "/run"; and, to the teacher's token only, the teacher's
// page at "/teacher", its WebSocket at "/teacher/watch" and the class records
// at "/teacher/records.csv".
namespace console::web {

struct Access {
  std::optional<std::string> token;  // when set, every request must carry it
  // On loopback without a token, the Host header must name this machine, so
  // that a page of another site cannot reach the server by renaming itself.
  bool localHostOnly = false;
  // Every request for the teacher's paths must carry it, and no other.
  std::optional<std::string> teacherToken;
};

struct RequestView {
  std::string_view method;
  std::string_view target;        // path and query
  std::string_view host;          // the Host header
  std::string_view origin;        // the Origin header, empty when absent
  bool upgrade = false;           // asks for a WebSocket
  std::string_view webSocketKey;  // the Sec-WebSocket-Key header
};

enum class Route {
  Page,
  Run,               // a WebSocket for a new run
  Forbidden,         // 403: no token or the wrong one, a foreign Host or Origin
  NotFound,          // 404
  BadMethod,         // 405
  NeedUpgrade,       // 426: "/run" or "/teacher/watch" without a WebSocket
  Teacher,           // the teacher's page
  ClassWatch,        // its WebSocket
  ClassRecords,      // the class records as CSV
  TeacherForbidden,  // 403 on a teacher's path: no teacher's token or the wrong one
  BadRequest,        // 400: a WebSocket key that is not 16 bytes in base64
};

Route RouteRequest(const RequestView& request, const Access& access);

// The query of a request's target, after its "?"; empty where it has none.
std::string_view QueryOf(std::string_view target);
// Whether the query of a request's target has `parameter`, as "name=value", among its own.
bool QueryHas(std::string_view target, std::string_view parameter);

// The host part of a Host header: "[::1]:8080" gives "::1".
std::string_view HostName(std::string_view hostHeader);

}  // namespace console::web
