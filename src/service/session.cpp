#include "service/session.h"

namespace velunor::service {

void restore_session(ApiState& state, SessionStorage storage) {
    auto store = storage.stores.open(kSessionFile);
    if (store) {
        if (auto base = store->get("base"); base && base->is_string()) {
            state.set_base(base->get<std::string>());
        }
    }
    if (auto stored = storage.credentials.read(); stored && *stored) {
        state.set_cookie(**stored);
        return;
    }
    // A cookie left in the file by an older version is taken once; the next save moves it
    // into the credential store and removes it from the file.
    if (store) {
        if (auto cookie = store->get("cookie"); cookie && cookie->is_string()) {
            state.set_cookie(cookie->get<std::string>());
        }
    }
}

void save_session(const ApiState& state, SessionStorage storage) {
    auto store = storage.stores.open(kSessionFile);
    if (!store) return;
    store->set("base", state.base());
    store->erase("cookie");
    if (auto cookie = state.cookie()) {
        storage.credentials.write(*cookie);
    } else {
        storage.credentials.remove();
    }
    store->save();
}

}  // namespace velunor::service
