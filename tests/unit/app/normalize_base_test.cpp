#include <gtest/gtest.h>

#include "service/api_state.h"

namespace velunor::service {
namespace {

struct Case {
    const char* given;
    const char* stored;
};

class NormalizeBase : public testing::TestWithParam<Case> {};

TEST_P(NormalizeBase, TrimsWhiteSpaceThenEveryTrailingSlash) {
    EXPECT_EQ(normalize_base(GetParam().given), GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, NormalizeBase,
    testing::Values(Case{"  http://x///", "http://x"},
                    Case{"https://api.velunor.com.br", "https://api.velunor.com.br"},
                    // A space before the slash stays: slashes are removed after the trim.
                    Case{"http://x /", "http://x "},
                    Case{"http://x/ / ", "http://x/ "},
                    Case{"   ", ""},
                    Case{"", ""},
                    Case{"///", ""},
                    // Unicode white space: no-break space, ideographic space, line separator.
                    Case{"\u00a0http://x/\u3000", "http://x"},
                    Case{"\t\n\u2028http://x/api//\r\n", "http://x/api"},
                    // Not checked: no scheme, a path, odd text are kept as they are.
                    Case{"localhost:8765/", "localhost:8765"},
                    Case{"http://x/caminho/ção/", "http://x/caminho/ção"},
                    // Malformed UTF-8 is not white space and stops the trim.
                    Case{"\xff http://x/", "\xff http://x"}));

}  // namespace
}  // namespace velunor::service
