/*
 * Builds the pieces of a one-file form: a boundary, a file name taken from a path, and the body
 * that joins them around the file's bytes. The name goes from last_component through
 * upload_file_name, which makes it text, and is escaped by quoted_file_name inside file_form. The
 * boundary given to file_form must be the one announced in the request's content type.
 */
#include "service/multipart.h"

#include <cstdint>
#include <cstdio>
#include <random>

#include "service/utf8.h"

namespace velunor::service {

std::string random_boundary() {
    std::random_device source;
    std::string boundary;
    for (int i = 0; i < 4; ++i) {
        const std::uint64_t value = (static_cast<std::uint64_t>(source()) << 32) | source();
        // Sixteen hex digits and the terminating NUL.
        char digits[17];
        std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(value));
        if (i > 0) boundary += '-';
        boundary += digits;
    }
    return boundary;
}

// The result is a view into `path`, so it lives no longer than the caller's bytes.
std::string_view last_component(std::string_view path) {
    std::string_view last;
    std::size_t at = 0;
    // When `at` equals the size, the search finds nothing and the part is empty; the step past the
    // end then stops the loop. An empty path takes this one round and gives an empty result.
    while (at <= path.size()) {
        std::size_t slash = path.find('/', at);
        if (slash == std::string_view::npos) slash = path.size();
        const std::string_view part = path.substr(at, slash - at);
        // "a/b/" and "a/b/." both name "b"; ".." names no file of its own.
        if (!part.empty() && part != ".") last = part;
        at = slash + 1;
    }
    // A ".." is judged after the walk, so "a/../b" still gives "b" while "a/.." gives nothing.
    return last == ".." ? std::string_view() : last;
}

std::string upload_file_name(std::string_view path) {
    const std::string_view name = last_component(path);
    return name.empty() ? std::string("arquivo") : utf8_lossy(name);
}

std::string quoted_file_name(std::string_view name) {
    std::string quoted;
    quoted.reserve(name.size() + 2);
    for (char c : name) {
        switch (c) {
            case '\\':
            case '"':
                quoted += '\\';
                quoted += c;
                break;
            case '\r':
                quoted += "%0D";
                break;
            case '\n':
                quoted += "%0A";
                break;
            default:
                quoted += c;
        }
    }
    return quoted;
}

net::RequestBody file_form(std::string_view boundary, std::string_view file_name,
                           std::string_view media_type, std::shared_ptr<const std::string> content) {
    std::string head;
    head += "--";
    head += boundary;
    head += "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"";
    head += quoted_file_name(file_name);
    head += "\"\r\nContent-Type: ";
    head += media_type;
    head += "\r\n\r\n";
    // The leading CR LF belongs to the closing delimiter, not to the file. For boundary "x" the
    // form opens with "--x" and closes with "--x--".
    std::string tail = "\r\n--";
    tail += boundary;
    tail += "--\r\n";

    net::RequestBody body(std::move(head));
    body.append(std::move(content));
    body.append(std::move(tail));
    return body;
}

}  // namespace velunor::service
