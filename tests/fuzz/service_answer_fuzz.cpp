// What the shell makes of a service answer, against any status and body: the error model, the
// JSON reader and writer, and the session cookie from a set-cookie value. Every result must
// serialise for the page.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <string>

#include "service/auth.h"
#include "service/exchange.h"
#include "service/json_text.h"
#include "service/service_error.h"
#include "service/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velunor::service;
    FuzzedDataProvider input(data, size);
    const long status = input.ConsumeIntegralInRange<long>(-1, 1000);
    const bool empty_is_null = input.ConsumeBool();
    const std::string body = input.ConsumeRemainingBytesAsString();

    const std::string text = utf8_lossy(body);
    if (!is_valid_utf8(text)) std::abort();

    const ServiceError error = error_from_answer(status, text);
    if (error.message.empty() || to_json_text(error).empty()) std::abort();

    Answer answer;
    answer.head.status = status;
    answer.body = body;
    const Result result = result_of(answer, empty_is_null ? EmptyAnswer::null : EmptyAnswer::invalid);
    if (result) {
        if (compact_json(*result).empty()) std::abort();
    } else if (to_json_text(result.error()).empty()) {
        std::abort();
    }

    if (const auto cookie = cookie_from_set_cookie(body)) {
        if (cookie->find('=') == std::string::npos || cookie->find(';') != std::string::npos) std::abort();
    }
    return 0;
}
