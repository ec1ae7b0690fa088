// The models the substitute service offers, their providers, what they can read directly and
// what they cost. Fixed at build time: the catalogue is part of the service, not of its state.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace velunor::devservice {

struct ModelInfo {
    std::string_view id;        // "provider/name"
    std::string_view provider;
    bool reads_pdf;             // reads PDF documents without a prior extraction
    bool reads_images;
    double usd_per_mtok_in;     // US dollars per million input tokens
    double usd_per_mtok_out;
};

// In the order /v1/models lists them; the first is the suggested default.
std::span<const ModelInfo> models();
std::span<const std::string_view> providers();
const ModelInfo* find_model(std::string_view id);

// The model that extracts the content of files another model cannot read.
inline constexpr std::string_view kOcrModel = "boreal/nimbo-flash";
// Reais per US dollar, as reported with the spending figures.
inline constexpr double kUsdBrl = 5.4;

// Cost in US dollars of one call with the given token counts.
double call_cost_usd(const ModelInfo& model, long long tokens_in, long long tokens_out);

}  // namespace velunor::devservice
