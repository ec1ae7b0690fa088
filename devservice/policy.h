// The account's model rules and monthly cap: how an update is checked, how the rules decide
// whether a model may be used, and the record as the client reads it.
#pragma once

#include "devservice/catalog.h"
#include "devservice/http_reply.h"
#include "devservice/state.h"

namespace velunor::devservice {

// The policy of a new account: no rules, a monthly cap of US$ 20.
ModelPolicy default_policy();

// A whole `ModelPolicy` from an update body. Every problem is reported at once, each at its path:
// an unknown mode, a cap that is negative or not a number, lists that are not lists of known
// providers or models, a missing `enabled` or `mode`.
Result<ModelPolicy> policy_from_body(const json& body);

json policy_json(const ModelPolicy& policy);

// Whether the rules let the account use the model. Off or disabled rules allow everything; an
// allow list allows a model named in it or whose provider is named in it (an empty allow list
// allows nothing); a deny list refuses a model named in it or whose provider is named in it.
bool model_allowed(const ModelPolicy& policy, const ModelInfo& model);

}  // namespace velunor::devservice
