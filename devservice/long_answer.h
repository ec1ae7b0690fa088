// The long form of an answer: a complete guide of about 20,000 characters in many sections, for
// watching how the client copes with long streamed Markdown.
#pragma once

#include <string>
#include <string_view>

#include "devservice/subject.h"

namespace velunor::devservice {

inline constexpr std::size_t kLongAnswerChars = 20000;

// `attachments_section` is placed after the introduction when not empty.
std::string long_answer(const Subject& subject, std::string_view model, const std::string& attachments_section);

}  // namespace velunor::devservice
