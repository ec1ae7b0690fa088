/*
 * Keeps a number per view that steps whenever the shown document is replaced or lost. Work notes
 * the number when it starts and compares it later to learn whether its document is still there.
 * The view holds one share of the count and callers get others, so the number stays readable after
 * the view is gone.
 */
#include "platform/linux/webview/page_documents.h"

namespace velunor::platform::linux_desktop {

namespace {

constexpr const char* kKey = "velunor-page-documents";

void next_document(PageDocuments& documents) { ++documents.current; }

}  // namespace

void count_documents(WebKitWebView* view) {
    auto* owned = new std::shared_ptr<PageDocuments>(std::make_shared<PageDocuments>());
    PageDocuments* documents = owned->get();
    g_object_set_data_full(G_OBJECT(view), kKey, owned,
                           [](gpointer data) { delete static_cast<std::shared_ptr<PageDocuments>*>(data); });
    // The handlers go with the view, before its data does.
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                         // Earlier load events still leave the old document in place. Counting
                         // from 0, a first commit gives 1, a lost web process 2 and the reload
                         // after it 3.
                         if (event == WEBKIT_LOAD_COMMITTED) next_document(*static_cast<PageDocuments*>(data));
                     }),
                     documents);
    // The page is gone with its process, before anything is loaded in its place.
    g_signal_connect(view, "web-process-terminated",
                     G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
                         next_document(*static_cast<PageDocuments*>(data));
                     }),
                     documents);
}

std::shared_ptr<PageDocuments> documents_of(WebKitWebView* view) {
    auto* owned = view ? static_cast<std::shared_ptr<PageDocuments>*>(g_object_get_data(G_OBJECT(view), kKey)) : nullptr;
    return owned ? *owned : nullptr;
}

}  // namespace velunor::platform::linux_desktop
