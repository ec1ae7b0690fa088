// Spending and usage as the account views read them, all derived from the usage records: the
// month's spending, a key's week spending, the per-model summary and the history pages.
#pragma once

#include <cstdint>

#include "devservice/http_reply.h"
#include "devservice/state.h"

namespace velunor::devservice {

double month_spend_usd(const State& state, std::int64_t user_id, Instant at);
double key_week_spend_usd(const State& state, std::int64_t key_id, Instant at);

const ModelPolicy& policy_of(const State& state, std::int64_t user_id);

// PolicyStatus: month_spend_usd, usd_brl, policy.
json policy_status_json(const State& state, std::int64_t user_id, Instant at);
// UsageSummary over the last `days` days: totals and by_model (most requests first).
json usage_summary_json(const State& state, std::int64_t user_id, std::int64_t days, Instant at);
// UsagePage: total, limit, offset and the entries, newest first.
json usage_page_json(const State& state, std::int64_t user_id, std::int64_t limit, std::int64_t offset);

json api_key_json(const State& state, const ApiKeyRecord& key, Instant at);

// Appends a usage record with a fresh id; returns that id.
std::int64_t record_usage(State& state, UsageRecord record);

// Money is rounded to hundredths of a cent before it is shown, so sums of many small calls do not
// print as 12.340000000000002.
double round_usd(double value);

}  // namespace velunor::devservice
