/*
 * Answers WebKit's requests for the custom scheme out of memory. Registration gives the context a
 * heap copy of the source, which each request borrows: the address is checked against the own
 * origin, the path is resolved, and the bytes move into a stream that then owns them. A foreign
 * address and an unresolved path end in the same error.
 */
#include "platform/linux/webview/asset_scheme.h"

#include "platform/linux/webview/page_origin.h"

namespace velunor::platform::linux_desktop {

namespace {

void finish_not_found(WebKitURISchemeRequest* request) {
    g_autoptr(GError) error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "recurso não encontrado");
    webkit_uri_scheme_request_finish_error(request, error);
}

// The stream reads the resource's own bytes; they are freed with the stream.
GInputStream* stream_over(std::string bytes) {
    // On the heap so that the buffer keeps its address: a short string stores its characters
    // inside the object, and a view of a local one would dangle on return.
    auto* owned = new std::string(std::move(bytes));
    g_autoptr(GBytes) view = g_bytes_new_with_free_func(
        owned->data(), owned->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, owned);
    // The stream takes its own reference to the bytes, so dropping the local one here does not
    // free them.
    return g_memory_input_stream_new_from_bytes(view);
}

void serve(WebKitURISchemeRequest* request, const AssetSource& source) {
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    if (!uri || !is_own_uri(uri)) return finish_not_found(request);
    const char* path = webkit_uri_scheme_request_get_path(request);
    std::optional<Resource> resource = source.resolve(path && *path ? path : "/");
    if (!resource) return finish_not_found(request);

    // Read before the next line moves the bytes away; afterwards the string's size is unspecified.
    const auto size = static_cast<gint64>(resource->bytes.size());
    g_autoptr(GInputStream) stream = stream_over(std::move(resource->bytes));
    g_autoptr(WebKitURISchemeResponse) response = webkit_uri_scheme_response_new(stream, size);
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    webkit_uri_scheme_response_set_content_type(response, resource->content_type.c_str());
    // The response takes this reference.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", resource->content_type.c_str());
    soup_message_headers_append(headers, "Content-Security-Policy", source.content_security_policy.c_str());
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, AssetSource source) {
    // The context owns the copied source and deletes it through the last argument, so the handler
    // may borrow it without a lifetime check.
    webkit_web_context_register_uri_scheme(
        context, kScheme,
        [](WebKitURISchemeRequest* request, gpointer data) {
            serve(request, *static_cast<const AssetSource*>(data));
        },
        new AssetSource(std::move(source)), [](gpointer data) { delete static_cast<AssetSource*>(data); });
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
}

}  // namespace velunor::platform::linux_desktop
