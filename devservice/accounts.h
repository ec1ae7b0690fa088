// The demo accounts. They are fixed: only their password comes from the configuration.
#pragma once

#include <cstdint>
#include <string_view>

namespace velunor::devservice {

struct Account {
    std::int64_t id;
    std::string_view email;
    std::string_view name;
    std::string_view created_at;
    // The account has not finished its first access (e-mail check, own password) on the web
    // site; signing in only tells the client so.
    bool first_access_pending;
};

inline constexpr Account kDemoAccount{1, "demo@velunor.com.br", "Marina Azevedo", "2024-08-12T14:03:27Z", false};
inline constexpr Account kNewAccount{2, "novo@velunor.com.br", "Caio Ribeiro", "2026-01-05T09:12:40Z", true};
// A second account ready for use, with nothing of its own yet: what one person's data must not
// show to another is tried between it and the demo account.
inline constexpr Account kOtherAccount{3, "outra@velunor.com.br", "Beatriz Lima", "2025-03-20T10:00:00Z", false};

// By e-mail, without regard to letter case or surrounding blanks.
const Account* find_account_by_email(std::string_view email);
const Account* find_account(std::int64_t id);

}  // namespace velunor::devservice
