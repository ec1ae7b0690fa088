// The commands that talk to the service: the session, the service requests, the chat stream and
// the upload (the window commands are actions, actions.h). Params structs name the arguments as the page sends them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/command_binding.h"
#include "service/chat_stream.h"

namespace velunor::app {

struct SetBaseArgs { std::string base; };
struct LoginArgs { std::string email, password; };
struct PathArgs { ServicePath path; };
struct PathBodyArgs { ServicePath path; std::optional<Json> body; };
struct UploadArgs {
    std::int64_t conversation_id = 0;
    std::string path;
    // Progress goes out on it; naming it to stop_transfer ends the upload.
    std::optional<std::shared_ptr<platform::Channel>> on_progress;
};
// The service's request as the page names it, and the channel its answer goes out on.
struct ChatStreamArgs {
    service::ChatStreamRequest request;
    std::shared_ptr<platform::Channel> on_event;
};
struct StopArgs { ChannelRef channel; };

void decode(Arguments& a, SetBaseArgs& p);
void decode(Arguments& a, LoginArgs& p);
void decode(Arguments& a, PathArgs& p);
void decode(Arguments& a, PathBodyArgs& p);
void decode(Arguments& a, UploadArgs& p);
void decode(Arguments& a, ChatStreamArgs& p);
void decode(Arguments& a, StopArgs& p);

// With a session restored, asks the service now for what the main page asks first; the page's
// first api_get of each path is answered with it.
void ask_first_requests(AppContext& app);

void session_status(AppContext& app, NoArgs, ReplyPtr reply);
void set_base(AppContext& app, SetBaseArgs args, ReplyPtr reply);
// The requests name the calling window as theirs, so a proxy's question is asked there.
void login(AppContext& app, const Caller& caller, LoginArgs args, ReplyPtr reply);
void logout(AppContext& app, const Caller& caller, NoArgs, ReplyPtr reply);
void api_get(AppContext& app, const Caller& caller, PathArgs args, ReplyPtr reply);
void api_post(AppContext& app, const Caller& caller, PathBodyArgs args, ReplyPtr reply);
void api_put(AppContext& app, const Caller& caller, PathBodyArgs args, ReplyPtr reply);
void api_patch(AppContext& app, const Caller& caller, PathBodyArgs args, ReplyPtr reply);
void api_delete(AppContext& app, const Caller& caller, PathArgs args, ReplyPtr reply);
// These two start their transfer and return at once; they run on the main loop so that the
// transfer is known to stop_transfer before any later call of the page is handled.
void upload_attachment(AppContext& app, const Caller& caller, UploadArgs args, ReplyPtr reply);
void chat_stream(AppContext& app, const Caller& caller, ChatStreamArgs args, ReplyPtr reply);
// Ends the answer or upload started with the named channel by the calling window. Resolves
// with true when this ended it, false when it had already ended (or there is no such call).
void stop_transfer(AppContext& app, const Caller& caller, StopArgs args, ReplyPtr reply);

}  // namespace velunor::app
