#pragma once

#include <functional>
#include <type_traits>
#include <utility>

// Runs body; an EToolError raised inside is shown in the standard error box (error icon, its
// message, OK). Other exceptions are shown the same way as a last resort, so that none crosses
// Qt's event dispatch. Returns true when body finished without an error.
bool RunGuarded(const std::function<void()> &body);

namespace ErrorGuardDetail {
// Calls handler with the arguments when it takes them, else without. A function template of its
// own: clang 14 compiles the discarded branch of an if constexpr in a lambda inside a generic lambda.
template <class Handler, class... Args> void CallHandler(Handler &handler, Args &&...args)
{
    if constexpr (std::is_invocable_v<Handler &, Args...>)
        handler(std::forward<Args>(args)...);
    else
        handler();
}
} // namespace ErrorGuardDetail

// Wraps a handler for connect(): the signal's arguments are passed on when the handler takes them.
//   connect(btnAdd, &QPushButton::clicked, this, Guarded([this] { btnAddClick(); }));
template <class Handler> auto Guarded(Handler handler)
{
    return [handler = std::move(handler)]<class... Args>(
               Args && ...args) mutable -> void requires(std::is_invocable_v<Handler &, Args...> ||
                                                         std::is_invocable_v<Handler &>)
    {
        RunGuarded([&] { ErrorGuardDetail::CallHandler(handler, std::forward<Args>(args)...); });
    };
}
