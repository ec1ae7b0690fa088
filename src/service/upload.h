// Uploading a local file as an attachment of a conversation.
#pragma once

#include <cstdint>
#include <string>

#include "net/worker_pool.h"
#include "service/api_state.h"
#include "service/result.h"

namespace velunor::service {

// Reads the regular file at `path` on `blocking` (anything else is refused with "Não consegui
// ler o arquivo: {}", status 0, and nothing is sent), then posts it as the one-part form
// "file" to /app/conversations/{id}/attachments. Resolves with the service's JSON answer; an
// empty or non-JSON answer below 400 rejects with "Resposta inválida da API". `done` runs on
// the worker thread (read failures) or on the network thread.
void upload_attachment(ApiState& state, net::WorkerPool& blocking, std::int64_t conversation_id,
                       std::string path, Done done);

}  // namespace velunor::service
