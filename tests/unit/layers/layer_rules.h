// The shell's layers as data, and a checker that holds every `#include` under a source root to
// them. The table is the one in docs/architecture.md ("Layers and folders"); a change to either
// changes both.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace velunor::layers {

// One `#include` a layer may not use: the including file (relative to the source root, with
// forward slashes), its line, the included name and why it is refused.
struct Refusal {
    std::string file;
    int line = 0;
    std::string include;
    std::string reason;
};

// Every include under `source_root` (headers, sources and configured `.in` files) that goes
// against the layer table; empty when the tree keeps to it. A file outside every layer is refused
// once, with an empty `include`.
std::vector<Refusal> check_layers(const std::filesystem::path& source_root);

std::string describe(const Refusal& refusal);

}  // namespace velunor::layers
