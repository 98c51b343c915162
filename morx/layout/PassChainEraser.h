#pragma once
// Taking tokens out of the tokenizer's raw chain in the middle of a pass.

#include <unordered_map>
#include <vector>

#include "morx/layout/Tokenizer.h"

namespace Corvane::Morx {

// Takes tokens out of the raw chain while a pass walks it, and settles the
// references to them in one walk at the end: `link` and the overlap token
// move to the token each one was forwarded to, and the tokens are deleted
// only then.
class PassChainEraser {
public:
    explicit PassChainEraser(Tokenizer& owner) : tokenizer(owner) {}
    PassChainEraser(const PassChainEraser&) = delete;
    PassChainEraser& operator=(const PassChainEraser&) = delete;
    ~PassChainEraser() { Finish(); }

    // Unlinks `token` from the raw chain; what referred to it will refer to
    // `forward` (which may be erased itself, or null).
    void Erase(Token* token, Token* forward)
    {
        Token* const prev = token->previous;
        Token* const next = token->next;
        if (prev) prev->next = next;
        if (next) next->previous = prev;
        if (tokenizer.firstToken == token) tokenizer.firstToken = next;
        if (tokenizer.lastToken == token) tokenizer.lastToken = prev;
        if (tokenizer.pendingJoinToken == token) tokenizer.pendingJoinToken = nullptr;
        token->next = token->previous = nullptr;
        forwards.emplace(token, forward);
        erased.push_back(token);
    }

    void Finish()
    {
        if (erased.empty()) return;
        for (Token* t = tokenizer.firstToken; t; t = t->next) {
            t->link = Resolve(t->link);
            if (t->overlapToken && forwards.count(t->overlapToken)) {
                t->overlapToken = nullptr;
                t->hasOverlap = false;
            }
        }
        tokenizer.linkToken = Resolve(tokenizer.linkToken);
        for (Token* t : erased) delete t;
        erased.clear();
        forwards.clear();
    }

private:
    Token* Resolve(Token* t) const
    {
        // Each step leads to a token erased earlier or to a live one.
        for (std::size_t guard = 0; t && guard <= forwards.size(); ++guard) {
            const auto it = forwards.find(t);
            if (it == forwards.end()) return t;
            t = it->second;
        }
        return forwards.count(t) ? nullptr : t;
    }

    Tokenizer& tokenizer;
    std::unordered_map<Token*, Token*> forwards;
    std::vector<Token*> erased;
};

}  // namespace Corvane::Morx
