// How much of the service's answers the shell holds in memory at most. Each is far above any
// real answer; they exist so that a hostile service, or anyone on a plain-http path, cannot
// exhaust the program's memory. Past a limit the one request fails with "Falha de conexão:"
// and the limit named; nothing else is affected.
#pragma once

#include <cstddef>

namespace velunor::service {

inline constexpr std::size_t kMiB = 1024 * 1024;

// A whole answer read into memory (generic requests, sign-in, upload), counted after gzip is
// decoded.
inline constexpr std::size_t kMaxAnswerBytes = 64 * kMiB;

// The body of an answer with status 400 or above: a short JSON error or an error page.
inline constexpr std::size_t kMaxErrorBodyBytes = 1 * kMiB;

// One server-sent event of a chat answer, while its closing blank line has not arrived. The
// stream as a whole has no limit: it may run as long as the answer takes.
inline constexpr std::size_t kMaxPendingEventBytes = 8 * kMiB;

}  // namespace velunor::service
