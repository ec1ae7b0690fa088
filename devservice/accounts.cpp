/*
 * Finds a demo account by e-mail or id; the pointer refers to a constant that lives as long as the
 * program, or is nullptr.
 */
#include "devservice/accounts.h"

#include "devservice/text_util.h"

namespace velunor::devservice {

const Account* find_account_by_email(std::string_view email) {
    // The stored addresses are already lower case, so only the wanted one is folded.
    std::string wanted = to_lower(trim(email));
    for (const Account* a : {&kDemoAccount, &kNewAccount, &kOtherAccount})
        if (a->email == wanted) return a;
    return nullptr;
}

const Account* find_account(std::int64_t id) {
    for (const Account* a : {&kDemoAccount, &kNewAccount, &kOtherAccount})
        if (a->id == id) return a;
    return nullptr;
}

}  // namespace velunor::devservice
