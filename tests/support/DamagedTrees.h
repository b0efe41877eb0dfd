#pragma once
// Copies of a recording with one node of one of its trees changed (the root group's symbol table
// tree, "/", or a dataset's chunk index, named by the dataset), and the hand-made faults of trees,
// object headers and the end-of-file address, written by tests/recording/damage_trees.py, which
// finds the trees in the file's bytes. Header-only.
#include "support/TestPaths.h"

#include <sstream>
#include <string>
#include <vector>

namespace DamagedTrees {

namespace Detail {

inline std::string Run(const std::string& arguments, int* status) {
    return TestPaths::RunScript("tests/recording/damage_trees.py", arguments, status);
}

}  // namespace Detail

// folder/<prefix>_<k>.h5 for every change of every node of the trees named (every tree of the
// file when none is): one line per file, its name, the tree, the node's address, the field and
// the value written. Keys and children changed: the first, middle and last of a node. The loops
// are always made; of the children's changes every `children`-th, of the others (level, entries,
// siblings, keys) every `stride`-th, counted over the nodes. Empty when the script failed.
inline std::vector<std::string> Each(const std::string& source, const std::string& folder,
                                     const std::string& prefix,
                                     const std::vector<std::string>& trees, int stride = 1,
                                     int children = 1) {
    std::string arguments = "'" + source + "' '" + folder + "' " + prefix + " --stride " +
                            std::to_string(stride) + " --children " + std::to_string(children);
    for (const std::string& tree : trees) {
        arguments += " --tree '" + tree + "'";
    }
    int status = -1;
    const std::string output = Detail::Run(arguments, &status);
    std::vector<std::string> lines;
    std::istringstream stream(output);
    std::string line;
    while (status == 0 && std::getline(stream, line)) {
        lines.push_back(line);
    }
    return lines;
}

// folder/<name>.h5: source with one hand-made fault ("loop", "loop_parent", "loop_last",
// "chunks_zero", "chunk0_beyond", "chunk0_superblock", "chunks_shared" of a tree; "layout_other"
// of a dataset's layout;
// "continuation_zero", "continuation_superblock" of a dataset's object header; "eof_beyond",
// "eof_truncated", "eof_below"); why it failed, else "".
inline std::string Fault(const std::string& source, const std::string& folder,
                         const std::string& name, const std::string& fault,
                         const std::string& tree = "Chn1") {
    int status = -1;
    const std::string output = Detail::Run("'" + source + "' '" + folder + "' " + name +
                                               " --fault " + fault + " --tree '" + tree + "'",
                                           &status);
    return status == 0 ? "" : "damage_trees.py failed: " + output;
}

// The same fault ("loop_last", "chunks_zero" and the loops: of the same size) written into
// `file` itself, byte for byte, its modification time kept: a file changed in place while it is
// open. Why it failed, else "".
inline std::string ChangeInPlace(const std::string& file, const std::string& fault,
                                 const std::string& tree = "Chn1") {
    int status = -1;
    const std::string output = Detail::Run("'" + file + "' . in_place --fault " + fault +
                                               " --tree '" + tree + "' --in-place",
                                           &status);
    return status == 0 ? "" : "damage_trees.py failed: " + output;
}

}  // namespace DamagedTrees
