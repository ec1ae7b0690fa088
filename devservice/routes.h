// The service's operations, one registration function per group of routes.
#pragma once

#include <cstddef>
#include <string>

#include "devservice/router.h"

namespace velunor::devservice {

void add_auth_routes(Router& router);          // /auth/login, /auth/logout, /auth/me
void add_conversation_routes(Router& router);  // /app/conversations and one conversation
void add_message_routes(Router& router);       // /app/conversations/{id}/messages (streamed)
void add_attachment_routes(Router& router);    // upload, estimate, deletion
void add_account_routes(Router& router);       // /me/policy, /me/policy/catalog, /me/usage…
void add_key_routes(Router& router);           // /me/api_keys
void add_model_api_routes(Router& router);     // /v1/models, /v1/chat/completions

// The "detail" of a 413: the file is larger than the service accepts.
std::string upload_limit_text(std::size_t max_bytes);

}  // namespace velunor::devservice
