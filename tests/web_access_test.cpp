/*
 * Checks who may reach the web console: which texts name a listening address, which addresses are
 * loopback, how tokens compare, and which route a request gets. Tables of literal cases go through
 * one function at a time, so the cases share no state and may stand in any order. The routing
 * cases pair a request with one of three access settings, and their wanted routes also fix which
 * check decides when a request fails several.
 */
#include <gtest/gtest.h>

#include "console/web/address.h"
#include "console/web/route.h"
#include "console/web/token.h"

namespace console::web {
namespace {

TEST(WebAccess, ListenAddresses) {
  struct Case {
    const char* text;
    // Empty where the text must be refused.
    std::optional<std::pair<std::string, int>> want;
  } cases[] = {
      {"8080", {{"127.0.0.1", 8080}}},   {"0", {{"127.0.0.1", 0}}},
      {"0.0.0.0:80", {{"0.0.0.0", 80}}}, {"[::1]:9000", {{"::1", 9000}}},
      {"::1:9000", std::nullopt},        {"localhost:8080", std::nullopt},
      {"8080x", std::nullopt},           {"65536", std::nullopt},
      {"127.0.0.1:", std::nullopt},      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto got = ParseListenAddress(c.text);
    // Ends the test on a mismatch, because the lines below read c.want whenever got holds a value.
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (got) {
      EXPECT_EQ(std::make_pair(got->host, int{got->port}), *c.want);
    }
  }
  EXPECT_TRUE(IsLoopback("127.0.0.1"));
  EXPECT_TRUE(IsLoopback("127.8.9.10"));
  EXPECT_TRUE(IsLoopback("::1"));
  EXPECT_FALSE(IsLoopback("0.0.0.0"));
  EXPECT_FALSE(IsLoopback("192.168.1.2"));
  EXPECT_FALSE(IsLoopback("::"));
}

TEST(WebAccess, TokensAreFreshAndComparedWhole) {
  auto a = NewToken(), b = NewToken();
  // Both must hold a token before the lines below dereference them.
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->size(), 32u);
  EXPECT_NE(*a, *b);
  EXPECT_TRUE(SameToken(*a, *a));
  // A token cut to 31 characters, one with a character more and an empty text each agree with the
  // token as far as the shorter goes, so a comparison that stopped there would accept all three.
  EXPECT_FALSE(SameToken(a->substr(0, 31), *a));
  EXPECT_FALSE(SameToken(*a + "0", *a));
  EXPECT_FALSE(SameToken("", *a));
}

// Builds a GET request that by default has no origin, asks for no upgrade and carries a
// well-formed WebSocket key, so a case spells out only what it is about. The key has 24 base64
// characters, two of them padding: the other 22 carry 132 bits for 16 bytes, which are 128, so the
// last four bits must be zero. The case that ends in R== instead of Q== sets one of them.
RequestView Get(std::string_view target, std::string_view host, std::string_view origin = {},
                bool upgrade = false, std::string_view key = "dGhlIHNhbXBsZSBub25jZQ==") {
  return {"GET", target, host, origin, upgrade, key};
}

// Where several checks could fail, the wanted route tells which one decides. A foreign Host is
// Forbidden even with the teacher's right token, a guarded /x without a token is Forbidden rather
// than NotFound, and /teacher/watch with the students' token is TeacherForbidden though its
// upgrade and origin are right. An origin matches whatever its scheme or letter case, but its port
// counts.
TEST(WebAccess, Routes) {
  const Access open{std::nullopt, true, "teacher-token-4567"};
  // The two tokens differ because neither may open the other's pages.
  const Access guarded{"secret-token-0123", false, "teacher-token-4567"};
  // With no teacher's token set, an empty token= in the query must not count as a match.
  const Access noTeacher{std::nullopt, true, std::nullopt};
  struct Case {
    const char* label;
    // Refers to one of the three settings above, which outlive the table.
    const Access& access;
    RequestView request;
    Route want;
  } cases[] = {
      {"page", open, Get("/", "127.0.0.1:8080"), Route::Page},
      {"page by name", open, Get("/", "localhost:8080"), Route::Page},
      {"page on IPv6", open, Get("/", "[::1]:8080"), Route::Page},
      {"a site renamed to this machine", open, Get("/", "evil.example:8080"), Route::Forbidden},
      {"no Host", open, Get("/", ""), Route::Forbidden},
      {"other path", open, Get("/favicon.ico", "localhost:8080"), Route::NotFound},
      {"a path below the run's", open,
       Get("/run/x", "localhost:8080", "http://localhost:8080", true), Route::NotFound},
      {"a path that starts like the run's", open,
       Get("/running", "localhost:8080", "http://localhost:8080", true), Route::NotFound},
      {"other method", open, RequestView{"POST", "/", "localhost:8080", {}, false, {}},
       Route::BadMethod},
      {"run", open, Get("/run", "localhost:8080", "http://localhost:8080", true), Route::Run},
      {"run behind TLS", open, Get("/run", "localhost:8080", "https://LOCALHOST:8080", true),
       Route::Run},
      {"run without upgrade", open, Get("/run", "localhost:8080"), Route::NeedUpgrade},
      {"foreign origin", open, Get("/run", "localhost:8080", "http://evil.example", true),
       Route::Forbidden},
      {"origin of another port", open, Get("/run", "localhost:8080", "http://localhost:9090", true),
       Route::Forbidden},
      {"no origin", open, Get("/run", "localhost:8080", "", true), Route::Forbidden},
      {"a WebSocket key of one letter", open,
       Get("/run", "localhost:8080", "http://localhost:8080", true, "x"), Route::BadRequest},
      {"no WebSocket key", open, Get("/run", "localhost:8080", "http://localhost:8080", true, ""),
       Route::BadRequest},
      {"a WebSocket key of 15 bytes", open,
       Get("/run", "localhost:8080", "http://localhost:8080", true, "dGhlIHNhbXBsZSBub25j"),
       Route::BadRequest},
      {"a WebSocket key with bits past its 16 bytes", open,
       Get("/run", "localhost:8080", "http://localhost:8080", true, "dGhlIHNhbXBsZSBub25jZR=="),
       Route::BadRequest},
      {"a WebSocket key with a character outside base64", open,
       Get("/run", "localhost:8080", "http://localhost:8080", true, "dGhlIHNhbXBsZSBub2*jZQ=="),
       Route::BadRequest},
      {"token", guarded, Get("/?token=secret-token-0123", "school.example:80"), Route::Page},
      {"token among others", guarded, Get("/?a=1&token=secret-token-0123", "school.example:80"),
       Route::Page},
      {"run with token", guarded,
       Get("/run?token=secret-token-0123", "school.example", "http://school.example", true),
       Route::Run},
      {"run with token and the text's changes asked for", guarded,
       Get("/run?token=secret-token-0123&text=changes", "school.example", "http://school.example",
           true),
       Route::Run},
      {"no token", guarded, Get("/", "school.example"), Route::Forbidden},
      {"wrong token", guarded, Get("/?token=secret-token-0124", "school.example"),
       Route::Forbidden},
      {"token cut short", guarded, Get("/?token=secret-token-012", "school.example"),
       Route::Forbidden},
      {"other path without token", guarded, Get("/x", "school.example"), Route::Forbidden},
      {"teacher's page", open, Get("/teacher?token=teacher-token-4567", "localhost:8080"),
       Route::Teacher},
      {"teacher's page with the students' token too", guarded,
       Get("/teacher?token=teacher-token-4567&x=1", "school.example"), Route::Teacher},
      {"teacher's page without a token", open, Get("/teacher", "localhost:8080"),
       Route::TeacherForbidden},
      {"teacher's page, wrong token", open,
       Get("/teacher?token=teacher-token-4568", "localhost:8080"), Route::TeacherForbidden},
      {"teacher's page, students' token", guarded,
       Get("/teacher?token=secret-token-0123", "school.example"), Route::TeacherForbidden},
      {"teacher's page where none is kept", noTeacher, Get("/teacher?token=", "localhost:8080"),
       Route::TeacherForbidden},
      {"teacher's records, students' token", guarded,
       Get("/teacher/records.csv?token=secret-token-0123", "school.example"),
       Route::TeacherForbidden},
      {"teacher's watch, students' token", guarded,
       Get("/teacher/watch?token=secret-token-0123", "school.example", "http://school.example",
           true),
       Route::TeacherForbidden},
      {"teacher's token on the students' page", guarded,
       Get("/?token=teacher-token-4567", "school.example"), Route::Forbidden},
      {"teacher's records", guarded,
       Get("/teacher/records.csv?token=teacher-token-4567", "school.example"), Route::ClassRecords},
      {"teacher's watch", guarded,
       Get("/teacher/watch?token=teacher-token-4567", "school.example", "http://school.example",
           true),
       Route::ClassWatch},
      {"teacher's watch without upgrade", guarded,
       Get("/teacher/watch?token=teacher-token-4567", "school.example"), Route::NeedUpgrade},
      {"teacher's watch from another site", guarded,
       Get("/teacher/watch?token=teacher-token-4567", "school.example", "http://evil.example",
           true),
       Route::Forbidden},
      {"teacher's page renamed to this machine", open,
       Get("/teacher?token=teacher-token-4567", "evil.example"), Route::Forbidden},
      {"another teacher's path", open, Get("/teacher/x?token=teacher-token-4567", "localhost"),
       Route::NotFound},
      {"a path that starts like the teacher's", open, Get("/teachers", "localhost"),
       Route::NotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Goes on after a mismatch, so one run shows every wrong route under its label.
    EXPECT_EQ(RouteRequest(c.request, c.access), c.want);
  }
}

// A parameter counts only when the whole text between ? or & and the next & or the end equals it.
// In /run?text=rows&x=text=changes the second parameter is x=text=changes, which a plain substring
// search would accept, as it would /text=changes, which has no query.
TEST(WebAccess, QueryParametersAreMatchedWhole) {
  struct Case {
    const char* target;
    bool has;
  } cases[] = {
      {"/run?text=changes", true},
      {"/run?token=x&text=changes", true},
      {"/run?text=changes&token=x", true},
      {"/run", false},
      {"/run?text=changesx", false},
      {"/run?xtext=changes", false},
      {"/run?text=rows&x=text=changes", false},
      {"/text=changes", false},
  };
  for (const Case& c : cases) EXPECT_EQ(QueryHas(c.target, "text=changes"), c.has) << c.target;
}

}  // namespace
}  // namespace console::web
