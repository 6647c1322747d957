/*
 * Builds a tree of mnemonics from the command table once, then resolves typed headers by walking
 * it. findScpiCommand sends common headers to a flat search and the others to descend, which
 * records the nodes it passes as steps. Those steps then give the numeric suffix, the command and
 * the path for the next header. A path holds plain pointers to tree nodes, which stay valid
 * between calls because the tree is static and does not change once built.
 */
#include "scpi_commands.h"
#include "scpi_texts.h"
#include "text_rules.h"

#include <memory>

namespace rva::remote {

// A node may have children and commands of its own; set and query are null where that form does
// not exist. The mnemonic is a view into a command's pattern, so the pattern must outlive the
// tree.
struct ScpiNode {
    std::string_view mnemonic;
    bool optional = false;
    int maxSuffix = 0;  // 0: the node takes no numeric suffix
    std::vector<std::unique_ptr<ScpiNode>> children;
    const ScpiCommand* set = nullptr;
    const ScpiCommand* query = nullptr;

    const ScpiCommand* command(bool asQuery) const { return asQuery ? query : set; }
};

namespace {
namespace header_tree {

// Patterns with the same beginning share nodes. In "[:SENSe]:FREQuency:CENTer" the loop steps over
// "[:", takes SENSe as optional, skips "]", then takes FREQuency and CENTer as required nodes.
void addCommand(ScpiNode& root, const ScpiCommand& command) {
    const std::string_view pattern = command.pattern;
    ScpiNode* at = &root;
    std::size_t i = 0;
    while (i < pattern.size()) {
        const bool optional = pattern[i] == '[';
        if (optional) ++i;
        ++i;  // the ":"
        std::size_t end = pattern.find_first_of(":[]", i);
        if (end == std::string_view::npos) end = pattern.size();
        std::string_view mnemonic = pattern.substr(i, end - i);
        i = optional ? end + 1 : end;
        int maxSuffix = 0;
        if (const std::size_t hash = mnemonic.find('#'); hash != std::string_view::npos) {
            maxSuffix = mnemonic[hash + 1] - '0';
            mnemonic = mnemonic.substr(0, hash);
        }
        ScpiNode* next = nullptr;
        for (const auto& child : at->children) {
            // The optional flag is part of a node's identity: one mnemonic with and without
            // brackets makes two siblings, and descend can try either.
            if (child->mnemonic == mnemonic && child->optional == optional) next = child.get();
        }
        if (next == nullptr) {
            at->children.push_back(std::make_unique<ScpiNode>());
            next = at->children.back().get();
            next->mnemonic = mnemonic;
            next->optional = optional;
            next->maxSuffix = maxSuffix;
        }
        at = next;
    }
    (command.query ? at->query : at->set) = &command;
}

const ScpiNode& commandTree() {
    static const ScpiNode root = [] {
        ScpiNode tree;
        for (const ScpiCommand& command : scpiCommands()) addCommand(tree, command);
        return tree;
    }();
    return root;
}

// Follows `typed` down from `node`, taking optional nodes where the header
// leaves them out, and after the last mnemonic the optional nodes that
// lead to a command of the form asked for. The steps taken go to `steps`.
bool descend(const ScpiNode& node, std::span<const ScpiMnemonic> typed, bool query, std::vector<ScpiPathStep>& steps) {
    if (typed.empty()) {
        if (node.command(query) != nullptr) return true;
    } else {
        const ScpiMnemonic& mnemonic = typed.front();
        for (const auto& child : node.children) {
            // A number typed on a node that takes none is no match and can end in -113. A number
            // out of range still matches here, so that findScpiCommand can answer -114.
            if (mnemonic.suffixed && child->maxSuffix == 0) continue;
            if (!scpiMnemonicMatches(child->mnemonic, mnemonic.name)) continue;
            steps.push_back({child.get(), mnemonic.suffixed ? mnemonic.suffix : 1, true});
            if (descend(*child, typed.subspan(1), query, steps)) return true;
            // A failed branch leaves the steps as it found them, ready for the next child.
            steps.pop_back();
        }
    }
    // Typed matches come first; this is the fallback. FREQ typed at the root gets past an optional
    // SENSe here, with the typed mnemonics passed on unconsumed.
    for (const auto& child : node.children) {
        if (!child->optional) continue;
        steps.push_back({child.get(), 1, false});
        if (descend(*child, typed, query, steps)) return true;
        steps.pop_back();
    }
    return false;
}

const ScpiCommand* findCommon(const ScpiHeader& header, ScpiError& error) {
    const std::string name = "*" + panel::upperAscii(header.mnemonics.front().name);
    for (const ScpiCommand& command : scpiCommonCommands()) {
        if (command.pattern == name && command.query == header.query) return &command;
    }
    error = {-113, std::string(header.text)};
    return nullptr;
}

}  // namespace header_tree
}  // namespace

bool scpiMnemonicMatches(std::string_view mnemonic, std::string_view typed) {
    const std::string upper = panel::upperAscii(typed);
    if (upper == panel::upperAscii(mnemonic)) return true;
    std::size_t shortLength = 0;
    while (shortLength < mnemonic.size() && !(mnemonic[shortLength] >= 'a' && mnemonic[shortLength] <= 'z')) {
        ++shortLength;
    }
    return upper == mnemonic.substr(0, shortLength);
}

const ScpiCommand* findScpiCommand(const ScpiHeader& header, std::vector<ScpiPathStep>& path, int& suffix,
                                   ScpiError& error) {
    using namespace header_tree;
    // A common command leaves path and suffix untouched, so a relative header after it continues
    // from the one before.
    if (header.common) return findCommon(header, error);
    std::vector<ScpiPathStep> steps;
    if (!header.absolute) steps = path;
    const std::size_t continued = steps.size();
    const ScpiNode& start = steps.empty() ? commandTree() : *steps.back().node;
    if (!descend(start, header.mnemonics, header.query, steps)) {
        error = {-113, std::string(header.text)};
        return nullptr;
    }
    suffix = 1;
    // The last node that takes a suffix decides, including nodes inherited from the previous
    // header's path. One left without a number counts as 1.
    for (const ScpiPathStep& step : steps) {
        if (step.node->maxSuffix == 0) continue;
        if (step.suffix < 1 || step.suffix > step.node->maxSuffix) {
            error = {-114, std::string(header.text) + ": " + std::string(step.node->mnemonic) + " 1.." +
                               formatScpiInteger(step.node->maxSuffix)};
            return nullptr;
        }
        suffix = step.suffix;
    }
    const ScpiCommand* command = steps.back().node->command(header.query);
    // The next header continues where this one's last colon stood: its
    // nodes up to the last typed, without that one.
    std::size_t lastTyped = steps.size() - 1;
    while (lastTyped > continued && !steps[lastTyped].typed) --lastTyped;
    // FREQ:CENT found through an optional SENSe leaves SENSe, FREQuency. Where the last node typed
    // is followed by an untyped optional one, both go.
    steps.resize(lastTyped);
    path = std::move(steps);
    return command;
}

}  // namespace rva::remote
