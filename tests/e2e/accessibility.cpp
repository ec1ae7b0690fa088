/*
 * Copies a program's accessibility tree from AT-SPI into plain nodes and answers questions about
 * the copy. snapshot finds the application on the desktop and read copies it recursively; wait_for
 * repeats this until a condition holds. The searches, the list of unnamed controls and the outline
 * work on the copy alone and make no further AT-SPI calls. Node pointers they return lead into the
 * tree passed in, so that tree must be kept alive and unchanged while they are used.
 */
#include "accessibility.h"

#include <atspi/atspi.h>

#include <chrono>
#include <memory>
#include <set>
#include <thread>

namespace velunor::e2e {

namespace {

// AT-SPI hands out new references and strings that the caller frees.
struct Unref {
    void operator()(gpointer object) const {
        if (object) g_object_unref(object);
    }
};
template <typename T>
using Ref = std::unique_ptr<T, Unref>;

// Copies the string and frees the original. A null, as a failed call returns, becomes an empty
// string, and g_free accepts null.
std::string take(gchar* text) {
    std::string out = text ? text : "";
    g_free(text);
    return out;
}

const std::set<std::string>& control_roles() {
    static const std::set<std::string> roles = {
        "push button", "toggle button", "link",         "entry",     "password text",
        "spin button", "check box",     "radio button", "combo box", "menu item",
    };
    return roles;
}

// Errors are not asked for (the null arguments), so what an element fails to supply is left empty
// or at its default and the walk goes on. That matters because elements can vanish while the tree
// is being read.
A11yNode read(AtspiAccessible* node, int depth) {
    A11yNode out;
    out.role = take(atspi_accessible_get_role_name(node, nullptr));
    out.name = take(atspi_accessible_get_name(node, nullptr));
    if (Ref<AtspiStateSet> states{atspi_accessible_get_state_set(node)}) {
        out.focused = atspi_state_set_contains(states.get(), ATSPI_STATE_FOCUSED);
        out.showing = atspi_state_set_contains(states.get(), ATSPI_STATE_SHOWING);
        out.focusable = atspi_state_set_contains(states.get(), ATSPI_STATE_FOCUSABLE);
    }
    static const std::set<std::string> regions = {"landmark", "log", "dialog", "alert", "notification", "status bar"};
    // Attributes are fetched for these roles alone, which spares the other nodes another call to
    // the program.
    if (regions.contains(out.role)) {
        if (GHashTable* attributes = atspi_accessible_get_attributes(node, nullptr)) {
            // The string belongs to the table and has to be copied before the table is released.
            if (auto* role = static_cast<const char*>(g_hash_table_lookup(attributes, "xml-roles"))) out.xml_role = role;
            g_hash_table_unref(attributes);
        }
    }
    // The position is read for controls alone; other nodes keep their default rectangle.
    if (is_control(out.role)) {
        if (Ref<AtspiComponent> component{atspi_accessible_get_component_iface(node)}) {
            if (AtspiRect* rect = atspi_component_get_extents(component.get(), ATSPI_COORD_TYPE_SCREEN, nullptr)) {
                out.x = rect->x, out.y = rect->y, out.width = rect->width, out.height = rect->height;
                g_free(rect);
            }
        }
    }
    const int count = atspi_accessible_get_child_count(node, nullptr);
    // Text is read from nodes without children and from these three roles, whose own text may be
    // split among children. At most the first 200 characters are taken.
    if (count == 0 || out.role == "paragraph" || out.role == "heading" || out.role == "list item") {
        if (Ref<AtspiText> text{atspi_accessible_get_text_iface(node)}) {
            out.text = take(atspi_text_get_text(text.get(), 0, 200, nullptr));
        }
    }
    // Bounds the recursion. The root has depth 0, so a node at depth 81 is still recorded, but
    // without its children.
    if (depth > 80) return out;
    for (int i = 0; i < count; ++i) {
        // A child that has gone since the count was taken comes back null and is left out.
        if (Ref<AtspiAccessible> child{atspi_accessible_get_child_at_index(node, i, nullptr)}) {
            out.children.push_back(read(child.get(), depth + 1));
        }
    }
    return out;
}

// Visits a parent before its children, so the matches come in document order; focused relies on
// this.
void collect(const A11yNode& node, const std::function<bool(const A11yNode&)>& match,
             std::vector<const A11yNode*>& out) {
    if (match(node)) out.push_back(&node);
    for (const auto& child : node.children) collect(child, match, out);
}

// Depth first, stopping at the first match. On success the roles pushed on the way down stay, so a
// button in a panel in a frame leaves "frame", "panel" as ancestors; a branch without a match
// takes its role off again.
bool search(const A11yNode& node, const std::function<bool(const A11yNode&)>& match, Found& found) {
    if (match(node)) {
        found.node = &node;
        return true;
    }
    found.ancestors.push_back(node.role);
    for (const auto& child : node.children) {
        if (search(child, match, found)) return true;
    }
    found.ancestors.pop_back();
    return false;
}

// `path` is passed by value, so what one child appends does not reach its siblings. An entry reads
// like "frame 'Chat' > panel > push button".
void unnamed(const A11yNode& node, std::string path, std::vector<std::string>& out) {
    path += (path.empty() ? "" : " > ") + node.role + (node.name.empty() ? "" : " '" + node.name + "'");
    if (is_control(node.role) && node.name.empty()) out.push_back(path);
    for (const auto& child : node.children) unnamed(child, path, out);
}

// At most `limit` bytes, cut between characters, never inside one.
std::string shortened(const std::string& text, std::size_t limit) {
    if (text.size() <= limit) return text;
    // Leaves room for the dots: a limit of 80 keeps at most 77 bytes. The limit must be at least
    // 3, or the subtraction wraps around.
    std::size_t cut = limit - 3;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return text.substr(0, cut) + "...";
}

// Depths 0 to `limit` are printed, both included, so a limit of 0 gives the root's line alone.
void lines(const A11yNode& node, int depth, int limit, std::string& out) {
    if (depth > limit) return;
    out += std::string(depth * 2, ' ') + node.role;
    // Names computed from content (a list item, a table) can be whole answers.
    if (!node.name.empty()) out += " '" + shortened(node.name, 80) + "'";
    // The second role and the text are printed when they add something to what the line already
    // says.
    if (!node.xml_role.empty() && node.xml_role != node.role) out += " (" + node.xml_role + ")";
    if (!node.text.empty() && node.text != node.name) out += " \"" + shortened(node.text, 60) + "\"";
    // A node with children is not marked, even if it reports focus.
    if (node.focused && node.children.empty()) out += " [focused]";
    out += "\n";
    for (const auto& child : node.children) lines(child, depth + 1, limit, out);
}

}  // namespace

bool is_control(const std::string& role) { return control_roles().contains(role); }

AccessibleProgram::AccessibleProgram() { atspi_init(); }

std::optional<A11yNode> AccessibleProgram::snapshot(const std::string& app) const {
    Ref<AtspiAccessible> desktop{atspi_get_desktop(0)};
    const int count = atspi_accessible_get_child_count(desktop.get(), nullptr);
    for (int i = 0; i < count; ++i) {
        Ref<AtspiAccessible> child{atspi_accessible_get_child_at_index(desktop.get(), i, nullptr)};
        // The first application with exactly this name is taken.
        if (child && take(atspi_accessible_get_name(child.get(), nullptr)) == app) return read(child.get(), 0);
    }
    return std::nullopt;
}

// The returned tree is the very one the condition accepted, not a later reading. A program that is
// not on the desktop yet counts as a condition not met.
std::optional<A11yNode> AccessibleProgram::wait_for(const std::function<bool(const A11yNode&)>& condition,
                                                    int seconds) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // The test comes after the first attempt, so even 0 seconds gives one look. The time limit is
    // checked between attempts, and a slow reading can run past it.
    do {
        if (auto tree = snapshot(); tree && condition(*tree)) return tree;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    } while (std::chrono::steady_clock::now() < end);
    return std::nullopt;
}

Found find(const A11yNode& root, const std::function<bool(const A11yNode&)>& match) {
    Found found;
    search(root, match, found);
    return found;
}

// Role and name must both match exactly, letter case included.
Found find(const A11yNode& root, const std::string& role, const std::string& name) {
    return find(root, [&](const A11yNode& n) { return n.role == role && n.name == name; });
}

std::vector<const A11yNode*> find_all(const A11yNode& root, const std::function<bool(const A11yNode&)>& match) {
    std::vector<const A11yNode*> out;
    collect(root, match, out);
    return out;
}

// A container and an element inside it may both report focus; with parents listed first, the last
// match is the inner one.
const A11yNode* focused(const A11yNode& root) {
    const auto all = find_all(root, [](const A11yNode& n) { return n.focused; });
    return all.empty() ? nullptr : all.back();
}

std::vector<std::string> unnamed_controls(const A11yNode& root) {
    std::vector<std::string> out;
    unnamed(root, "", out);
    return out;
}

// Joins the node's own text and that of its descendants in tree order. Empty parts add no space:
// "a", "" and "b" give "a b".
std::string text_under(const A11yNode& node) {
    std::string out = node.text;
    for (const auto& child : node.children) {
        const std::string inner = text_under(child);
        if (!inner.empty()) out += (out.empty() ? "" : " ") + inner;
    }
    return out;
}

std::string outline(const A11yNode& root, int depth) {
    std::string out;
    lines(root, 0, depth, out);
    return out;
}

}  // namespace velunor::e2e
