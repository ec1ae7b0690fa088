// Which document a web view shows. Each committed load, and each end of the web process, begins
// a new one. Work started for one document must not reach the next: a channel's messages would
// land in whatever channel of the new page carries the same number, since every page numbers its
// channels from one.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <memory>

namespace velunor::platform::linux_desktop {

struct PageDocuments {
    std::uint64_t current = 0;  // main loop only
};

// Starts counting the view's documents; the count lives as long as the view. Once per view.
void count_documents(WebKitWebView* view);

// The view's count, shared with whoever must outlive the document it started in; null for a
// view that is not counted. Main loop only.
std::shared_ptr<PageDocuments> documents_of(WebKitWebView* view);

}  // namespace velunor::platform::linux_desktop
