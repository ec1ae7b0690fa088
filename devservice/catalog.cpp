#include "devservice/catalog.h"

#include <array>

namespace velunor::devservice {
namespace {

constexpr std::array<ModelInfo, 7> kModels{{
    {"aurora/atlas-2", "aurora", true, true, 3.00, 15.00},
    {"aurora/atlas-2-mini", "aurora", true, true, 0.25, 1.25},
    {"boreal/nimbo-pro", "boreal", true, true, 2.50, 10.00},
    {"boreal/nimbo-flash", "boreal", true, true, 0.30, 2.50},
    // The cerrado models read text only: attachments that are documents or images go through
    // the extraction model first, with the user's consent.
    {"cerrado/ipe-70b", "cerrado", false, false, 0.60, 0.80},
    {"cerrado/ipe-8b", "cerrado", false, false, 0.10, 0.20},
    {"delta/vetor-code", "delta", false, true, 1.00, 4.00},
}};

constexpr std::array<std::string_view, 4> kProviders{"aurora", "boreal", "cerrado", "delta"};

}  // namespace

std::span<const ModelInfo> models() { return kModels; }
std::span<const std::string_view> providers() { return kProviders; }

const ModelInfo* find_model(std::string_view id) {
    for (const auto& m : kModels)
        if (m.id == id) return &m;
    return nullptr;
}

double call_cost_usd(const ModelInfo& model, long long tokens_in, long long tokens_out) {
    return (static_cast<double>(tokens_in) * model.usd_per_mtok_in +
            static_cast<double>(tokens_out) * model.usd_per_mtok_out) /
           1e6;
}

}  // namespace velunor::devservice
