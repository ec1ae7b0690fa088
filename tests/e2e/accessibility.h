// The program as a screen reader meets it: its accessibility tree over AT-SPI (the page's tree
// comes from WebKit's web process, embedded under the window), taken as plain snapshots that a
// test can search, print and compare.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velunor::e2e {

struct A11yNode {
    std::string role;  // AT-SPI's role name: "push button", "entry", "dialog", "log", ...
    std::string name;
    std::string text;  // the node's own text, for nodes that have some (cut at 200 characters)
    std::string xml_role;  // the page's ARIA role behind a landmark, log, dialog or live region
    bool focused = false;
    bool showing = false;
    bool focusable = false;
    int x = 0, y = 0, width = 0, height = 0;  // screen pixels, for controls only
    std::vector<A11yNode> children;
};

// A node found in a snapshot, with the roles of its ancestors (the window's first).
struct Found {
    const A11yNode* node = nullptr;
    std::vector<std::string> ancestors;
    explicit operator bool() const { return node != nullptr; }
    const A11yNode* operator->() const { return node; }
};

// The roles a user operates, each of which must carry a name: buttons, links, text fields,
// check boxes and their kin.
bool is_control(const std::string& role);

class AccessibleProgram {
public:
    // Reaches the accessibility bus of this desktop.
    AccessibleProgram();

    // A snapshot of every window of the application whose AT-SPI name is `app` (the program's
    // executable name), or nullopt when it is not on the bus.
    std::optional<A11yNode> snapshot(const std::string& app = "velunor-desktop") const;

    // Takes snapshots until `condition` holds for one (returned), or nullopt after `seconds`.
    std::optional<A11yNode> wait_for(const std::function<bool(const A11yNode&)>& condition, int seconds = 20) const;
};

// The first node, depth first, for which `match` holds.
Found find(const A11yNode& root, const std::function<bool(const A11yNode&)>& match);
Found find(const A11yNode& root, const std::string& role, const std::string& name);
// Every node for which `match` holds.
std::vector<const A11yNode*> find_all(const A11yNode& root, const std::function<bool(const A11yNode&)>& match);
// The deepest node with the focus: the element itself rather than its document and window.
const A11yNode* focused(const A11yNode& root);
// Controls without a name, each described with the path of roles that leads to it.
std::vector<std::string> unnamed_controls(const A11yNode& root);
// All the text under a node, its own and its descendants', joined by spaces.
std::string text_under(const A11yNode& node);
// The tree as indented lines ("push button 'Início' [focused]"), down to `depth` levels.
std::string outline(const A11yNode& root, int depth = 100);

}  // namespace velunor::e2e
