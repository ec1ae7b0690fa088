/*
 * Reads a local file on a worker and posts it as a multipart form. A read failure ends the job
 * there with `done`; otherwise send_file builds the request and gives `done` to fetch_result. The
 * file's bytes are held by a shared pointer from the read onwards, so the request can use them
 * after the worker's job has ended.
 */
#include "service/upload.h"

#include <cerrno>
#include <exception>
#include <memory>
#include <new>
#include <system_error>

#include "platform/local_file.h"
#include "service/exchange.h"
#include "service/media_type.h"
#include "service/multipart.h"
#include "service/progress_pacer.h"

namespace velunor::service {

namespace {

void send_file(ApiState& state, std::int64_t conversation_id, const std::string& path,
               std::shared_ptr<const std::string> content, Done done, UploadWatch watch, std::string requester) {
    // Made once and used twice, since the header and the form's delimiters must agree.
    const std::string boundary = random_boundary();
    // The type is looked up from the raw name, before invalid UTF-8 is replaced for the form, so a
    // broken extension is seen as such.
    const std::string_view media_type = media_type_for(last_component(path));
    const std::string request_path = "/app/conversations/" + std::to_string(conversation_id) + "/attachments";
    net::Request request = prepare_request(state, "POST", request_path, CookiePolicy::send, std::move(requester));
    request.headers.push_back("content-type: multipart/form-data; boundary=" + boundary);
    request.body = file_form(boundary, upload_file_name(path), media_type, std::move(content));
    request.stop = std::move(watch.stop);
    // Stays empty when nobody follows the progress.
    std::function<void(std::size_t, std::size_t)> on_sent;
    if (watch.progress) {
        // std::function needs a copyable callable and may be copied; the shared pointer lets the
        // copies keep one pacing state instead of one each.
        on_sent = [pacer = std::make_shared<ProgressPacer>(), report = std::move(watch.progress)](
                      std::size_t sent, std::size_t total) {
            if (pacer->due(sent, total, ProgressPacer::Clock::now())) report(sent, total);
        };
    }
    // Unlike the generic request proxy, an upload does not accept an empty answer as success.
    fetch_result(state, std::move(request), EmptyAnswer::invalid, std::move(done), std::move(on_sent));
}

}  // namespace

void upload_attachment(ApiState& state, WorkerPool& blocking, std::int64_t conversation_id,
                       std::string path, Done done, UploadWatch watch, std::string requester) {
    // The job keeps a reference to `state`, which must therefore outlive it; the other arguments
    // are moved in because the caller returns before the job runs. `mutable` allows moving them
    // out again.
    blocking.post([&state, conversation_id, path = std::move(path), done = std::move(done),
                   watch = std::move(watch), requester = std::move(requester)]() mutable {
        std::expected<std::string, std::string> content;
        // Exceptions become ordinary read failures here, so the caller still hears of them through
        // `done`. The bad_alloc handler has to stand first, because std::exception would catch it
        // too.
        try {
            content = platform::read_regular_file(path);
        } catch (const std::bad_alloc&) {
            content = std::unexpected(std::generic_category().message(ENOMEM));
        } catch (const std::exception& failure) {
            content = std::unexpected(std::string(failure.what()));
        }
        if (!content) {
            done(std::unexpected(unreadable_file_error(content.error())));
            return;
        }
        // Moved, not copied: the form sends these very bytes.
        auto bytes = std::make_shared<const std::string>(std::move(*content));
        send_file(state, conversation_id, path, std::move(bytes), done, std::move(watch), std::move(requester));
    });
}

}  // namespace velunor::service
