#include "service/chat_stream.h"

#include <memory>

#include "net/http_client.h"
#include "service/answer_limits.h"
#include "service/event_cutter.h"
#include "service/exchange.h"
#include "service/utf8.h"

namespace velunor::service {

std::string chat_request_body(const ChatStreamRequest& request) {
    Json body = Json::object();
    body["content"] = request.content;
    if (request.attachment_ids && !request.attachment_ids->empty()) {
        body["attachment_ids"] = *request.attachment_ids;
    }
    if (request.consent_auto_route.value_or(false)) body["consent_auto_route"] = true;
    return compact_json(body);
}

namespace {

// One call's own state: the pending bytes of the incomplete event, or the error body.
struct Stream {
    Emit emit;
    Done done;
    bool answered = false;
    long status = 0;
    SseEventCutter cutter;
    std::string error_body;

    void push(const StreamEvent& event) const {
        try {
            if (emit) emit(event);
        } catch (...) {
            // The page's channel is gone; the answer is still read to its end.
        }
    }
};

}  // namespace

void chat_stream(ApiState& state, ChatStreamRequest request, Emit emit, Done done,
                 std::shared_ptr<net::StopSwitch> stop, std::string requester) {
    const std::string path = "/app/conversations/" + std::to_string(request.conversation_id) + "/messages";
    net::Request http = prepare_request(state, "POST", path, CookiePolicy::send, std::move(requester));
    http.headers.emplace_back("content-type: application/json");
    http.body = net::RequestBody(chat_request_body(request));
    http.limits.error = kMaxErrorBodyBytes;
    http.stop = std::move(stop);

    auto stream = std::make_shared<Stream>();
    stream->emit = std::move(emit);
    stream->done = std::move(done);

    net::ResponseHandlers handlers;
    handlers.on_head = [stream](const net::ResponseHead& head) {
        stream->answered = true;
        stream->status = head.status;
    };
    handlers.on_body = [stream](std::string_view piece) -> net::PieceResult {
        if (stream->status >= 400) {
            stream->error_body.append(piece);
            return {};
        }
        const std::function<void(StreamEvent)> push = [&](StreamEvent event) { stream->push(event); };
        stream->cutter.feed(piece, [&](std::string_view event) { read_stream_event(event, push); });
        if (stream->cutter.pending() > kMaxPendingEventBytes) {
            return std::unexpected("evento da resposta maior que o limite de " +
                                   net::size_text(kMaxPendingEventBytes));
        }
        return {};
    };
    handlers.on_done = [stream](net::TransferResult result) {
        Done done = std::move(stream->done);
        if (!result && result.error().stopped) {
            // The person ended the answer: what arrived is the answer, not a failure.
            done(Json(nullptr));
        } else if (stream->answered && stream->status >= 400) {
            // An error body that could not be read whole counts as empty.
            done(std::unexpected(error_from_answer(stream->status, result ? utf8_lossy(stream->error_body) : "")));
        } else if (!result) {
            done(std::unexpected(connection_error(result.error())));
        } else {
            // Bytes after the last blank line never formed an event; they are dropped.
            done(Json(nullptr));
        }
    };
    state.client().start(std::move(http), std::move(handlers));
}

}  // namespace velunor::service
