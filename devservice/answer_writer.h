// The assistant of the substitute service: it writes a Brazilian Portuguese Markdown answer (a
// heading, a list, a table, a fenced code block, inline code, a link) and a short reasoning text
// from the question, the model and the attached files. The same input gives the same answer;
// different questions read differently. A question with "#longa" gets a ~20,000-character guide.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velunor::devservice {

struct AttachmentBrief {
    std::string file_name;
    std::string kind;  // see attachment_kind.h
    std::int64_t size_bytes = 0;
    std::string text_excerpt;
    bool extracted = false;  // read through the extraction model
};

struct AnswerRequest {
    std::string question;
    std::string model;
    std::optional<std::string> conversation_title;
    int previous_turns = 0;  // user messages already in the conversation
    std::vector<AttachmentBrief> attachments;
};

struct Answer {
    std::string reasoning;
    std::string content;
};

Answer write_answer(const AnswerRequest& request);

// The title a conversation takes from its first message.
std::string title_from_question(const std::string& question, bool has_attachments);

}  // namespace velunor::devservice
