// Owners for GLib, GObject, JSC and WebKit handles that g_autoptr cannot hold (members,
// containers, values handed between functions). Each frees its handle with the library's own
// release function; a null handle is never released.
#pragma once

#include <glib-object.h>

#include <memory>

namespace velunor::platform::linux_desktop {

template <auto Release>
struct Releaser {
    template <typename T>
    void operator()(T* handle) const {
        Release(handle);
    }
};

template <typename T>
using GObjectPtr = std::unique_ptr<T, Releaser<g_object_unref>>;

// Takes over a reference the caller already holds (a "new" or "ref" result).
template <typename T>
GObjectPtr<T> adopt(T* object) {
    return GObjectPtr<T>(object);
}

// Adds a reference of its own.
template <typename T>
GObjectPtr<T> retain(T* object) {
    return GObjectPtr<T>(object ? static_cast<T*>(g_object_ref(object)) : nullptr);
}

}  // namespace velunor::platform::linux_desktop
