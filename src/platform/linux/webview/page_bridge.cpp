#include "platform/linux/webview/page_bridge.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/dispatch.h"
#include "platform/linux/glib_owner.h"
#include "platform/linux/webview/page_documents.h"
#include "platform/linux/webview/page_envelope.h"
#include "platform/linux/webview/page_origin.h"

namespace velunor::platform::linux_desktop {

namespace {

using ScriptReplyPtr = std::unique_ptr<WebKitScriptMessageReply, Releaser<webkit_script_message_reply_unref>>;

// WebKit objects are not thread-safe and the last reference to a reply may drop on a network
// or worker thread: the owner moves to the main loop and is released there.
template <typename Owner>
void release_on_main_loop(Owner owner) {
    if (!owner) return;
    dispatch([shared = std::shared_ptr<typename Owner::element_type>(std::move(owner))] {});
}

// The document the channel was opened in: its messages are for that document only.
struct OpenedIn {
    std::shared_ptr<PageDocuments> documents;  // null: the view counts none
    std::uint64_t document = 0;

    bool still_shown() const { return !documents || documents->current == document; }
};

// Tokens of a streamed answer arrive every few milliseconds, and each script the shell hands the
// page is one message to the web process, one script to compile there and, since the page draws
// what it is given, one more frame for the web process to paint and the shell to present.
// Messages sent within two frames of the last push travel together at the end of those two
// frames: text still reads as flowing at thirty pushes a second, at about half the frames. One
// after a quiet spell goes at once, so a lone message waits for nothing, and the call's answer
// takes what is still held with it, so the last piece is never late.
class PageChannel : public Channel, public std::enable_shared_from_this<PageChannel> {
public:
    PageChannel(PageTarget& target, std::string window, std::uint64_t id, OpenedIn opened_in)
        : target_(target), window_(std::move(window)), id_(id), opened_in_(std::move(opened_in)) {}

    void send_text(std::string text) override {
        // Numbered and queued under one lock, so the page sees the sending order even when
        // several threads send.
        std::lock_guard lock(mutex_);
        if (pending_.empty()) first_ = next_;
        ++next_;
        pending_.push_back(std::move(text));
        if (scheduled_) return;
        scheduled_ = true;
        dispatch([self = shared_from_this()] { self->push_or_wait(); });
    }

    std::uint64_t id() const override { return id_; }

    // Main loop only: what is held goes now.
    void flush() { push(); }

    ChannelCount count() {
        std::lock_guard lock(mutex_);
        return {id_, next_};
    }

private:
    static constexpr gint64 kBatchMicroseconds = 33'000;

    // Main loop only, like last_push_.
    void push_or_wait() {
        const gint64 since = g_get_monotonic_time() - last_push_;
        if (since >= kBatchMicroseconds) return push();
        const auto wait_ms = static_cast<guint>((kBatchMicroseconds - since + 999) / 1000);
        g_timeout_add_full(
            G_PRIORITY_DEFAULT, wait_ms,
            [](gpointer data) -> gboolean {
                (*static_cast<std::shared_ptr<PageChannel>*>(data))->push();
                return G_SOURCE_REMOVE;
            },
            new std::shared_ptr<PageChannel>(shared_from_this()),
            [](gpointer data) { delete static_cast<std::shared_ptr<PageChannel>*>(data); });
    }

    void push() {
        std::vector<std::string> messages;
        std::uint64_t first = 0;
        {
            std::lock_guard lock(mutex_);
            messages.swap(pending_);
            first = first_;
            scheduled_ = false;
        }
        last_push_ = g_get_monotonic_time();
        // A page loaded since (after its web process ended) has channels of its own with the
        // same numbers.
        if (!messages.empty() && opened_in_.still_shown()) {
            target_.evaluate_in(window_, channel_script(id_, first, messages));
        }
    }

    PageTarget& target_;
    const std::string window_;
    const std::uint64_t id_;
    const OpenedIn opened_in_;
    std::mutex mutex_;
    std::uint64_t next_ = 0;
    std::uint64_t first_ = 0;
    std::vector<std::string> pending_;
    bool scheduled_ = false;
    gint64 last_push_ = 0;
};

class PageReply : public Reply, public std::enable_shared_from_this<PageReply> {
public:
    PageReply(WebKitScriptMessageReply* reply, JSCContext* context)
        : reply_(webkit_script_message_reply_ref(reply)), context_(retain(context)) {}

    ~PageReply() override {
        if (!answered_.exchange(true)) {
            // Every call gets an answer, even one whose handler forgot to give it.
            dispatch([reply = std::shared_ptr<WebKitScriptMessageReply>(std::move(reply_))] {
                webkit_script_message_reply_return_error_message(reply.get(), "sem resposta");
            });
        }
        release_on_main_loop(std::move(reply_));
        release_on_main_loop(std::move(context_));
    }

    void resolve_text(std::string text) override { settle(true, std::move(text)); }
    void reject_text(std::string text) override { settle(false, std::move(text)); }

    void add_channel(std::shared_ptr<PageChannel> channel) {
        std::lock_guard lock(mutex_);
        channels_.push_back(std::move(channel));
    }

private:
    void settle(bool ok, std::string value) {
        if (answered_.exchange(true)) return;
        dispatch([self = shared_from_this(), ok, value = std::move(value)] {
            std::vector<ChannelCount> counts;
            std::vector<std::shared_ptr<PageChannel>> channels;
            {
                std::lock_guard lock(self->mutex_);
                channels = self->channels_;
            }
            for (const auto& channel : channels) {
                channel->flush();
                counts.push_back(channel->count());
            }
            // The envelope goes as text and the page parses it. Made into values here, a long
            // conversation's 300,000 characters were parsed on the main loop, then copied value
            // by value into the web process.
            const std::string envelope = reply_envelope(ok, value, counts);
            g_autoptr(JSCValue) answer = jsc_value_new_string(self->context_.get(), envelope.c_str());
            webkit_script_message_reply_return_value(self->reply_.get(), answer);
        });
    }

    ScriptReplyPtr reply_;
    GObjectPtr<JSCContext> context_;
    std::atomic<bool> answered_ = false;
    std::mutex mutex_;
    std::vector<std::shared_ptr<PageChannel>> channels_;
};

}  // namespace

void receive_page_message(PageTarget& target, const std::string& window, const std::string& key,
                          WebKitWebView* view,
                          JSCValue* message, WebKitScriptMessageReply* raw_reply,
                          const std::function<void(Invocation)>& on_invoke) {
    auto reply = std::make_shared<PageReply>(raw_reply, jsc_value_get_context(message));
    // Only the program's own page may command the shell.
    const char* current = view ? webkit_web_view_get_uri(view) : nullptr;
    if (!current || !is_own_uri(current)) return reply->reject_message("origem não autorizada");
    if (!jsc_value_is_string(message)) return reply->reject_message("mensagem inválida da página");
    g_autofree char* text = jsc_value_to_string(message);
    auto parsed = parse_page_message(text ? text : "");
    if (!parsed) return reply->reject_message(parsed.error());
    // Frames the page creates share the message handler but not the runtime's key.
    if (parsed->key != key) return reply->reject_message("origem não autorizada");

    Invocation invocation;
    invocation.window = window;
    invocation.command = std::move(parsed->command);
    invocation.args = std::move(parsed->args);
    invocation.reply = reply;
    auto documents = documents_of(view);
    const OpenedIn opened_in{documents, documents ? documents->current : 0};
    invocation.open_channel = [&target, window, opened_in, weak = std::weak_ptr<PageReply>(reply)](std::uint64_t id) {
        auto channel = std::make_shared<PageChannel>(target, window, id, opened_in);
        if (auto owner = weak.lock()) owner->add_channel(channel);
        return std::static_pointer_cast<Channel>(channel);
    };
    on_invoke(std::move(invocation));
}

}  // namespace velunor::platform::linux_desktop
