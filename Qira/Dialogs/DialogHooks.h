#pragma once
// The replaceable functions the dialogs run behind: one process-wide slot
// per function type, empty until a test or tool installs an answer.

#include <utility>

namespace Corvane::Qira::DialogHooks {

template <typename F>
F& Hook()
{
    static F hook;
    return hook;
}

// Installs function and returns the one it replaces.
template <typename F>
F Replace(F function)
{
    F old = std::move(Hook<F>());
    Hook<F>() = std::move(function);
    return old;
}

}  // namespace Corvane::Qira::DialogHooks
