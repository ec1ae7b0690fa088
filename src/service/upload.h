// Uploading a local file as an attachment of a conversation.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "net/stop_switch.h"
#include "common/worker_pool.h"
#include "service/api_state.h"
#include "service/result.h"

namespace velunor::service {

// What the one who started an upload may follow and do while it runs.
struct UploadWatch {
    // Bytes of the form handed to the network so far, and the form's size: the first piece at
    // once, then at most one report every 100 ms, and the last piece always. Network thread.
    std::function<void(std::uint64_t sent, std::uint64_t total)> progress;
    // Ends the upload: before the file is sent it never is; while it is sent the connection
    // is dropped. Either way `done` rejects with connection_error, and no attachment exists.
    std::shared_ptr<net::StopSwitch> stop;
};

// Reads the regular file at `path` on `blocking` (anything else is refused with "Não consegui
// ler o arquivo: {}", status 0, and nothing is sent), then posts it as the one-part form
// "file" to /app/conversations/{id}/attachments. Resolves with the service's JSON answer; an
// empty or non-JSON answer below 400 rejects with "Resposta inválida da API". `done` runs on
// the worker thread (read failures) or on the network thread. `requester` as in net::Request.
void upload_attachment(ApiState& state, WorkerPool& blocking, std::int64_t conversation_id,
                       std::string path, Done done, UploadWatch watch = {}, std::string requester = {});

}  // namespace velunor::service
