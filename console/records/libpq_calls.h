#pragma once

#include <libpq-fe.h>

#include "console_link/system_error.h"

// The libpq calls the PostgreSQL store makes. The library is loaded when a
// store is first opened, not linked: it brings some thirty libraries with it
// (TLS, Kerberos, LDAP), which would cost every console process about 6 MB of
// memory, while only a class server with a PostgreSQL database uses them.
namespace console::records {

#define CONSOLE_LIBPQ_CALLS(CALL) \
  CALL(PQclear)                   \
  CALL(PQcmdTuples)               \
  CALL(PQconnectdbParams)         \
  CALL(PQconninfoFree)            \
  CALL(PQconninfoParse)           \
  CALL(PQerrorMessage)            \
  CALL(PQexec)                    \
  CALL(PQexecParams)              \
  CALL(PQfinish)                  \
  CALL(PQfreemem)                 \
  CALL(PQgetisnull)               \
  CALL(PQgetlength)               \
  CALL(PQgetvalue)                \
  CALL(PQntuples)                 \
  CALL(PQreset)                   \
  CALL(PQresultStatus)            \
  CALL(PQsetNoticeProcessor)      \
  CALL(PQstatus)

struct Libpq {
#define CONSOLE_LIBPQ_MEMBER(name) decltype(&::name) name = nullptr;
  CONSOLE_LIBPQ_CALLS(CONSOLE_LIBPQ_MEMBER)
#undef CONSOLE_LIBPQ_MEMBER
};

// The calls, loaded once; a refusal where the library or one of its calls is missing.
console_link::Result<const Libpq*, console_link::Refusal> LoadLibpq();

}  // namespace console::records
