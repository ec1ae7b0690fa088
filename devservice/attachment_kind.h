// What an uploaded file is, as far as the models are concerned, and what reading it costs.
// Kinds: "text" (any UTF-8 text, whatever its declared type — source code often comes as
// application/octet-stream), "pdf", "image", and "document" for every other binary file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "devservice/catalog.h"

namespace velunor::devservice {

std::string attachment_kind(std::string_view file_name, std::string_view content_type, std::string_view bytes);

// Whether the model reads a file of this kind without an extraction step first.
bool model_reads(const ModelInfo& model, std::string_view kind);

// Input tokens that reading the file takes.
std::int64_t attachment_tokens(std::string_view kind, std::int64_t size_bytes);

struct CostRange {
    double brl_low;
    double brl_high;
};

// Processing the file with `model`, through the extraction model when `model` cannot read it.
CostRange estimate_cost(const ModelInfo& model, std::string_view kind, std::int64_t size_bytes);

// US dollars of extracting the file's content with the extraction model.
double extraction_cost_usd(std::string_view kind, std::int64_t size_bytes);

}  // namespace velunor::devservice
