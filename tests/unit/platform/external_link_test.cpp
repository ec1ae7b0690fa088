// Where a clicked link may lead: within the page, or to the user's default programs, and what a
// mail link handed to them keeps.
#include <gtest/gtest.h>

#include <vector>

#include "platform/external_link.h"
#include "platform/linux/webview/page_origin.h"

namespace velunor::platform {
namespace {

struct Case {
    const char* link;
    const char* handed_over;
};

TEST(ExternalLinkTarget, AMailLinkKeepsOnlySubjectBodyCcAndBcc) {
    const std::vector<Case> cases = {
        {"mailto:a@b.c", "mailto:a@b.c"},
        {"mailto:a@b.c?attach=/etc/passwd", "mailto:a@b.c"},
        {"mailto:a@b.c?subject=Oi&attach=/etc/passwd&body=x", "mailto:a@b.c?subject=Oi&body=x"},
        {"MAILTO:a@b.c?Attach=%2Fetc%2Fpasswd&CC=d@e.f&BCC=g@h.i&to=j@k.l", "MAILTO:a@b.c?CC=d@e.f&BCC=g@h.i"},
        {"mailto:a@b.c?attachment=x&subjects=y&subject", "mailto:a@b.c?subject"},
        {"mailto:a@b.c?&&body=x&", "mailto:a@b.c?body=x"},
        {"mailto:a@b.c?subject=x#attach=/etc/passwd", "mailto:a@b.c?subject=x"},
        // Other links are handed over as they are.
        {"https://velunor.com.br/a?attach=x#y", "https://velunor.com.br/a?attach=x#y"},
        {"tel:+5511999999999", "tel:+5511999999999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        EXPECT_EQ(external_link_target(c.link), c.handed_over);
    }
}

struct Navigation {
    const char* target;
    bool link_clicked;
    bool allowed;
};

// A clicked relative link in an answer took the main window to an image of the program's own,
// or reloaded the page and lost the open conversation, with no way back.
TEST(OwnNavigation, AClickedLinkMovesOnlyWithinThePage) {
    const char* current = "velunor://localhost/index.html#user-content-fnref-1";
    const std::vector<Navigation> cases = {
        {"velunor://localhost/index.html#user-content-fn-1", true, true},
        {"velunor://localhost/index.html#", true, true},
        {"velunor://localhost/index.html", true, false},
        {"velunor://localhost/", true, false},
        {"velunor://localhost/assets/velunor-logo.png", true, false},
        {"velunor://localhost/other.html#x", true, false},
        {"velunor://localhost/index.html?x#y", true, false},
        // The program's own loads: the start page, a reload after the web process ended.
        {"velunor://localhost/index.html", false, true},
        {"velunor://localhost/", false, true},
    };
    for (const Navigation& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(linux_desktop::own_navigation_allowed(current, c.target, c.link_clicked), c.allowed);
    }
}

}  // namespace
}  // namespace velunor::platform
