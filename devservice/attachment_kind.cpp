/*
 * Sorts an upload into a kind from its leading bytes, declared type and name, then turns kind and
 * size into token counts and prices. Both price functions start from attachment_tokens, and
 * model_reads decides whether an estimate includes an extraction call before the model's own call.
 * Results depend only on the arguments and the model catalogue.
 */
#include "devservice/attachment_kind.h"

#include <algorithm>
#include <cmath>

#include "devservice/text_util.h"

namespace velunor::devservice {
namespace {

// Tokens of the answer that reading a file adds, on top of the file itself.
constexpr std::int64_t kAnswerTokens = 800;
// Extracted text is shorter than the file it came from.
constexpr double kExtractedShare = 0.6;

bool starts_with(std::string_view bytes, std::string_view magic) { return bytes.substr(0, magic.size()) == magic; }

// The name ".pdf" gives an empty extension because its only dot comes first; "a.tar.GZ" gives
// "gz".
std::string extension_of(std::string_view file_name) {
    auto dot = file_name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return to_lower(file_name.substr(dot + 1));
}

// The sample without a character that the sampling cut in two, which is no sign of binary data.
std::string_view whole_characters(std::string_view head) {
    // Steps back over continuation bytes to the last lead byte. If a two-byte character is cut
    // after its first byte, back is 1 and the length 2 exceeds it, so that byte is dropped.
    for (std::size_t back = 1; back <= 4 && back <= head.size(); ++back) {
        auto c = static_cast<unsigned char>(head[head.size() - back]);
        if ((c & 0xc0) == 0x80) continue;
        if (utf8_sequence_length(c) > back) head.remove_suffix(back);
        break;
    }
    return head;
}

double round_cents(double value) { return std::round(value * 100.0) / 100.0; }

}  // namespace

std::string attachment_kind(std::string_view file_name, std::string_view content_type, std::string_view bytes) {
    std::string type = to_lower(content_type);
    std::string ext = extension_of(file_name);
    // Any one of the three signs is enough. This comes before the text check, since a PDF made of
    // plain ASCII would otherwise count as text.
    if (starts_with(bytes, "%PDF-") || type == "application/pdf" || ext == "pdf") return "pdf";
    if (starts_with(bytes, "\x89PNG") || starts_with(bytes, "\xFF\xD8\xFF") || starts_with(bytes, "GIF8") ||
        (starts_with(bytes, "RIFF") && bytes.substr(8, 4) == "WEBP") || type.starts_with("image/"))
        return "image";
    std::string_view head = bytes.substr(0, 64 * 1024);
    // Only a shortened sample is trimmed: in a file that fits whole, a broken last character is
    // really broken and must fail the UTF-8 check.
    if (head.size() < bytes.size()) head = whole_characters(head);
    if (head.find('\0') == std::string_view::npos && is_valid_utf8(head)) return "text";
    return "document";
}

bool model_reads(const ModelInfo& model, std::string_view kind) {
    if (kind == "text") return true;
    if (kind == "image") return model.reads_images;
    return model.reads_pdf;  // PDFs and other documents
}

std::int64_t attachment_tokens(std::string_view kind, std::int64_t size_bytes) {
    if (kind == "text") return std::max<std::int64_t>(1, size_bytes / 4);
    if (kind == "image") return 1100 + size_bytes / 2000;
    if (kind == "pdf") return std::max<std::int64_t>(400, size_bytes / 40);
    return std::max<std::int64_t>(300, size_bytes / 30);
}

double extraction_cost_usd(std::string_view kind, std::int64_t size_bytes) {
    const ModelInfo& ocr = *find_model(kOcrModel);
    auto tokens = attachment_tokens(kind, size_bytes);
    auto extracted = static_cast<std::int64_t>(static_cast<double>(tokens) * kExtractedShare);
    return call_cost_usd(ocr, tokens, extracted);
}

CostRange estimate_cost(const ModelInfo& model, std::string_view kind, std::int64_t size_bytes) {
    auto tokens = attachment_tokens(kind, size_bytes);
    double usd = 0;
    if (model_reads(model, kind)) {
        usd = call_cost_usd(model, tokens, kAnswerTokens);
    } else {
        // The model is charged for the extracted text, not the file: a 100,000-byte PDF is 2,500
        // tokens to extract and 1,500 for the model to read.
        auto extracted = static_cast<std::int64_t>(static_cast<double>(tokens) * kExtractedShare);
        usd = extraction_cost_usd(kind, size_bytes) + call_cost_usd(model, extracted, kAnswerTokens);
    }
    double brl = usd * kUsdBrl;
    // The floors keep tiny costs from showing as zero or as an empty range: 0.001 gives 0.01 to
    // 0.02, while 0.10 gives 0.07 to 0.15.
    double low = std::max(0.01, round_cents(brl * 0.7));
    double high = std::max(low + 0.01, round_cents(brl * 1.5));
    return {low, round_cents(high)};
}

}  // namespace velunor::devservice
